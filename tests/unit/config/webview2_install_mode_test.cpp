/*
 * Tests webview_runtime_folder_override and join_path. The override yields a folder only for the
 * FixedRuntime install mode and only when a base folder is known, by joining that base with the
 * mode's relative folder. join_path combines a base and a tail by each system's rules, where a
 * rooted or drive-qualified tail can replace all or part of the base.
 */
#include "shell/config/webview2_install_mode.h"

#include <gtest/gtest.h>

#include "shell/config/bundle_config.h"

using namespace shell::config;

TEST(WebviewInstallMode, OnlyAFixedRuntimeWithAKnownFolderSetsTheVariable) {
  // A default-built bundle config selects the download-bootstrapper mode.
  EXPECT_TRUE(
      std::holds_alternative<webview_install::DownloadBootstrapper>(BundleConfig{}.windows.webview_install_mode));

  const std::optional<std::string> folder = "C:\\Program Files\\Vandrel";
  for (const WebviewInstallMode& mode : {WebviewInstallMode{}, WebviewInstallMode{webview_install::Skip{}},
                                         WebviewInstallMode{webview_install::EmbedBootstrapper{}},
                                         WebviewInstallMode{webview_install::OfflineInstaller{false}}}) {
    // mode.index() names the failing variant alternative in the message.
    EXPECT_FALSE(webview_runtime_folder_override(mode, folder)) << mode.index();
  }

  const WebviewInstallMode fixed = webview_install::FixedRuntime{"webview\\runtime"};
  EXPECT_EQ(webview_runtime_folder_override(fixed, folder), "C:\\Program Files\\Vandrel\\webview\\runtime");
  EXPECT_FALSE(webview_runtime_folder_override(fixed, std::nullopt));
  // Without a style argument the join above used backslashes; passing Posix joins with '/'.
  EXPECT_EQ(webview_runtime_folder_override(webview_install::FixedRuntime{"rt"}, "/opt/vandrel", PathStyle::Posix),
            "/opt/vandrel/rt");
}

TEST(WebviewInstallMode, JoinsPathsAsEachSystemDoes) {
  struct Case {
    const char* base;
    const char* tail;
    PathStyle style;
    const char* joined;
  };
  // Windows rows: an absolute tail, or one on another drive, replaces the base, whatever the drive
  // letter's case. A relative tail on the base's own drive ("C:rt") appends. A rooted tail keeps
  // only the base's prefix, as C:\app + \rt gives C:\rt. On Posix a Windows-looking tail is just a
  // relative name.
  const Case cases[] = {
      {"C:\\app", "rt", PathStyle::Windows, "C:\\app\\rt"},
      {"C:\\app\\", "rt\\x", PathStyle::Windows, "C:\\app\\rt\\x"},
      {"C:\\app", "D:\\rt", PathStyle::Windows, "D:\\rt"},
      {"C:\\app", "c:\\rt", PathStyle::Windows, "c:\\rt"},
      {"C:\\app", "\\rt", PathStyle::Windows, "C:\\rt"},
      {"C:\\app", "/rt", PathStyle::Windows, "C:/rt"},
      {"C:\\app", "D:rt", PathStyle::Windows, "D:rt"},
      {"C:\\app", "C:rt", PathStyle::Windows, "C:\\app\\rt"},
      {"C:", "rt", PathStyle::Windows, "C:rt"},
      {"C:\\app", "\\\\server\\share\\rt", PathStyle::Windows, "\\\\server\\share\\rt"},
      {"\\\\server\\share\\app", "\\rt", PathStyle::Windows, "\\\\server\\rt"},
      {"/opt/app", "rt", PathStyle::Posix, "/opt/app/rt"},
      {"/opt/app/", "rt", PathStyle::Posix, "/opt/app/rt"},
      {"/opt/app", "/usr/lib/rt", PathStyle::Posix, "/usr/lib/rt"},
      {"/opt/app", "C:\\rt", PathStyle::Posix, "/opt/app/C:\\rt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join_path(c.base, c.tail, c.style), c.joined) << c.base << " + " << c.tail;
  }
}
