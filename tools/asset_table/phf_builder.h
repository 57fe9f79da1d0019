#pragma once
// Chooses the seed and displacement pairs of the asset table's perfect-hash
// index (hash and displace).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/assets/perfect_hash.h"

namespace asset_table {

struct PerfectHashLayout {
  std::uint64_t seed = 0;
  std::vector<shell::assets::DisplacementPair> pairs;
  // slot_of_key[i] = the slot of keys[i]; every slot holds exactly one key.
  std::vector<std::uint32_t> slot_of_key;
};

// Keys must be distinct. Seeds come from a fixed sequence, so the same keys
// always give the same layout. Nothing when no seed of the sequence works.
std::optional<PerfectHashLayout> build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace asset_table
