/*
 * Reads typed values out of a command's JSON argument record and turns each missing or mistyped
 * key into an Error. The constructor keeps a pointer to the invocation's record and a copy of its
 * action name. Every getter goes through find, then checks the JSON type, and only then copies the
 * value out. All refusals pass through invalid, so each message names both the key and the
 * command.
 */
#include "shell/services/args.h"

#include <limits>

namespace shell::services {

Args::Args(const Invocation& invocation) : record_(invocation.args()), command_(invocation.action) {
  // A record that is not an object, such as an array, is dropped here, so every later lookup
  // reports the key as missing.
  if (record_ && !record_->is_object()) record_ = nullptr;
}

// Returns a pointer into the invocation's record, so the invocation must outlive this object.
const Json* Args::find(std::string_view key) const {
  if (!record_) return nullptr;
  auto it = record_->find(std::string(key));
  return it == record_->end() ? nullptr : &*it;
}

std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

Error Args::invalid(std::string_view key, std::string_view reason) const {
  return error(invalid_args_message(key, command_, reason));
}

// The reason repeats the command and key, e.g. "invalid args `path` for command `read`: command
// read missing required key path".
Error Args::missing(std::string_view key) const {
  return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

Error Args::wrong_type(std::string_view key, const Json& found, std::string_view expected) const {
  return invalid(key, "invalid type: " + describe_json(found) + ", expected " + std::string(expected));
}

Result<std::string> Args::string(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_string()) return wrong_type(key, *v, "a string");
  return v->get<std::string>();
}

// One non-string element fails the whole read, and the message describes that element rather than
// the array.
Result<std::vector<std::string>> Args::strings(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_array()) return wrong_type(key, *v, "a sequence of strings");
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const Json& item : *v) {
    if (!item.is_string()) return wrong_type(key, item, "a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<bool> Args::boolean(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_boolean()) return wrong_type(key, *v, "a boolean");
  return v->get<bool>();
}

Result<std::uint32_t> Args::u32(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  // Signed integers built in code are negative-checked through int64, so -1 is a wrong type while
  // 3 passes.
  if (!v->is_number_integer() || (!v->is_number_unsigned() && v->get<std::int64_t>() < 0))
    return wrong_type(key, *v, "u32");
  // In range but too large, e.g. 5000000000, is refused as an invalid value rather than as a wrong
  // type.
  if (v->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return invalid(key, "invalid value: " + describe_json(*v) + ", expected u32");
  return static_cast<std::uint32_t>(v->get<std::uint64_t>());
}

// Unlike the optional forms, a present null counts as found here and is returned as is.
Result<Json> Args::value(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  return *v;
}

Result<Json> Args::object(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_object()) return wrong_type(key, *v, "a map");
  return *v;
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  const Json* v = find(key);
  // An explicit null and an absent key are treated alike and give an empty optional, not an error.
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return wrong_type(key, *v, "a string");
  return std::optional<std::string>{v->get<std::string>()};
}

Result<std::optional<bool>> Args::optional_boolean(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<bool>{};
  if (!v->is_boolean()) return wrong_type(key, *v, "a boolean");
  return std::optional<bool>{v->get<bool>()};
}

Result<std::optional<Json>> Args::optional_object(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<Json>{};
  if (!v->is_object()) return wrong_type(key, *v, "a map");
  return std::optional<Json>{*v};
}

}  // namespace shell::services
