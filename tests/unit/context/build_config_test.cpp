#include "context/config/build_config.h"

#include <gtest/gtest.h>

#include "context/config/package_info.h"

using namespace shell::config;

TEST(VandrelConfig, Identity) {
  const Config config = vandrel::build_config();
  EXPECT_EQ(config.identifier, "dev.tolvane.vandrel");
  EXPECT_EQ(config.product_name, "Vandrel");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_FALSE(config.main_binary_name);
  EXPECT_FALSE(config.schema);
  EXPECT_TRUE(config.service_settings.empty());
  // The same record on every call.
  EXPECT_EQ(config, vandrel::build_config());
}

TEST(VandrelConfig, BuildAndSecuritySections) {
  const Config config = vandrel::build_config();
  ASSERT_TRUE(config.build.dev_url);
  EXPECT_EQ(config.build.dev_url->to_string(), "http://localhost:1420/");
  EXPECT_EQ(config.build.dev_url->port, 1420);
  EXPECT_EQ(config.build.frontend_dist, "../build");
  EXPECT_FALSE(config.build.before_dev_command);
  EXPECT_FALSE(config.build.remove_unused_commands);

  const SecurityConfig& security = config.app.security;
  EXPECT_FALSE(security.content_security_policy);
  EXPECT_FALSE(security.dev_content_security_policy);
  EXPECT_FALSE(security.asset_protocol.enabled);
  EXPECT_TRUE(security.headers.empty());
  EXPECT_TRUE(security.capabilities.empty());
  EXPECT_EQ(security.pattern.kind, PagePatternConfig::Kind::Plain);
}

TEST(VandrelConfig, BundleSection) {
  const BundleConfig& bundle = vandrel::build_config().bundle;
  EXPECT_EQ(bundle.icon, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                   "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(std::holds_alternative<webview_install::FixedRuntime>(bundle.windows.webview_install_mode));
  EXPECT_FALSE(webview_runtime_folder_override(bundle.windows.webview_install_mode, "C:\\Vandrel"));

  EXPECT_EQ(bundle.rpm.release, "1");
  EXPECT_FALSE(bundle.rpm.depends || bundle.rpm.recommends || bundle.rpm.provides || bundle.rpm.conflicts ||
               bundle.rpm.obsoletes);
  EXPECT_FALSE(bundle.rpm.desktop_template || bundle.rpm.pre_install_script || bundle.rpm.post_install_script ||
               bundle.rpm.pre_remove_script || bundle.rpm.post_remove_script || bundle.rpm.license_file);
  EXPECT_TRUE(bundle.rpm.files.empty());
  EXPECT_EQ(bundle.macos.minimum_system_version, "10.13");
  EXPECT_EQ(bundle.ios.minimum_system_version, "14.0");
}

TEST(VandrelConfig, MainWindowDiffersFromTheDefaultsOnlyInTitleAndSizes) {
  const Config config = vandrel::build_config();
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowConfig& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, PageUrl::app("index.html"));
  EXPECT_EQ(main.url.address("app://localhost"), "app://localhost/");
  EXPECT_EQ(main.title, "Vandrel");
  EXPECT_EQ(main.width, 1100);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.min_width, 900.0);
  EXPECT_EQ(main.min_height, 680.0);
  EXPECT_TRUE(main.create && main.resizable && main.decorations && main.visible && main.focus);
  EXPECT_FALSE(main.center || main.x || main.y);

  WindowConfig expected;
  expected.title = "Vandrel";
  expected.width = 1100;
  expected.height = 800;
  expected.min_width = 900;
  expected.min_height = 680;
  EXPECT_EQ(main, expected);
}

TEST(VandrelPackageInfo, Values) {
  const PackageInfo info = vandrel::build_package_info();
  EXPECT_EQ(info.name, "Vandrel");
  auto parsed = SemVer::parse("0.1.0");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(info.version, *parsed);
  EXPECT_EQ(info.version, (SemVer{0, 1, 0, "", ""}));
  EXPECT_EQ(info.version.to_string(), *vandrel::build_config().version);
  EXPECT_EQ(info.authors, "Tolvane");
  EXPECT_EQ(info.description, "Crop & rename ID-card photos");
  EXPECT_EQ(info.package_name, "vandrel");
}
