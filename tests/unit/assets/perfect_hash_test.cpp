/*
 * Checks the table lookup used for assets. siphash13_128 is matched against stored vectors.
 * PerfectHashMap takes a seed, displacement pairs and entries, and find returns the slot's entry
 * only when its stored path equals the key. The tests cover an index from an earlier build, the
 * generated fixture table, and a map with no pairs.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "asset_fixture_expectations.h"
#include "fixture_table.h"
#include "shell/assets/perfect_hash.h"
#include "shell/assets/siphash.h"

namespace {

using namespace shell::assets;

// Each vector holds two keys, a message and both 64-bit halves of the expected hash. The failure
// message names the length and k1 to tell the vectors apart.
TEST(AssetSipHash, MatchesIndependentImplementation) {
  for (const auto& v : asset_fixture::kSipVectors) {
    const Hash128 h = siphash13_128(v.k0, v.k1, v.message);
    EXPECT_EQ(h.h1, v.h1) << "message length " << v.message.size() << ", k1 " << v.k1;
    EXPECT_EQ(h.h2, v.h2) << "message length " << v.message.size() << ", k1 " << v.k1;
  }
}

// An entry carrying only a path, which is all these maps need for find to compare keys.
struct PathOnly {
  std::string_view path;
};

// The index of an earlier interface build, made by a different generator:
// every path must land in the slot it was stored in.
TEST(AssetPerfectHash, EarlierBuildPathsLandInTheirSlots) {
  static constexpr std::array<PathOnly, 21> kEntries = {{
      {"/mediapipe/blaze_face_short_range.tflite"},
      {"/_app/immutable/nodes/2.C8QaMsgV.js"},
      {"/_app/immutable/chunks/B6mOBEF3.js"},
      {"/favicon.png"},
      {"/_app/immutable/chunks/DDGF91Ne.js"},
      {"/_app/immutable/entry/app.DO1h6AYS.js"},
      {"/_app/version.json"},
      {"/_app/immutable/chunks/Wz6_g--I.js"},
      {"/mediapipe/wasm/vision_wasm_internal.js"},
      {"/_app/immutable/assets/2.Cr8SCrng.css"},
      {"/_app/immutable/chunks/BNwCtL1s.js"},
      {"/_app/immutable/chunks/UFlfMI82.js"},
      {"/_app/immutable/chunks/wbPk3Yxo.js"},
      {"/_app/immutable/assets/0.DZIO5yLw.css"},
      {"/_app/immutable/nodes/0.BuhFpI1C.js"},
      {"/_app/immutable/chunks/3D8Gh481.js"},
      {"/mediapipe/wasm/vision_wasm_internal.wasm"},
      {"/index.html"},
      {"/_app/immutable/nodes/1.DQ8om8ll.js"},
      {"/_app/immutable/chunks/CP_3W7Dk.js"},
      {"/_app/immutable/entry/start.DUhsQouW.js"},
  }};
  static constexpr std::array<DisplacementPair, 5> kPairs = {{{2, 15}, {19, 0}, {0, 0}, {1, 0}, {2, 0}}};
  // find must return a pointer to the very element of kEntries, so the check compares addresses.
  const PerfectHashMap<PathOnly> map{0xe207de9eb6020399ULL, kPairs, kEntries};
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    EXPECT_EQ(map.find(kEntries[i].path), &kEntries[i]) << kEntries[i].path;
  }
  // The same path with an upper-case extension may hash into some slot, but the path comparison
  // refuses it.
  EXPECT_EQ(map.find("/_app/immutable/nodes/2.C8QaMsgV.JS"), nullptr);
}

TEST(AssetPerfectHash, GeneratedTableFindsEveryEntryInItsOwnSlotAndNothingElse) {
  const AssetDescriptor d = vandrel_test::fixture_asset_descriptor();
  ASSERT_FALSE(d.assets.entries.empty());
  for (const AssetEntry& e : d.assets.entries) {
    // Pointer equality shows each entry is found in its own slot and not at a copy or a neighbour.
    EXPECT_EQ(d.assets.find(e.path), &e) << e.path;
    const std::string path(e.path);
    std::string upper = path;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Near misses of each path must find nothing: no leading slash, a trailing slash, an extra
    // character, a doubled slash, all upper case. A variant equal to the path, as upper is for a
    // path without letters, is skipped.
    for (const std::string& other : {path.substr(1), path + "/", path + "x", "/" + path, upper}) {
      if (other != path) {
        EXPECT_EQ(d.assets.find(other), nullptr) << other;
      }
    }
  }
  // The last key is /index.html plus a NUL byte. Its length counts, so the embedded NUL makes it a
  // different key.
  const std::string_view others[] = {"", "/", "index.html", "/missing.js", std::string_view("/index.html\0", 12)};
  for (std::string_view other : others) {
    EXPECT_EQ(d.assets.find(other), nullptr) << other;
  }
}

TEST(AssetPerfectHash, MapWithoutPairsFindsNothing) {
  static constexpr std::array<PathOnly, 1> kEntries = {{{"/index.html"}}};
  // An empty pair list gives no slot to look in, so even the one stored path gives null.
  const PerfectHashMap<PathOnly> map{42, {}, kEntries};
  EXPECT_EQ(map.find("/index.html"), nullptr);
}

}  // namespace
