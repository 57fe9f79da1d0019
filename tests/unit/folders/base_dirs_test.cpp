/*
 * Tests the mapping from path variables to base directories and the XDG resolver that
 * make_xdg_base_dirs builds. The first test checks each of the twenty-three exact spellings and
 * rejects near misses. The resolver tests change environment variables through ScopedEnv, which
 * puts them back in reverse order when it is destroyed. They check that resolve follows the
 * environment as it is at each call, not as it was when the resolver was made.
 */
#include "shell/folders/base_dirs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

using shell::BaseDirectory;

TEST(BaseDirectoryVariables, TheTwentyThreeAndNothingElse) {
  struct Case {
    const char* variable;
    BaseDirectory dir;
  };
  const Case cases[] = {
      {"$AUDIO", BaseDirectory::Audio},
      {"$CACHE", BaseDirectory::Cache},
      {"$CONFIG", BaseDirectory::Config},
      {"$DATA", BaseDirectory::Data},
      {"$LOCALDATA", BaseDirectory::LocalData},
      {"$DOCUMENT", BaseDirectory::Document},
      {"$DOWNLOAD", BaseDirectory::Download},
      {"$PICTURE", BaseDirectory::Picture},
      {"$PUBLIC", BaseDirectory::Public},
      {"$VIDEO", BaseDirectory::Video},
      {"$RESOURCE", BaseDirectory::Resource},
      {"$TEMP", BaseDirectory::Temp},
      {"$APPCONFIG", BaseDirectory::AppConfig},
      {"$APPDATA", BaseDirectory::AppData},
      {"$APPLOCALDATA", BaseDirectory::AppLocalData},
      {"$APPCACHE", BaseDirectory::AppCache},
      {"$APPLOG", BaseDirectory::AppLog},
      {"$DESKTOP", BaseDirectory::Desktop},
      {"$EXE", BaseDirectory::Executable},
      {"$FONT", BaseDirectory::Font},
      {"$HOME", BaseDirectory::Home},
      {"$RUNTIME", BaseDirectory::Runtime},
      {"$TEMPLATE", BaseDirectory::Template},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::base_directory_from_variable(c.variable), c.dir) << c.variable;
  // Matching is exact and case-sensitive. An unknown name, lower case, a missing dollar sign, a
  // trailing slash, a bare dollar and the empty string all yield an empty result.
  for (const char* other : {"$LOG", "$desktop", "DESKTOP", "$DESKTOP/", "$", ""}) {
    EXPECT_FALSE(shell::base_directory_from_variable(other)) << other;
  }
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is saved before each change. A name set twice is saved twice, so the reverse
    // walk in the destructor applies its first saved value last and ends on the true original.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    // A null value removes the variable rather than setting it to an empty string.
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(XdgBaseDirs, ReadsTheEnvironmentOnEachCall) {
  ScopedEnv env;
  env.set("HOME", "/home/ann");
  env.set("XDG_DATA_HOME", "/xdg/data");
  env.set("XDG_CONFIG_HOME", nullptr);
  env.set("XDG_CACHE_HOME", "relative/cache");  // invalid: ignored
  env.set("XDG_RUNTIME_DIR", nullptr);
  auto dirs = shell::make_xdg_base_dirs("dev.tolvane.vandrel");

  struct Case {
    BaseDirectory dir;
    std::optional<std::string> expected;
  };
  // With XDG_DATA_HOME set, every data-based folder, fonts and logs included, derives from it.
  // Config and Cache fall back under HOME, because one variable is unset and the other is
  // relative. Runtime, with its variable unset, resolves to nothing.
  for (const Case& c : {
           Case{BaseDirectory::Data, "/xdg/data"},
           Case{BaseDirectory::LocalData, "/xdg/data"},
           Case{BaseDirectory::AppData, "/xdg/data/dev.tolvane.vandrel"},
           Case{BaseDirectory::AppLocalData, "/xdg/data/dev.tolvane.vandrel"},
           Case{BaseDirectory::AppLog, "/xdg/data/dev.tolvane.vandrel/logs"},
           Case{BaseDirectory::Font, "/xdg/data/fonts"},
           Case{BaseDirectory::Config, "/home/ann/.config"},
           Case{BaseDirectory::AppConfig, "/home/ann/.config/dev.tolvane.vandrel"},
           Case{BaseDirectory::Cache, "/home/ann/.cache"},
           Case{BaseDirectory::AppCache, "/home/ann/.cache/dev.tolvane.vandrel"},
           Case{BaseDirectory::Home, "/home/ann"},
           Case{BaseDirectory::Runtime, std::nullopt},
       }) {
    EXPECT_EQ(dirs->resolve(c.dir), c.expected) << static_cast<int>(c.dir);
  }

  // These change after the resolver exists, so the next calls see them. AppData now falls back to
  // HOME/.local/share, and Runtime takes the new value.
  env.set("XDG_DATA_HOME", nullptr);
  env.set("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(dirs->resolve(BaseDirectory::AppData), "/home/ann/.local/share/dev.tolvane.vandrel");
  EXPECT_EQ(dirs->resolve(BaseDirectory::Runtime), "/run/user/1000");
}

TEST(XdgBaseDirs, ExecutableFolder) {
  auto dirs = shell::make_xdg_base_dirs("x");
  // The build puts this test program into the build tree's tests folder.
  const std::string tests_dir = std::filesystem::canonical(VANDREL_BINARY_DIR "/tests").string();
  EXPECT_EQ(dirs->resolve(BaseDirectory::Executable), tests_dir);
  EXPECT_EQ(dirs->resolve(BaseDirectory::Resource), tests_dir);
  // Temp depends on the host, so it is only required to resolve to some path.
  EXPECT_TRUE(dirs->resolve(BaseDirectory::Temp).has_value());
}

}  // namespace
