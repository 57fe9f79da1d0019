#include "shell/services/store.h"

#include <cmath>

#include "shell/services/file_io.h"

namespace shell::services {
namespace {

// A number read as 600.0 is still written 600.
Json with_whole_numbers(const Json& value) {
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
      return static_cast<std::int64_t>(d);
    return value;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (auto& [k, v] : value.items()) out[k] = with_whole_numbers(v);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& v : value) out.push_back(with_whole_numbers(v));
    return out;
  }
  return value;
}

std::optional<Json> read_object(const std::string& path, std::string* why) {
  auto bytes = read_whole_file(path);
  if (auto* failure = std::get_if<IoError>(&bytes)) {
    if (why) *why = system_error_text(failure->code);
    return std::nullopt;
  }
  const Bytes& content = std::get<Bytes>(bytes);
  Json parsed = Json::parse(content.begin(), content.end(), nullptr, false);
  if (!parsed.is_object()) {
    if (why) *why = "the file does not hold a JSON object";
    return std::nullopt;
  }
  return parsed;
}

std::string folder_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string serialize_store(const Json& object) {
  return with_whole_numbers(object).dump(2, ' ', false, Json::error_handler_t::replace);
}

Store::Store(std::string path, Json defaults, std::optional<std::chrono::milliseconds> auto_save)
    : path_(std::move(path)),
      defaults_(defaults.is_object() ? std::move(defaults) : Json::object()),
      auto_save_(auto_save) {
  data_ = read_object(path_, nullptr).value_or(defaults_);
}

Store::~Store() {
  {
    std::lock_guard lock(timer_mutex_);
    stopping_ = true;
  }
  timer_wake_.notify_all();
  if (timer_.joinable()) timer_.join();
}

std::optional<Json> Store::get(const std::string& key) const {
  std::lock_guard lock(data_mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

void Store::set(const std::string& key, Json value) {
  {
    std::lock_guard lock(data_mutex_);
    data_[key] = std::move(value);
  }
  changed();
}

bool Store::has(const std::string& key) const {
  std::lock_guard lock(data_mutex_);
  return data_.contains(key);
}

bool Store::erase(const std::string& key) {
  bool removed;
  {
    std::lock_guard lock(data_mutex_);
    removed = data_.erase(key) > 0;
  }
  if (removed) changed();
  return removed;
}

std::vector<std::string> Store::keys() const {
  std::lock_guard lock(data_mutex_);
  std::vector<std::string> out;
  for (auto& [k, v] : data_.items()) out.push_back(k);
  return out;
}

Json Store::snapshot() const {
  std::lock_guard lock(data_mutex_);
  return data_;
}

std::size_t Store::length() const {
  std::lock_guard lock(data_mutex_);
  return data_.size();
}

std::vector<std::pair<std::string, std::optional<Json>>> Store::replace_all(Json next) {
  std::vector<std::pair<std::string, std::optional<Json>>> differences;
  {
    std::lock_guard lock(data_mutex_);
    for (auto& [k, v] : data_.items())
      if (!next.contains(k)) differences.emplace_back(k, std::nullopt);
    for (auto& [k, v] : next.items()) {
      auto old = data_.find(k);
      if (old == data_.end() || *old != v) differences.emplace_back(k, v);
    }
    data_ = std::move(next);
  }
  if (!differences.empty()) changed();
  return differences;
}

std::vector<std::pair<std::string, std::optional<Json>>> Store::clear() {
  return replace_all(Json::object());
}

std::vector<std::pair<std::string, std::optional<Json>>> Store::reset() { return replace_all(defaults_); }

Result<void> Store::save() const {
  std::lock_guard order(save_mutex_);
  std::string text = serialize_store(snapshot());
  auto fail = [&](int code) {
    return error("failed to save store at path: " + path_ + " with error: " + system_error_text(code));
  };
  if (auto failure = create_folders(folder_of(path_))) return fail(failure->code);
  if (auto failure = replace_file(path_, Bytes(text.begin(), text.end()), true))
    return fail(failure->code);
  return {};
}

Result<void> Store::reload() {
  std::string why;
  auto content = read_object(path_, &why);
  if (!content) return error("failed to reload store at path: " + path_ + " with error: " + why);
  std::lock_guard lock(data_mutex_);
  data_ = std::move(*content);
  return {};
}

void Store::changed() {
  if (!auto_save_) return;
  std::lock_guard lock(timer_mutex_);
  save_due_ = std::chrono::steady_clock::now() + *auto_save_;
  if (!timer_.joinable()) timer_ = std::thread([this] { auto_save_loop(); });
  timer_wake_.notify_all();
}

// Its own thread: waits until no change came for the delay, then writes.
void Store::auto_save_loop() {
  std::unique_lock lock(timer_mutex_);
  while (!stopping_) {
    if (!save_due_) {
      timer_wake_.wait(lock);
      continue;
    }
    auto due = *save_due_;
    if (timer_wake_.wait_until(lock, due) == std::cv_status::timeout && save_due_ == due) {
      save_due_.reset();
      lock.unlock();
      (void)save();  // like the exit-time write: a failure has no one to report to
      lock.lock();
    }
  }
}

}  // namespace shell::services
