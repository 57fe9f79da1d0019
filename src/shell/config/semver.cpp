/*
 * Parses, prints and orders semantic versions. parse splits off build metadata at the first '+',
 * then the pre-release at the first '-' of what is left, and then splits the remaining core on
 * dots into exactly three numbers, checking each piece with the helpers in the anonymous
 * namespace. operator<=> uses the same split_dots and compare_identifier to rank pre-release
 * identifiers one by one.
 */
#include "shell/config/semver.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace shell::config {

namespace {

// Empty text is never all digits, so an empty identifier is never treated as numeric.
bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; });
}

// Always returns at least one part: "" gives one empty part and "a..b" gives an empty middle part,
// which is how empty identifiers reach is_identifier and get refused; "1.2.3" gives {"1","2","3"}.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// "0" passes but "01" does not; from_chars reports an error for values above 2^64-1, so an
// overflowing number is refused, not wrapped.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), out);
  return failure == std::errc() && end == text.data() + text.size();
}

// Two numeric identifiers compare by length first and only then character by character, which
// gives numeric order because parse forbids leading zeros: "9" is less than "10" because 1 < 2. A
// numeric identifier ranks below an alphanumeric one, and two alphanumeric ones compare byte by
// byte, so "alpha" < "beta".
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros
    return a <=> b;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  auto fail = [&](const std::string& why) {
    return error("invalid semantic version \"" + std::string(text) + "\": " + why);
  };
  SemVer version;
  std::string_view core = text;
  // Metadata is removed first so that a '-' inside it, as in "1.0.0+build-1", is not read as the
  // start of a pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    // A trailing "+" leaves empty metadata, whose single empty part then fails is_identifier.
    version.build_metadata = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    for (auto part : split_dots(version.build_metadata)) {
      if (!is_identifier(part)) return fail("bad build metadata");
    }
  }
  // Any '-' after this first one stays inside the pre-release: "1.0.0-rc-1" has the pre-release
  // "rc-1"; a trailing "-" fails like a trailing "+".
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    for (auto part : split_dots(version.pre_release)) {
      if (!is_identifier(part)) return fail("bad pre-release");
      if (is_digits(part) && part.size() > 1 && part[0] == '0') return fail("leading zero in pre-release");
    }
  }
  const auto numbers = split_dots(core);
  if (numbers.size() != 3) return fail("expected major.minor.patch");
  if (!parse_number(numbers[0], version.major) || !parse_number(numbers[1], version.minor) ||
      !parse_number(numbers[2], version.patch)) {
    return fail("major, minor and patch must be numbers without leading zeros");
  }
  return version;
}

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + pre_release;
  if (!build_metadata.empty()) text += "+" + build_metadata;
  return text;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A pre-release sorts before the release itself.
  if (pre_release.empty() != other.pre_release.empty()) {
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // When both pre-releases are empty, the guard below skips the loop, because each split would
  // yield one empty part; the comparison then goes straight to the metadata.
  const auto mine = split_dots(pre_release);
  const auto theirs = split_dots(other.pre_release);
  if (!pre_release.empty()) {
    for (std::size_t i = 0; i < std::min(mine.size(), theirs.size()); ++i) {
      if (auto c = compare_identifier(mine[i], theirs[i]); c != 0) return c;
    }
    // When one pre-release list is a prefix of the other, the shorter one ranks lower:
    // "1.0.0-alpha" < "1.0.0-alpha.1".
    if (auto c = mine.size() <=> theirs.size(); c != 0) return c;
  }
  // Metadata compares as plain strings and only when everything else is equal.
  return build_metadata <=> other.build_metadata;
}

}  // namespace shell::config
