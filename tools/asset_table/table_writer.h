#pragma once
// Writes the generated table: a C++ source with the index and descriptor,
// an assembler source that includes the blob, and the blob itself.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/assets/perfect_hash.h"

namespace asset_table {

struct TableEntry {
  std::string path;
  std::size_t offset = 0;  // into the blob
  std::size_t compressed_size = 0;
  std::size_t plain_size = 0;
};

struct Table {
  std::uint64_t seed = 0;
  std::vector<shell::assets::DisplacementPair> pairs;
  std::vector<TableEntry> entries;         // slot order
  std::vector<std::string> script_hashes;  // table order
  std::vector<std::uint8_t> blob;          // every stream, in slot order
};

struct OutputNames {
  std::string function;     // qualified, e.g. "vandrel::embedded_asset_descriptor"
  std::string blob_symbol;  // assembler symbol of the blob
  std::string source_note;  // where the table came from, for the header comment
};

std::string render_cpp(const Table& table, const OutputNames& names);
std::string render_asm(const std::filesystem::path& blob_file, const OutputNames& names);

// Throws when the file cannot be written.
void write_file(const std::filesystem::path& file, const std::string& text);
void write_file(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace asset_table
