#pragma once
// The hash-and-displace index shared by the asset table and its generator:
// one SipHash per key picks a displacement pair, the pair picks the slot.

#include <cstdint>
#include <span>
#include <string_view>

namespace shell::assets {

struct DisplacementPair {
  std::uint32_t d1;
  std::uint32_t d2;
};

struct KeyHashes {
  std::uint32_t g;   // selects the displacement pair
  std::uint32_t f1;  // multiplied by d1
  std::uint32_t f2;  // added as is
};

KeyHashes hash_key(std::uint64_t seed, std::string_view key);

// (d2 + f1 * d1 + f2) mod 2^32, then mod the number of slots.
inline std::uint32_t displaced_slot(const KeyHashes& h, DisplacementPair pair, std::uint32_t slots) {
  const std::uint32_t mixed = pair.d2 + h.f1 * pair.d1 + h.f2;  // wraps mod 2^32
  return mixed % slots;
}

// A read-only perfect-hash map over static data. Entry must have a
// `std::string_view path` member: the key, compared byte for byte.
template <typename Entry>
struct PerfectHashMap {
  std::uint64_t seed = 0;
  std::span<const DisplacementPair> pairs;
  std::span<const Entry> entries;

  // Any thread. One hash and one comparison; nullptr when `key` is absent.
  const Entry* find(std::string_view key) const {
    if (pairs.empty() || entries.empty()) return nullptr;
    const KeyHashes h = hash_key(seed, key);
    const DisplacementPair pair = pairs[h.g % pairs.size()];
    const Entry& entry = entries[displaced_slot(h, pair, static_cast<std::uint32_t>(entries.size()))];
    return entry.path == key ? &entry : nullptr;
  }
};

}  // namespace shell::assets
