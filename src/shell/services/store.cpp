/*
 * Keeps one JSON object in memory, loaded from path_ on construction (defaults when the file is
 * missing or unreadable), and writes it back whole. Each change bumps generation_ under
 * data_mutex_ and calls changed(), which with auto-save moves a due time forward for a timer
 * thread that saves once changes stop. save copies the data under data_mutex_, writes it under
 * save_mutex_ and records saved_generation_, so save_if_changed skips an unchanged store. An
 * unreadable file is renamed aside before the first write. Where both locks are taken, save_mutex_
 * comes first.
 */
#include "shell/services/store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "shell/services/file_io.h"
#include "shell/services/path_join.h"
#include "shell/text/json_input.h"

namespace shell::services {
namespace {

// A number read as 600.0 is still written 600.
Json with_whole_numbers(const Json& value) {
  if (value.is_number_float()) {
    double d = value.get<double>();
    // 9007199254740992 is 2^53, up to which every integer is exact in a double and fits int64:
    // 600.0 becomes 600, while 1e20 stays a float.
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

// `missing` tells a file that is not there from one that could not be read.
std::optional<Json> read_object(const std::string& path, std::string* why, bool* missing = nullptr) {
  if (missing) *missing = false;
  // Read in the reader's chunks, and not at all when larger than the bound.
  auto bytes = read_file_bounded(path, std::nullopt, kMaxStoreFileBytes);
  if (auto* failure = std::get_if<IoError>(&bytes)) {
    if (why)
      *why = failure->code == EFBIG
                 ? "the file is larger than " + std::to_string(kMaxStoreFileBytes / (1024 * 1024)) + " MiB"
                 : system_error_text(failure->code);
    // ENOENT at open also covers a missing parent folder, which counts as missing too.
    if (missing) *missing = failure->stage == IoError::Stage::Open && failure->code == ENOENT;
    return std::nullopt;
  }
  const Bytes& content = std::get<Bytes>(bytes);
  auto read = parse_json_input(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
  if (auto* failure = std::get_if<JsonInputError>(&read)) {
    if (why) *why = failure->too_deep ? "the file's JSON is " + too_deep_reason() : "the file is not valid JSON";
    return std::nullopt;
  }
  Json& parsed = std::get<Json>(read);
  if (!parsed.is_object()) {
    if (why) *why = "the file does not hold a JSON object";
    return std::nullopt;
  }
  return std::move(parsed);
}

// "20261216T113300Z"
std::string utc_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

// Where an unreadable file at `path` goes: "<path>.unreadable-<time>".
std::string aside_path_for(const std::string& path) { return path + ".unreadable-" + utc_stamp(); }

// Renames the file at `path` to `base`, or the first free "<base>-<n>".
Result<std::string> keep_aside(const std::string& path, const std::string& base) {
  // Tries base, then base-2 up to base-99; with all 99 names taken it fails with EEXIST.
  for (int n = 1; n < 100; ++n) {
    std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
    struct stat st {};
    // lstat, so even a dangling link under that name counts as taken.
    if (::lstat(aside.c_str(), &st) == 0) continue;
    if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
    // An empty name tells write_file that nothing was moved, and it then logs nothing.
    if (errno == ENOENT) return std::string();  // gone meanwhile: nothing to keep
    return error(system_error_text(errno));
  }
  return error(system_error_text(EEXIST));
}

}  // namespace

std::string serialize_store(const Json& object) {
  return with_whole_numbers(object).dump(2, ' ', false, Json::error_handler_t::replace);
}

Store::Store(std::string path, Json defaults, std::optional<std::chrono::milliseconds> auto_save)
    : path_(std::move(path)),
      defaults_(defaults.is_object() ? std::move(defaults) : Json::object()),
      auto_save_(auto_save ? std::optional{std::min(*auto_save, kLongestAutoSave)} : std::nullopt) {
  bool missing = false;
  auto content = read_object(path_, &unreadable_why_, &missing);
  file_state_ = content ? FileState::Read : missing ? FileState::Missing : FileState::Unreadable;
  // The aside name is stamped now, when the file was found unreadable, not at the later write.
  if (file_state_ == FileState::Unreadable) aside_path_ = aside_path_for(path_);
  data_ = content.value_or(defaults_);
}

std::optional<UnreadableFile> Store::unreadable_file() const {
  // file_state_ and the aside fields are guarded by save_mutex_, not data_mutex_.
  std::lock_guard order(save_mutex_);
  if (file_state_ != FileState::Unreadable) return std::nullopt;
  return UnreadableFile{unreadable_why_, aside_path_};
}

Store::~Store() {
  {
    std::lock_guard lock(timer_mutex_);
    // Set under timer_mutex_ so the loop sees it at its next wake; the join waits for a save
    // already under way, and no final save is made here.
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
    // Bumped under the same lock as the change, so save copies data and generation as a matching
    // pair.
    ++generation_;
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
    if (removed) ++generation_;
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
    // Example: data {a:1,b:2} replaced by {b:3,c:4} reports a as removed (null), b as 3 and c as
    // 4; an unchanged key is not reported.
    for (auto& [k, v] : data_.items())
      if (!next.contains(k)) differences.emplace_back(k, std::nullopt);
    for (auto& [k, v] : next.items()) {
      auto old = data_.find(k);
      if (old == data_.end() || *old != v) differences.emplace_back(k, v);
    }
    data_ = std::move(next);
    if (!differences.empty()) ++generation_;
  }
  if (!differences.empty()) changed();
  return differences;
}

std::vector<std::pair<std::string, std::optional<Json>>> Store::clear() { return replace_all(Json::object()); }

std::vector<std::pair<std::string, std::optional<Json>>> Store::reset() { return replace_all(defaults_); }

Result<void> Store::save() {
  std::lock_guard order(save_mutex_);
  Json content;
  std::uint64_t generation;
  {
    std::lock_guard lock(data_mutex_);
    content = data_;
    generation = generation_;
  }
  // The write runs outside data_mutex_, so get and set are not held up by the disk.
  auto done = write_file(content, false);
  if (done) {
    std::lock_guard lock(data_mutex_);
    // A change made during the write has a higher generation than this one, so save_if_changed
    // still sees it unsaved.
    saved_generation_ = std::max(saved_generation_, generation);
  }
  return done;
}

Result<void> Store::save_if_changed() {
  bool changed;
  {
    std::lock_guard lock(data_mutex_);
    changed = generation_ != saved_generation_;
  }
  if (changed) return save();
  std::lock_guard order(save_mutex_);
  // Nothing changed: the file is still created if it is missing, so the defaults land on disk.
  if (file_state_ != FileState::Missing) return {};
  return write_file(snapshot(), true);
}

// With the save lock held.
Result<void> Store::write_file(const Json& content, bool only_if_missing) {
  auto fail = [&](const std::string& why) {
    return error("failed to save store at path: " + path_ + " with error: " + why);
  };
  if (auto failure = create_folders(folder_of(path_))) return fail(system_error_text(failure->code));
  if (file_state_ == FileState::Unreadable) {
    // The user's file may hold settings typed by hand: never write over it.
    auto aside = keep_aside(path_, aside_path_);
    if (!aside) return fail("the unreadable file could not be kept aside: " + aside.error().message);
    if (!aside->empty())
      std::fprintf(stderr, "store file %s could not be read (%s); kept it as %s before writing the store\n",
                   path_.c_str(), unreadable_why_.c_str(), aside->c_str());
    file_state_ = FileState::Missing;
  }
  const std::string text = serialize_store(content);
  const Bytes bytes(text.begin(), text.end());
  if (only_if_missing) {
    auto failure = write_file_in_place(path_, bytes, O_WRONLY | O_CREAT | O_EXCL, 0666);
    // EEXIST counts as done: a file that appeared meanwhile is kept, not replaced.
    if (failure && failure->code != EEXIST) return fail(system_error_text(failure->code));
  } else if (auto failure = replace_file(path_, bytes, true)) {
    return fail(system_error_text(failure->code));
  }
  file_state_ = FileState::Read;
  return {};
}

Result<void> Store::reload() {
  std::string why;
  bool missing = false;
  // Read before any lock is taken; a failure leaves data_ as it was and only records the file's
  // state.
  auto content = read_object(path_, &why, &missing);
  if (!content) {
    std::lock_guard order(save_mutex_);
    file_state_ = missing ? FileState::Missing : FileState::Unreadable;
    unreadable_why_ = why;
    aside_path_ = missing ? std::string() : aside_path_for(path_);
    return error("failed to reload store at path: " + path_ + " with error: " + why);
  }
  std::lock_guard order(save_mutex_);
  file_state_ = FileState::Read;
  std::lock_guard lock(data_mutex_);
  data_ = std::move(*content);
  // Data and saved generation end equal, so save_if_changed writes nothing until the next change.
  saved_generation_ = ++generation_;  // what the file holds
  return {};
}

void Store::changed() {
  if (!auto_save_) return;
  std::lock_guard lock(timer_mutex_);
  // Each change pushes the due time forward: with a 500 ms delay, changes at 0 and 300 ms give one
  // save near 800 ms.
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
    // A change during the wait replaces save_due_, so the comparison fails and the loop waits
    // again for the new time; a spurious wake simply waits again.
    if (timer_wake_.wait_until(lock, due) == std::cv_status::timeout && save_due_ == due) {
      save_due_.reset();
      // Unlocked during the save so changed() on other threads is not held up by the disk.
      lock.unlock();
      (void)save();  // like the exit-time write: a failure has no one to report to
      lock.lock();
    }
  }
}

}  // namespace shell::services
