/*
 * Fills the environment record from the process's own command line, as the kernel exposes it.
 */
#include "shell/app/managed_states.h"

#include <fstream>
#include <iterator>

namespace shell {

EnvironmentRecord EnvironmentRecord::from_system() {
  EnvironmentRecord record;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  // Each argument ends with a NUL byte, so "app\0-v\0" gives "app" and "-v"; a file that cannot be
  // read gives no arguments.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\0') {
      record.args.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  return record;
}

}  // namespace shell
