#pragma once
// Lexical path joining and normalising. Pure functions: no file-system access,
// links are not resolved, so ".." simply drops the component before it.

#include <string>
#include <string_view>
#include <vector>

namespace shell::services {

// The Windows rule: every non-empty piece not ending in "/" or "\" gets a "\",
// the pieces are concatenated and normalised (drive or share prefix and root
// kept, "." dropped, ".." pops, separators become one "\"). An absolute later
// piece is appended, not substituted. A verbatim prefix "\\?\" in front of a
// plain drive path is removed. Empty gives ".".
std::string join_windows(const std::vector<std::string>& pieces);

// The POSIX counterpart, used on this platform: pieces joined with "/",
// then normalised the same way ("/" root kept). Empty gives ".".
std::string join_posix(const std::vector<std::string>& pieces);

// Lexical POSIX normalisation of one path (as join_posix of one piece).
std::string normalize_posix(std::string_view path);

// The folder a file path names its file in: "/a/b" -> "/a", "/a" -> "/", and
// "." for a bare name, where the file would be opened.
std::string folder_of(const std::string& path);

}  // namespace shell::services
