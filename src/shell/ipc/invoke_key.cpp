/*
 * Draws 16 bytes from the kernel's random source and encodes them as this run's Z85 text key.
 */
#include "shell/ipc/invoke_key.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "shell/ipc/z85.h"

namespace shell {

std::string generate_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  // getrandom may fill fewer bytes than asked, so the loop asks for the rest; a failed call
  // throws.
  while (filled < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) throw std::runtime_error("failed to read random bytes for the invoke key");
    filled += static_cast<std::size_t>(n);
  }
  // 16 is a multiple of 4, so z85_encode always gives a value: 20 characters.
  return *z85_encode(bytes);
}

}  // namespace shell
