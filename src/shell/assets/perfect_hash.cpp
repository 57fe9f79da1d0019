/*
 * Derives a key's three lookup hashes from one 128-bit SipHash-1-3 digest keyed with (0, seed): g
 * and f1 are the high and low halves of h1, and f2 is the low half of h2.
 */
#include "shell/assets/perfect_hash.h"

#include "shell/assets/siphash.h"

namespace shell::assets {

KeyHashes hash_key(std::uint64_t seed, std::string_view key) {
  const Hash128 h = siphash13_128(0, seed, key);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1), static_cast<std::uint32_t>(h.h2)};
}

}  // namespace shell::assets
