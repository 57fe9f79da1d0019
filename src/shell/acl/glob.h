#pragma once
// Glob patterns over paths and labels.
//
//   "*"   any run of characters within one component, never a separator
//   "?"   exactly one character, never a separator
//   "**"  as a whole component: any number of components, zero included
//
// Paths are compared component by component: repeated separators count as
// one and a trailing separator is ignored, so "/a//b/" and "/a/b" are equal.
// A leading separator is kept as an empty root component, so an absolute
// pattern never matches a relative path.

#include <string>
#include <string_view>
#include <vector>

namespace shell::acl::glob {

enum class LetterCase { Sensitive, Insensitive };

enum class Separators {
  None,              // the text is one component ("*" matches everything)
  Slash,             // "/" only (POSIX file names may contain "\")
  SlashOrBackslash,  // "/" and "\" both separate, in pattern and text
};

struct Options {
  LetterCase letter_case;
  Separators separators;
};

// The Windows file-system rule: either separator, ASCII letters without
// regard to case.
inline constexpr Options kWindowsPaths{LetterCase::Insensitive, Separators::SlashOrBackslash};
// Linux file systems: case matters and "\" is an ordinary file-name byte.
// Treating "\" as a separator there would let "Desktop\..\..\etc" (one
// name) pass a "$DESKTOP/**" scope.
inline constexpr Options kPosixPaths{LetterCase::Sensitive, Separators::Slash};
// Window and web view labels: exact, no separators.
inline constexpr Options kLabels{LetterCase::Sensitive, Separators::None};
// Page URLs: exact, "*" stays within one "/" segment.
inline constexpr Options kUrls{LetterCase::Sensitive, Separators::Slash};

// The rule of the file system this program runs on.
constexpr Options native_path_options() {
#ifdef _WIN32
  return kWindowsPaths;
#else
  return kPosixPaths;
#endif
}

class Pattern {
 public:
  // Parses `pattern`; every component may hold wildcards.
  static Pattern parse(std::string_view pattern, Options options);
  // `literal` taken as plain text (a folder's real name may contain "*"),
  // followed by the parsed components of `tail` ("", "*" or "**", ...).
  static Pattern with_literal_prefix(std::string_view literal, std::string_view tail, Options options);

  bool matches(std::string_view text) const;

  // The pattern as written (the literal prefix joined with the tail).
  const std::string& text() const { return text_; }
  Options options() const { return options_; }

 private:
  struct Component {
    enum Kind { Literal, Wildcard, AnyDepth } kind;
    std::string text;
  };

  Pattern(Options options) : options_(options) {}
  void append_parsed(std::string_view pattern);
  void append_literal(std::string_view literal);

  Options options_;
  std::vector<Component> components_;
  std::string text_;
};

// One-off match without keeping the parsed pattern.
bool matches(std::string_view pattern, std::string_view text, Options options);

}  // namespace shell::acl::glob
