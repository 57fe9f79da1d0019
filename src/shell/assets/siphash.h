#pragma once
// SipHash-1-3 with the 128-bit output (two 64-bit words), the hash the asset
// table's perfect-hash index is built on.

#include <cstdint>
#include <string_view>

namespace shell::assets {

struct Hash128 {
  std::uint64_t h1;  // first output word
  std::uint64_t h2;  // second output word
};

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view data);

}  // namespace shell::assets
