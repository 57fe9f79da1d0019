#pragma once
// Folders the program makes for itself under the runtime or the temporary
// folder when its data folder cannot be written to, and the rules that let a
// later run remove the ones a killed run left behind. A folder's name says
// which process made it: its pid and that process's start time, so that a
// pid used again by a later process does not pass for the maker.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace shell {

// A process, told apart from any later one with the same pid.
struct ProcessStamp {
  pid_t pid = 0;
  std::uint64_t start = 0;  // clock ticks after boot
  bool operator==(const ProcessStamp&) const = default;
};

// What the system says of a pid now.
struct ProcessProbe {
  // Gone: no such process, or a zombie.
  enum Kind { Gone, Running, Unknown } kind = Unknown;
  std::uint64_t start = 0;  // when Running
};

// Any thread. Reads /proc/<pid>/stat.
ProcessProbe probe_process(pid_t pid);
// Any thread. This process's stamp; nothing when /proc cannot tell.
std::optional<ProcessStamp> own_process_stamp();

// "<prefix>-<pid>-<start>-": the name of a private folder starts so; a
// random suffix follows.
std::string private_folder_stem(std::string_view prefix, const ProcessStamp& maker);
// The maker named by `name`, when it is `prefix`'s stem and a six-character
// suffix.
std::optional<ProcessStamp> private_folder_maker(std::string_view prefix, std::string_view name);

// Whether the maker of a folder has certainly ended: no process has its pid,
// or the one that has it started at another time. Unknown keeps the folder.
bool maker_has_ended(const ProcessStamp& maker, const ProcessProbe& now);

// Any thread. Removes the private folders under `base` whose names carry
// `prefix`'s stem, that are real folders (not links) owned by this user, and
// whose maker has ended; links inside are removed, never followed. Returns
// the folders removed.
std::vector<std::string> remove_left_behind_folders(const std::string& base, std::string_view prefix,
                                                    const std::function<ProcessProbe(pid_t)>& probe = probe_process);

// Any thread. Makes `dir` (and its parents) and shows that a file can be
// created in it, so that work that writes there is tried only where it can
// succeed. The error says why not.
Result<void> ensure_writable_folder(const std::string& dir);

}  // namespace shell
