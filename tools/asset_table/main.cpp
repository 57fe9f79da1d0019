// asset_table: embeds a folder as a Brotli-compressed asset table with a
// perfect-hash index.
//
//   asset_table --input DIR --cpp OUT.cpp --asm OUT.S --blob OUT.bin
//               [--function NS::NAME] [--cache DIR]
//               [--quality Q] [--large-size BYTES] [--large-quality Q] [--window BITS]
//
// Output is a pure function of the folder's contents and the options.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "brotli_compress.h"
#include "digest.h"
#include "input_files.h"
#include "phf_builder.h"
#include "table_writer.h"

namespace {

using namespace asset_table;

bool is_script(const std::string& path) { return path.ends_with(".js") || path.ends_with(".mjs"); }

// Turns each ':' into '_', collapses runs of underscores to one and appends "_blob":
// "vandrel::embedded_asset_descriptor" becomes "vandrel_embedded_asset_descriptor_blob".
std::string symbol_for(const std::string& function) {
  std::string s;
  for (char c : function) s += (c == ':') ? '_' : c;
  while (s.find("__") != std::string::npos) s.replace(s.find("__"), 2, "_");
  return s + "_blob";
}

int run(int argc, char** argv) {
  std::map<std::string, std::string> opt{{"--function", "vandrel::embedded_asset_descriptor"}};
  // Arguments come strictly in name-value pairs: a name without a value, or a first word lacking
  // "--", throws. A repeated option keeps its last value.
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (i + 1 >= argc || !name.starts_with("--")) throw std::runtime_error("bad argument: " + name);
    opt[name] = argv[i + 1];
  }
  for (const char* required : {"--input", "--cpp", "--asm", "--blob"}) {
    if (!opt.count(required)) throw std::runtime_error(std::string("missing ") + required);
  }
  CompressionRule rule;
  // stoi and stoull throw on text that is not a number, and main reports that like any other
  // error.
  if (opt.count("--quality")) rule.quality = std::stoi(opt["--quality"]);
  if (opt.count("--large-quality")) rule.large_quality = std::stoi(opt["--large-quality"]);
  if (opt.count("--large-size")) rule.large_size = std::stoull(opt["--large-size"]);
  if (opt.count("--window")) rule.window_bits = std::stoi(opt["--window"]);
  std::optional<std::filesystem::path> cache;
  if (opt.count("--cache")) cache = opt["--cache"];

  const auto files = read_input_files(opt["--input"]);
  std::vector<std::string> keys;
  std::vector<std::span<const std::uint8_t>> plains;
  for (const auto& f : files) {
    keys.push_back(f.path);
    plains.emplace_back(f.bytes);
  }
  const auto layout = build_perfect_hash(keys);
  if (!layout) throw std::runtime_error("no perfect-hash layout found");
  const auto streams = compress_all(plains, rule, cache);

  // Inverts slot_of_key so entries and blob follow slot order: if file 0 takes slot 2 and file 1
  // takes slot 0, key_in_slot[2] is 0 and key_in_slot[0] is 1.
  std::vector<std::size_t> key_in_slot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) key_in_slot[layout->slot_of_key[i]] = i;

  Table table;
  table.seed = layout->seed;
  table.pairs = layout->pairs;
  for (std::size_t i : key_in_slot) {
    // The blob's size before appending is this stream's offset, so the streams lie back to back,
    // each followed by its compressed and plain sizes in the entry.
    table.entries.push_back({files[i].path, table.blob.size(), streams[i].size(), files[i].bytes.size()});
    table.blob.insert(table.blob.end(), streams[i].begin(), streams[i].end());
    if (is_script(files[i].path)) table.script_hashes.push_back(csp_sha256_source(files[i].bytes));
  }

  const OutputNames names{opt["--function"], symbol_for(opt["--function"]),
                          std::filesystem::path(opt["--input"]).filename().string() + "/"};
  write_file(opt["--blob"], table.blob);
  write_file(opt["--asm"], render_asm(opt["--blob"], names));
  write_file(opt["--cpp"], render_cpp(table, names));
  std::printf(
      "asset_table: %zu assets, %zu -> %zu bytes\n", files.size(),
      [&] {
        std::size_t plain = 0;
        for (const auto& f : files) plain += f.bytes.size();
        return plain;
      }(),
      table.blob.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Any std::exception from run becomes one "asset_table:" line on standard error and exit status
  // 1.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "asset_table: %s\n", e.what());
    return 1;
  }
}
