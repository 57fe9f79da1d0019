/*
 * Checks the asset provider built from the fixture descriptor. get decodes each brotli stream back
 * to the file it came from. iterate keeps the table's slot order and hands out the stored
 * compressed bytes. script_hashes gives the global hashes, followed by any hashes the page has of
 * its own. decode_brotli refuses damaged input. Paths are looked up exactly as given, leading
 * slash included.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixture_table.h"
#include "shell/assets/asset_provider.h"
#include "shell/assets/brotli_stream.h"

namespace {

using namespace shell::assets;
using vandrel_test::fixture_asset_descriptor;
using vandrel_test::fixture_file;

TEST(AssetProvider, GetDecodesEveryEntryToTheFileItCameFrom) {
  const auto provider = make_asset_provider(fixture_asset_descriptor());
  std::set<std::string> iterated;
  for (const AssetEntry& entry : provider->iterate()) {
    iterated.emplace(entry.path);
    // get returns an optional: no value for a path the table lacks or a stream that fails to
    // decode.
    const auto plain = provider->get(entry.path);
    ASSERT_TRUE(plain.has_value()) << entry.path;
    EXPECT_EQ(*plain, fixture_file(entry.path)) << entry.path;
    // Decoded anew each time: a second call gives the same bytes.
    EXPECT_EQ(provider->get(entry.path), plain);
  }
  std::set<std::string> on_disk;
  const std::filesystem::path site(std::string(asset_fixture::kSiteDir));
  // Builds the same set from disk: "/" plus each regular file's path relative to the site, with
  // forward slashes. Equal sets mean iterate lists every file and nothing else.
  for (const auto& item : std::filesystem::recursive_directory_iterator(site)) {
    if (item.is_regular_file()) on_disk.insert("/" + std::filesystem::relative(item.path(), site).generic_string());
  }
  EXPECT_EQ(iterated, on_disk);
  EXPECT_FALSE(provider->get("/missing.html").has_value());
  // Without its leading slash a real path names nothing.
  EXPECT_FALSE(provider->get("index.html").has_value());
}

TEST(AssetProvider, IterateIsSlotOrderWithTheStoredStreams) {
  const AssetDescriptor d = fixture_asset_descriptor();
  const auto provider = make_asset_provider(d);
  const auto entries = provider->iterate();
  ASSERT_EQ(entries.size(), d.assets.entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].path, d.assets.entries[i].path);
    // Equal data pointers show iterate hands out views of the descriptor's stored bytes, not
    // decoded copies.
    EXPECT_EQ(entries[i].bytes.data(), d.assets.entries[i].bytes.data());  // still compressed
    const shell::Bytes plain = fixture_file(entries[i].path);
    EXPECT_EQ(entries[i].plain_size, plain.size()) << entries[i].path;
    // The recorded size only sizes the buffer: without it, or with a wrong
    // one, the stream decodes the same.
    EXPECT_EQ(decode_brotli(entries[i].bytes), plain) << entries[i].path;
    EXPECT_EQ(decode_brotli(entries[i].bytes, 1), plain) << entries[i].path;
  }
}

TEST(AssetProvider, ScriptHashesAreTheScriptAssetsInTableOrderForEveryPage) {
  std::map<std::string_view, std::string_view> expected_by_path;
  // Maps each script asset to its expected hash. The expected order comes from walking iterate
  // below, not from the fixture's own list.
  for (const auto& s : asset_fixture::kScriptHashes) expected_by_path[s.path] = s.hash;
  const auto provider = make_asset_provider(fixture_asset_descriptor());
  std::vector<std::string_view> expected;
  for (const AssetEntry& e : provider->iterate()) {
    if (auto it = expected_by_path.find(e.path); it != expected_by_path.end()) expected.push_back(it->second);
  }
  // Each script path in the fixture must be in the table, or the expected list would come out
  // short.
  ASSERT_EQ(expected.size(), expected_by_path.size());
  // The same list is expected for a page, a second page and a path that is no page, so no fixture
  // page adds hashes of its own.
  for (std::string_view page : {"/index.html", "/about.html", "/not-a-page"}) {
    std::vector<std::string_view> got;
    for (const CspHash& h : provider->script_hashes(page)) {
      EXPECT_EQ(h.kind, CspHash::Kind::Script);
      got.push_back(h.value);
    }
    EXPECT_EQ(got, expected) << page;
  }
}

TEST(AssetProvider, PageOwnHashesFollowTheGlobalOnes) {
  static const CspHash kGlobal[] = {{CspHash::Kind::Script, "'sha256-global'"}};
  static const CspHash kInline[] = {{CspHash::Kind::Script, "'sha256-inline'"}};
  static const PageScriptHashes kPages[] = {{"/index.html", kInline}};
  static const DisplacementPair kPairs[] = {{0, 0}};
  AssetDescriptor d;
  d.global_script_hashes = kGlobal;
  d.page_script_hashes = {7, kPairs, kPages};  // one slot: any seed works
  const auto provider = make_asset_provider(d);
  // The global hash comes first and the page's own hash follows, so /index.html gets two.
  ASSERT_EQ(provider->script_hashes("/index.html").size(), 2u);
  EXPECT_EQ(provider->script_hashes("/index.html")[1].value, "'sha256-inline'");
  // With one slot, /other.html lands where /index.html is stored. The stored path must be compared
  // to refuse it, leaving only the global hash.
  ASSERT_EQ(provider->script_hashes("/other.html").size(), 1u);
  EXPECT_EQ(provider->script_hashes("/other.html")[0].value, "'sha256-global'");
}

// A stream cut in half, one with an extra zero byte after its end, 64 bytes of 0xFF, and an empty
// input must each give no value rather than partial output.
TEST(AssetBrotliStream, DamagedStreamsDecodeToNothing) {
  const AssetDescriptor d = fixture_asset_descriptor();
  const AssetEntry* entry = d.assets.find("/index.html");
  ASSERT_NE(entry, nullptr);
  const shell::Bytes good(entry->bytes.begin(), entry->bytes.end());
  ASSERT_TRUE(decode_brotli(good).has_value());

  shell::Bytes truncated(good.begin(), good.begin() + good.size() / 2);
  shell::Bytes trailing = good;
  // A stream that decodes completely but leaves a byte unread still counts as damaged.
  trailing.push_back(0x00);
  shell::Bytes garbage(64, 0xFF);
  for (const shell::Bytes* bad : {&truncated, &trailing, &garbage}) {
    EXPECT_FALSE(decode_brotli(*bad).has_value()) << bad->size() << " bytes";
  }
  EXPECT_FALSE(decode_brotli({}).has_value());
}

}  // namespace
