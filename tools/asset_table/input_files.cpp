/*
 * Loads every regular file under a folder, keyed "/" plus its folder-relative path with forward
 * slashes. The files are sorted by that key, so the unspecified directory iteration order cannot
 * change the result.
 */
#include "input_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace asset_table {

std::vector<InputFile> read_input_files(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(folder)) throw std::runtime_error("not a folder: " + folder.string());
  std::vector<InputFile> files;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + item.path().string());
    InputFile file;
    file.path = "/" + fs::relative(item.path(), folder).generic_string();
    file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only bad() marks a real error here, because reading to the end of the stream sets eof and
    // fail as a matter of course.
    if (in.bad()) throw std::runtime_error("cannot read " + item.path().string());
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(), [](const InputFile& a, const InputFile& b) { return a.path < b.path; });
  return files;
}

}  // namespace asset_table
