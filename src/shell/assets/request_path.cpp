/*
 * Maps request URLs to relative paths and table keys, and repairs invalid UTF-8 after
 * percent-decoding so that every key is well-formed UTF-8.
 */
#include "shell/assets/request_path.h"

#include "shell/ipc/percent_decoding.h"

#include <cstdint>

namespace shell::assets {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `i`, or the length of its
// maximal ill-formed subpart as a negative number.
int utf8_sequence(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) return 1;
  int need;
  // The allowed range of the first continuation byte is narrowed to reject overlong forms (after
  // E0 and F0), surrogates (after ED) and code points above U+10FFFF (after F4).
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    // A sequence cut off by the end of the input counts the bytes it has, so a trailing "E2 82"
    // returns -2 and gets one replacement for both bytes.
    if (i + k >= s.size()) return -k;
    const std::uint8_t b = byte(i + k);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return -k;
  }
  return need + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int n = utf8_sequence(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      // For example, in "E0 80" the byte 80 is below the A0 bound, which gives -1; the lone 80
      // then fails as a lead byte, so the pair gets two replacements.
      out.append(kReplacement);
      i += -n;
    }
  }
  return out;
}

std::string request_path(std::string_view url, std::string_view origin) {
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view path;
  if (url.starts_with(origin)) path = url.substr(origin.size());
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = utf8_lossy(shell::percent_decode(path));
  if (decoded.starts_with('/')) decoded.erase(0, 1);
  if (decoded.empty()) decoded = "index.html";
  return decoded;
}

std::string asset_key(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 1);
  std::size_t start = 0;
  // The test is <= so that the last segment after the final separator is still visited: "a//./b\c"
  // gives "/a/b/c", and an empty path gives "/".
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key.push_back('/');
      key.append(segment);
    }
    start = end + 1;
  }
  if (key.empty()) key = "/";
  return key;
}

}  // namespace shell::assets
