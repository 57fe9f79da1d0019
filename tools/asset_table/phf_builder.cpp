/*
 * Builds a minimal perfect hash over the asset keys by hash and displace, giving each key its own
 * slot in a table exactly as long as the key list. build_perfect_hash draws candidate seeds from
 * SeedSequence and hands each to try_seed until one succeeds. try_seed hashes every key, groups
 * keys into buckets of about five by the hash's g value, and places the largest buckets first. For
 * each bucket it searches displacement pairs until every key of that bucket lands in a distinct
 * free slot. A bucket with no fitting pair makes the whole seed fail.
 */
#include "phf_builder.h"

#include <algorithm>
#include <numeric>

namespace asset_table {
namespace {

using shell::assets::DisplacementPair;
using shell::assets::KeyHashes;

constexpr std::size_t kKeysPerPair = 5;
constexpr int kMaxSeeds = 10000;

// SplitMix64: a fixed, well-mixed sequence of candidate seeds.
struct SeedSequence {
  std::uint64_t state = 0x5641'4E44'5245'4C00ULL;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
};

std::optional<PerfectHashLayout> try_seed(std::uint64_t seed, const std::vector<std::string>& keys) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  // Rounded up, so 12 keys give (12 + 4) / 5 = 3 pairs.
  const std::size_t pair_count = (keys.size() + kKeysPerPair - 1) / kKeysPerPair;

  std::vector<KeyHashes> hashes;
  hashes.reserve(n);
  for (const auto& key : keys) hashes.push_back(shell::assets::hash_key(seed, key));

  std::vector<std::vector<std::uint32_t>> buckets(pair_count);
  for (std::uint32_t i = 0; i < n; ++i) buckets[hashes[i].g % pair_count].push_back(i);
  std::vector<std::size_t> order(pair_count);
  std::iota(order.begin(), order.end(), 0);
  // Stable sort keeps equal-sized buckets in index order, so the same keys always yield the same
  // layout.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHashLayout layout;
  layout.seed = seed;
  layout.pairs.assign(pair_count, DisplacementPair{0, 0});
  layout.slot_of_key.assign(n, 0);
  std::vector<bool> taken(n, false);
  // try_mark[slot] == attempt: the slot is claimed by the pair being tried.
  std::vector<std::uint64_t> try_mark(n, 0);
  std::uint64_t attempt = 0;

  for (std::size_t b : order) {
    const auto& bucket = buckets[b];
    if (bucket.empty()) break;  // sorted by size: the rest are empty too
    bool placed = false;
    // At most n * n pairs per bucket; exhausting them all rejects this seed.
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++attempt;
        bool fits = true;
        for (std::uint32_t key : bucket) {
          const std::uint32_t slot = shell::assets::displaced_slot(hashes[key], {d1, d2}, n);
          // A slot fails if an earlier bucket owns it or if another key of this bucket already
          // claimed it in this attempt.
          if (taken[slot] || try_mark[slot] == attempt) {
            fits = false;
            break;
          }
          try_mark[slot] = attempt;
        }
        if (!fits) continue;
        layout.pairs[b] = {d1, d2};
        for (std::uint32_t key : bucket) {
          // Slots are recomputed rather than stored, because the first pass may have stopped early
          // on another pair.
          const std::uint32_t slot = shell::assets::displaced_slot(hashes[key], {d1, d2}, n);
          taken[slot] = true;
          layout.slot_of_key[key] = slot;
        }
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace

std::optional<PerfectHashLayout> build_perfect_hash(const std::vector<std::string>& keys) {
  SeedSequence seeds;
  for (int i = 0; i < kMaxSeeds; ++i) {
    const std::uint64_t seed = seeds.next();
    // With no keys, pair_count would be zero and the modulo in try_seed would divide by it, so the
    // first seed is returned at once with empty tables.
    if (keys.empty()) return PerfectHashLayout{seed, {}, {}};
    if (auto layout = try_seed(seed, keys)) return layout;
  }
  return std::nullopt;
}

}  // namespace asset_table
