#include "shell/acl/glob.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace {

using namespace shell::acl::glob;

struct GlobCase {
  const char* pattern;
  const char* text;
  Options options;
  bool expected;
};

const char* rule_name(Options o) {
  if (o.separators == kWindowsPaths.separators) return "Windows";
  return o.separators == kPosixPaths.separators ? "Posix" : "Labels";
}

// A failing case shows its pattern and text, not the record's bytes.
void PrintTo(const GlobCase& c, std::ostream* out) {
  *out << rule_name(c.options) << " pattern \"" << c.pattern << "\" " << (c.expected ? "matches" : "misses") << " \""
       << c.text << "\"";
}

// The test's name says the same in the characters a test name may hold, after
// the case's line number in the table.
std::string readable(std::string_view text) {
  std::string name;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) && c < 0x80) name += ch;
    else if (ch == '*') name += "Star";
    else if (ch == '?') name += "Q";
    else if (ch == '.') name += "Dot";
    else if (ch == '/' || ch == '\\') name += name.empty() || name.ends_with('_') ? "" : "_";
    else name += "X";
  }
  return name.empty() ? "Empty" : name;
}

std::string case_name(const testing::TestParamInfo<GlobCase>& info) {
  const GlobCase& c = info.param;
  return std::to_string(info.index) + "_" + rule_name(c.options) + "_" + readable(c.pattern) +
         (c.expected ? "_matches_" : "_misses_") + readable(c.text);
}

class GlobMatch : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatch, MatchesAsTabled) {
  const GlobCase& c = GetParam();
  EXPECT_EQ(matches(c.pattern, c.text, c.options), c.expected)
      << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
}

constexpr Options W = kWindowsPaths;
constexpr Options P = kPosixPaths;
constexpr Options L = kLabels;

// One case a line, grouped under their comments.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, GlobMatch, testing::Values(
    // "*" stays within one component.
    GlobCase{"/home/u/*", "/home/u/a.jpg", P, true},
    GlobCase{"/home/u/*", "/home/u/sub/a.jpg", P, false},
    GlobCase{"/home/u/*", "/home/u", P, false},
    GlobCase{"/home/u/*.jpg", "/home/u/a.jpg", P, true},
    GlobCase{"/home/u/*.jpg", "/home/u/a.png", P, false},
    GlobCase{"/home/u/a*b*c", "/home/u/aXbYbZc", P, true},
    GlobCase{"/home/u/a*b*c", "/home/u/aXbYbZ", P, false},
    GlobCase{"/home/u/*", "/home/u/.hidden", P, true},
    // "?" is one character.
    GlobCase{"/x/a?c", "/x/abc", P, true},
    GlobCase{"/x/a?c", "/x/ac", P, false},
    GlobCase{"/x/a?c", "/x/a/c", P, false},
    // "**" any depth, zero included.
    GlobCase{"/home/u/**", "/home/u", P, true},
    GlobCase{"/home/u/**", "/home/u/a", P, true},
    GlobCase{"/home/u/**", "/home/u/a/b/c.txt", P, true},
    GlobCase{"/home/u/**", "/home/uu/a", P, false},
    GlobCase{"/home/**/c.txt", "/home/c.txt", P, true},
    GlobCase{"/home/**/c.txt", "/home/a/b/c.txt", P, true},
    GlobCase{"/home/**/c.txt", "/home/a/b/d.txt", P, false},
    GlobCase{"/a/**/b/**/c", "/a/x/b/y/b/z/c", P, true},
    GlobCase{"**", "/etc/passwd", P, true},
    GlobCase{"**", "relative/path", P, true},
    GlobCase{"**", "C:\\Windows\\system32", W, true},
    // "**" inside a component is just a star.
    GlobCase{"/x/a**", "/x/abc", P, true},
    GlobCase{"/x/a**", "/x/ab/c", P, false},
    // Absolute patterns never match relative paths.
    GlobCase{"/home/**", "home/u", P, false},
    // Repeated and trailing separators.
    GlobCase{"/home/u/*", "/home//u///a/", P, true},
    // Windows rule: either separator, ASCII case folded.
    GlobCase{"/home/u/*", "\\home\\u\\a.jpg", W, true},
    GlobCase{"C:/Users/Ann/*", "c:\\users\\ann\\Photo.JPG", W, true},
    GlobCase{"C:/Users/Ann/*", "c:\\users\\ann\\sub\\Photo.JPG", W, false},
    GlobCase{"C:\\Users\\**", "C:/Users/a/b", W, true},
    GlobCase{"/x/\xC3\xA9", "/x/\xC3\x89", W, false},  // only ASCII folds
    // POSIX rule: "\" is a file-name byte, case matters.
    GlobCase{"/home/u/*", "/home/u/a\\b", P, true},
    GlobCase{"/home/u/Desktop/**", "/home/u/Desktop\\..\\..\\etc", P, false},
    GlobCase{"/home/u/*", "/HOME/u/a", P, false},
    // Labels: exact and case-sensitive, "*" over everything.
    GlobCase{"main", "main", L, true},
    GlobCase{"main", "Main", L, false},
    GlobCase{"main", "main2", L, false},
    GlobCase{"main-*", "main-a/b", L, true},
    GlobCase{"*", "", L, true}),
    case_name);
// clang-format on

TEST(GlobPattern, LiteralPrefixIsNotPatternText) {
  // A folder whose real name holds wildcard characters admits only itself.
  auto p = Pattern::with_literal_prefix("/data/a*b", "*", kPosixPaths);
  EXPECT_TRUE(p.matches("/data/a*b/photo.jpg"));
  EXPECT_FALSE(p.matches("/data/aXb/photo.jpg"));
  EXPECT_EQ(p.text(), "/data/a*b/*");
  EXPECT_EQ(Pattern::with_literal_prefix("/data/", "**", kPosixPaths).text(), "/data/**");
}

}  // namespace
