/*
 * Implements SipHash-1-3 with 128-bit output. Each 8-byte little-endian word gets one compression
 * round, and a final word carries the length. Two finalisations of three rounds each then yield
 * the two halves of the result.
 */
#include "shell/assets/siphash.h"

#include <cstring>

namespace shell::assets {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }

  void compress(std::uint64_t m) {
    v3 ^= m;
    round();  // one compression round
    v0 ^= m;
  }

  std::uint64_t finish_word() {
    round();  // three finalisation rounds
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

}  // namespace

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view data) {
  // These are the standard SipHash initialisation constants, each mixed with one key word.
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  s.v1 ^= 0xee;  // 128-bit output variant

  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  const std::size_t whole = n - n % 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le(p + i, 8));
  // The final word holds the low byte of the length at the top and the 0 to 7 leftover bytes below
  // it: an 11-byte input gives (11 << 56) plus its last 3 bytes, and an empty input gives 0.
  s.compress((std::uint64_t{n & 0xff} << 56) | load_le(p + whole, n - whole));

  s.v2 ^= 0xee;
  const std::uint64_t h1 = s.finish_word();
  // The second half comes from the same state after a different tweak, so h2 also depends on the
  // rounds that produced h1.
  s.v1 ^= 0xdd;
  const std::uint64_t h2 = s.finish_word();
  return {h1, h2};
}

}  // namespace shell::assets
