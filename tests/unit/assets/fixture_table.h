#pragma once
// The table asset_table generated from the fixture site (tests.cmake), and
// small helpers over the fixture files on disk.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "asset_fixture_expectations.h"
#include "shell/assets/asset_descriptor.h"
#include "shell/invocation.h"

namespace vandrel_test {

shell::assets::AssetDescriptor fixture_asset_descriptor();

// The plain bytes of a fixture file by its asset path ("/index.html").
inline shell::Bytes fixture_file(std::string_view asset_path) {
  const std::filesystem::path file =
      std::filesystem::path(std::string(asset_fixture::kSiteDir)) / std::string(asset_path.substr(1));
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vandrel_test
