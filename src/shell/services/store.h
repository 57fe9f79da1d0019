#pragma once
// One key-value store backed by one JSON file. Thread-safe: store commands run
// on worker threads, so the data sits behind the store's own lock.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/app/resources.h"
#include "shell/invocation.h"
#include "shell/result.h"

namespace shell::services {

// The file form: one object, two-space indentation, keys in byte order,
// numbers in shortest round-trip form (whole numbers without a decimal point),
// no final line break.
std::string serialize_store(const Json& object);

// The longest automatic-save delay; a longer one waits this long (about a
// century, i.e. never before the exit write).
inline constexpr std::chrono::milliseconds kLongestAutoSave{std::chrono::hours(24 * 365 * 100)};

// A store file larger than this counts as unreadable, refused before it is
// read: a settings record takes a few hundred bytes, and a huge file would
// hold up start-up while it is read and parsed (and as much memory).
inline constexpr std::uint64_t kMaxStoreFileBytes = 4 * 1024 * 1024;

// A store file that was there but could not be read.
struct UnreadableFile {
  std::string reason;   // "the file is not valid JSON", "Permission denied", ...
  std::string kept_as;  // the path the next save moves it to
};

class Store final : public Resource {
 public:
  // Reads the file now; a missing, unreadable, malformed or too large file
  // (see kMaxStoreFileBytes), or one that does not hold an object, leaves
  // the store with `defaults` (an object).
  // `auto_save`: write this long after the last change (at most
  // kLongestAutoSave); nothing = only on save.
  Store(std::string path, Json defaults, std::optional<std::chrono::milliseconds> auto_save);
  ~Store() override;

  const std::string& path() const { return path_; }

  std::optional<Json> get(const std::string& key) const;
  void set(const std::string& key, Json value);
  bool has(const std::string& key) const;
  bool erase(const std::string& key);
  std::vector<std::string> keys() const;
  Json snapshot() const;  // the whole object
  std::size_t length() const;
  // Both return the keys whose value changed, with the value now (null if gone).
  std::vector<std::pair<std::string, std::optional<Json>>> clear();
  std::vector<std::pair<std::string, std::optional<Json>>> reset();

  // Creates the missing folders and replaces the file as a whole. A file
  // that was there but could not be read is first kept beside it, as
  // "<name>.unreadable-<UTC time it was found unreadable>" (with "-2", "-3"
  // ... after it should that name be taken), and stderr says so; should
  // that fail, nothing is written.
  Result<void> save();
  // While the file last read could not be read and no save has moved it
  // aside yet: why, and where the next save will keep it.
  std::optional<UnreadableFile> unreadable_file() const;
  // The exit write: saves only when the content changed since it was loaded
  // or last saved, so that an unchanged store never writes an old copy over
  // a file another instance saved meanwhile. A store whose file was missing
  // creates it, unless it has appeared meanwhile.
  Result<void> save_if_changed();
  // Reads the file again, replacing the content; the store stays as it was on failure.
  Result<void> reload();

 private:
  std::vector<std::pair<std::string, std::optional<Json>>> replace_all(Json next);
  void changed();  // with the data lock released
  void auto_save_loop();

  const std::string path_;
  const Json defaults_;
  const std::optional<std::chrono::milliseconds> auto_save_;

  enum class FileState { Missing, Read, Unreadable };

  Result<void> write_file(const Json& content, bool only_if_missing);

  mutable std::mutex data_mutex_;
  Json data_;
  std::uint64_t generation_ = 0;        // counts changes
  std::uint64_t saved_generation_ = 0;  // the generation the file holds
  // Orders whole saves so that an older snapshot never lands after a newer
  // one; guards `file_state_` and the unreadable file's details.
  mutable std::mutex save_mutex_;
  FileState file_state_ = FileState::Missing;
  std::string unreadable_why_;
  std::string aside_path_;  // fixed when the file is found unreadable, so the page can be told it first

  std::mutex timer_mutex_;
  std::condition_variable timer_wake_;
  std::optional<std::chrono::steady_clock::time_point> save_due_;
  bool stopping_ = false;
  std::thread timer_;  // started on the first change of an auto-saving store
};

}  // namespace shell::services
