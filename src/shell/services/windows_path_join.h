#pragma once
// Kept for a Windows build, where the path service and the app folders join
// by this rule; the Linux program never runs it.

#include <string>
#include <vector>

namespace shell::services {

// The Windows rule: every non-empty piece not ending in "/" or "\" gets a "\",
// the pieces are concatenated and normalised (drive or share prefix and root
// kept, "." dropped, ".." pops, separators become one "\"). An absolute later
// piece is appended, not substituted. A verbatim prefix "\\?\" in front of a
// plain drive path is removed. Empty gives ".".
std::string join_windows(const std::vector<std::string>& pieces);

}  // namespace shell::services
