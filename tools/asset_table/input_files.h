#pragma once
// The files of the folder to embed, in a fixed order.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace asset_table {

struct InputFile {
  std::string path;  // "/" + path relative to the folder, "/" separated
  std::vector<std::uint8_t> bytes;
};

// Every regular file below `folder`, sorted by path byte for byte so two
// runs over the same folder give the same table. Throws on I/O errors.
std::vector<InputFile> read_input_files(const std::filesystem::path& folder);

}  // namespace asset_table
