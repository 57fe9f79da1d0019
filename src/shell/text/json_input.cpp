/*
 * Parses outside JSON in two steps. measure_nesting first scans the raw text once, without
 * recursion, for bracket depth, and only text within kMaxJsonDepth reaches the JSON library's
 * parse, which is called with exceptions off. On too deep input the scan also hands back the raw
 * key token of the top-level member it was inside. parse_json_input decodes that token through the
 * same parser, so escapes in the key come out as the member's real name.
 */
#include "shell/text/json_input.h"

namespace shell {
namespace {

struct Nesting {
  bool too_deep = false;
  std::string_view member;  // the raw key token, quotes included
};

// One pass over the text outside its strings. For text that is not JSON the
// answer means nothing; the parse then refuses it anyway.
Nesting measure_nesting(std::string_view text) {
  std::size_t depth = 0;
  bool top_is_object = false;
  bool in_string = false, escaped = false;
  // expecting_key is set only by a top-level object's '{' or ',' and cleared by the next quote;
  // in_key marks that the open string is that key.
  bool expecting_key = false, in_key = false;
  std::size_t key_start = 0;
  Nesting out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
        // The token runs from its opening quote to this closing one, escapes kept, so the later
        // parse decodes it as a JSON string.
        if (in_key) out.member = text.substr(key_start, i + 1 - key_start);
        in_key = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        in_key = depth == 1 && top_is_object && expecting_key;
        if (in_key) key_start = i;
        expecting_key = false;
        break;
      case '{':
      case '[':
        if (depth == 0) top_is_object = c == '{';
        // With kMaxJsonDepth 512, the 513th open bracket returns at once. For {"a":1,"b":[[...]]}
        // the member is then "\"b\"", the last top-level key seen.
        if (++depth > kMaxJsonDepth) {
          out.too_deep = true;
          return out;
        }
        expecting_key = depth == 1 && c == '{';
        break;
      case '}':
      case ']':
        // Guarding zero keeps a stray close bracket from wrapping the unsigned depth.
        if (depth > 0) --depth;
        break;
      case ',': expecting_key = depth == 1 && top_is_object; break;
      default: break;
    }
  }
  // A member is wanted only with a too-deep refusal, so a scan that finishes within the limit
  // drops it.
  out.member = {};
  return out;
}

}  // namespace

std::variant<Json, JsonInputError> parse_json_input(std::string_view text) {
  const Nesting nesting = measure_nesting(text);
  if (nesting.too_deep) {
    JsonInputError error{true, {}};
    // A token that does not parse is discarded and is not a string, so member stays empty, as it
    // does when a top-level array is too deep.
    Json key = Json::parse(nesting.member, nullptr, false);
    if (key.is_string()) error.member = key.get<std::string>();
    return error;
  }
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return JsonInputError{};
  return parsed;
}

std::string too_deep_reason() { return "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"; }

}  // namespace shell
