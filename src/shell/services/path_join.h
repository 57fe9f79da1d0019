#pragma once
// Lexical path joining and normalising. Pure functions: no file-system access,
// links are not resolved, so ".." simply drops the component before it.

#include <string>
#include <string_view>
#include <vector>

namespace shell::services {

// The POSIX rule, used on this platform: pieces joined with "/", then
// normalised ("/" root kept, "." dropped, ".." pops). Empty gives ".".
// (join_windows in windows_path_join.h is the Windows counterpart.)
std::string join_posix(const std::vector<std::string>& pieces);

// One step of normalising, shared with the Windows rule: drops "." and
// empty components and lets ".." pop the last normal one; a ".." with
// nothing to pop is dropped when `anchored` (under a root or prefix).
void push_path_component(std::vector<std::string_view>& parts, std::string_view c, bool anchored);

// Lexical POSIX normalisation of one path (as join_posix of one piece).
std::string normalize_posix(std::string_view path);

// The folder a file path names its file in: "/a/b" -> "/a", "/a" -> "/", and
// "." for a bare name, where the file would be opened.
std::string folder_of(const std::string& path);

}  // namespace shell::services
