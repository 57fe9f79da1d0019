/*
 * ASCII helpers that ignore the locale. Lowering changes only 'A'-'Z', so UTF-8 bytes pass through
 * unchanged, and hex digits map to 0-15 or -1.
 */
#include "shell/text/ascii.h"

namespace shell {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace shell
