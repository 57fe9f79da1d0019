#pragma once
// Typed reads of a command's argument record. A missing or mistyped argument
// gives the refusal "invalid args `<name>` for command `<command>`: <reason>".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/invocation.h"
#include "shell/result.h"
#include "shell/text/json_description.h"

namespace shell::services {

// "invalid args `<key>` for command `<command>`: <reason>"
std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view reason);

class Args {
 public:
  // `invocation.args()` may be null (a raw body): every key is then missing.
  explicit Args(const Invocation& invocation);

  Result<std::string> string(std::string_view key) const;
  Result<std::vector<std::string>> strings(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<Json> value(std::string_view key) const;  // any JSON value, null included
  Result<Json> object(std::string_view key) const;

  // Optional forms: a missing key or null gives nothing; a wrong type fails.
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<std::optional<Json>> optional_object(std::string_view key) const;

  // The refusal for a value that has the right type but is not acceptable.
  Error invalid(std::string_view key, std::string_view reason) const;

 private:
  const Json* find(std::string_view key) const;
  Error missing(std::string_view key) const;
  Error wrong_type(std::string_view key, const Json& found, std::string_view expected) const;

  const Json* record_;
  std::string command_;
};

// A whole number >= 0, however the JSON holds it (parsed text gives unsigned
// values, values built in code signed ones).
inline std::optional<std::uint64_t> non_negative_integer(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

}  // namespace shell::services
