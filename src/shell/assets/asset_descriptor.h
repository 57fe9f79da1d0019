#pragma once
// The embedded asset table as the build emits it: static data only, so the
// descriptor is cheap to copy and safe to read from any thread.

#include <cstdint>
#include <span>
#include <string_view>

#include "shell/assets/perfect_hash.h"

namespace shell::assets {

// One asset: its path ("/index.html") and its bytes as one Brotli stream.
struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> bytes;
  // The decoded length as the generator saw it (0: unknown). Only sizes the
  // output buffer: growing a 14 MB buffer step by step costs several times
  // the decoding itself.
  std::size_t plain_size = 0;
};

// A content-security-policy source hash, e.g. "'sha256-...='".
struct CspHash {
  enum class Kind { Script, Style };
  Kind kind;
  std::string_view value;
};

// The inline-script hashes of one HTML page.
struct PageScriptHashes {
  std::string_view path;
  std::span<const CspHash> hashes;
};

using AssetMap = PerfectHashMap<AssetEntry>;
using PageScriptHashMap = PerfectHashMap<PageScriptHashes>;

struct AssetDescriptor {
  AssetMap assets;
  // One per script asset, in table order.
  std::span<const CspHash> global_script_hashes;
  PageScriptHashMap page_script_hashes;
};

}  // namespace shell::assets
