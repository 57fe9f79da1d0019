/*
 * Encodes bytes as Z85 text: each four bytes are read as one big-endian 32-bit number and written
 * as five base-85 digits.
 */
#include "shell/ipc/z85.h"

namespace shell {

const char kZ85Alphabet[86] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

std::optional<std::string> z85_encode(std::span<const std::uint8_t> data) {
  // Input that is not a multiple of 4 gives nothing; empty input gives an empty string.
  if (data.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(data.size() / 4 * 5);
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
                          (std::uint32_t{data[i + 2]} << 8) | std::uint32_t{data[i + 3]};
    char block[5];
    // Digits fill from the last place: bytes 00 00 00 55 give the value 85 and so the block
    // "00010".
    for (int k = 4; k >= 0; --k) {
      block[k] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    out.append(block, 5);
  }
  return out;
}

}  // namespace shell
