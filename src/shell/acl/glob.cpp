/*
 * Glob matching for paths and labels. A Pattern is a list of components, each literal, wildcard or
 * "**", split on the configured separators. parse reads all of its text as pattern, while
 * with_literal_prefix keeps the prefix literal, so "*" or "?" in a folder name match only
 * themselves. matches splits the text the same way and walks the components with the same greedy
 * backtracking that wildcard_match uses for the characters within one component. Case folding
 * covers ASCII letters only.
 */
#include "shell/acl/glob.h"

#include <cstdint>

namespace shell::acl::glob {
namespace {

bool is_separator(char c, Separators separators) {
  switch (separators) {
    case Separators::None: return false;
    case Separators::Slash: return c == '/';
    case Separators::SlashOrBackslash: return c == '/' || c == '\\';
  }
  return false;
}

// Components of `text`; a leading separator gives an empty root component,
// repeated and trailing separators give nothing.
template <typename Out>
void split(std::string_view text, Separators separators, Out&& emit) {
  // With no separators the whole text is one component, so a "*" there also spans any '/'.
  if (separators == Separators::None) {
    emit(text);
    return;
  }
  std::size_t i = 0;
  const std::size_t n = text.size();
  // The empty root component tells absolute from relative: "/a" splits to "" and "a", while "a"
  // gives only "a", so neither matches the other.
  if (n > 0 && is_separator(text[0], separators)) emit(text.substr(0, 0));
  while (i < n) {
    while (i < n && is_separator(text[i], separators)) ++i;
    const std::size_t start = i;
    while (i < n && !is_separator(text[i], separators)) ++i;
    if (i > start) emit(text.substr(start, i - start));
  }
}

char fold(char c, LetterCase letter_case) {
  // Only A to Z are folded; other bytes, including UTF-8 sequences, compare exactly.
  if (letter_case == LetterCase::Insensitive && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

bool same_text(std::string_view a, std::string_view b, LetterCase letter_case) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i], letter_case) != fold(b[i], letter_case)) return false;
  }
  return true;
}

// "*" and "?" within one component. Greedy with one backtrack point, which is
// exact for patterns whose only variable-length element is "*".
bool wildcard_match(std::string_view pattern, std::string_view text, LetterCase letter_case) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // `star` records the last "*" and `mark` the text position it has absorbed up to.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || fold(pattern[p], letter_case) == fold(text[t], letter_case))) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch, let the last "*" absorb one more character and retry: for "a*c" against
      // "abxc", "c" fails on 'b' and on 'x', then matches the final 'c', and the pattern ends with
      // the text.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

Pattern Pattern::parse(std::string_view pattern, Options options) {
  Pattern result(options);
  result.append_parsed(pattern);
  // text_ keeps the source text for display; matching uses only components_.
  result.text_ = std::string(pattern);
  return result;
}

Pattern Pattern::with_literal_prefix(std::string_view literal, std::string_view tail, Options options) {
  Pattern result(options);
  result.append_literal(literal);
  result.append_parsed(tail);
  result.text_ = std::string(literal);
  if (!tail.empty()) {
    // The prefix and tail are joined with '/' unless the prefix already ends in a separator.
    if (result.text_.empty() || !is_separator(result.text_.back(), options.separators)) result.text_ += '/';
    result.text_ += tail;
  }
  return result;
}

void Pattern::append_parsed(std::string_view pattern) {
  split(pattern, options_.separators, [this](std::string_view part) {
    Component::Kind kind = Component::Literal;
    // Only a whole component "**" spans depth; "a**" is an ordinary wildcard within one component.
    if (part == "**") {
      kind = Component::AnyDepth;
    } else if (part.find_first_of("*?") != std::string_view::npos) {
      kind = Component::Wildcard;
    }
    components_.push_back({kind, std::string(part)});
  });
}

void Pattern::append_literal(std::string_view literal) {
  split(literal, options_.separators, [this](std::string_view part) {
    // Every literal part stays Literal, even one containing "*" or "?".
    components_.push_back({Component::Literal, std::string(part)});
  });
}

bool Pattern::matches(std::string_view text) const {
  // Most paths have few components; keep them on the stack.
  constexpr std::size_t kInline = 32;
  std::string_view inline_parts[kInline];
  std::vector<std::string_view> heap_parts;
  std::size_t count = 0;
  split(text, options_.separators, [&](std::string_view part) {
    if (count < kInline) {
      inline_parts[count] = part;
    } else {
      // On the 33rd part the inline ones are copied to the heap once, and later parts are appended
      // there.
      if (heap_parts.empty()) heap_parts.assign(inline_parts, inline_parts + kInline);
      heap_parts.push_back(part);
    }
    ++count;
  });
  const std::string_view* parts = count <= kInline ? inline_parts : heap_parts.data();

  auto component_matches = [this](const Component& c, std::string_view part) {
    if (c.kind == Component::Literal) return same_text(c.text, part, options_.letter_case);
    return wildcard_match(c.text, part, options_.letter_case);
  };

  // Same greedy walk as within a component, "**" standing for "*" and every
  // other component for one element.
  const std::size_t n = components_.size();
  std::size_t p = 0, t = 0;
  std::size_t star = SIZE_MAX, mark = 0;
  while (t < count) {
    if (p < n && components_[p].kind == Component::AnyDepth) {
      star = p++;
      mark = t;
    } else if (p < n && component_matches(components_[p], parts[t])) {
      ++p;
      ++t;
    } else if (star != SIZE_MAX) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < n && components_[p].kind == Component::AnyDepth) ++p;
  return p == n;
}

bool matches(std::string_view pattern, std::string_view text, Options options) {
  // This compiles the pattern on every call; repeated checks against one pattern can keep a
  // Pattern instead.
  return Pattern::parse(pattern, options).matches(text);
}

}  // namespace shell::acl::glob
