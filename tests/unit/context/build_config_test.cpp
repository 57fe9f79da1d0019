/*
 * Pins the records that vandrel::build_config and vandrel::build_package_info produce. It covers
 * identity fields, the build and security sections, per-platform bundle settings, and every member
 * of the single main window, with each unset optional checked as absent. The package version is
 * compared with the config's version string so the two records cannot drift apart.
 */
#include "context/config/build_config.h"

#include <gtest/gtest.h>

#include "context/config/package_info.h"

using namespace shell::config;

TEST(VandrelConfig, Identity) {
  const Config config = vandrel::build_config();
  EXPECT_EQ(config.identifier, "dev.tolvane.vandrel");
  EXPECT_EQ(config.product_name, "Vandrel");
  EXPECT_EQ(config.version, "0.1.0");
  // main_binary_name and schema are optionals, checked unset through their bool conversion.
  EXPECT_FALSE(config.main_binary_name);
  EXPECT_FALSE(config.schema);
  EXPECT_TRUE(config.service_settings.empty());
  // The same record on every call.
  EXPECT_EQ(config, vandrel::build_config());
}

TEST(VandrelConfig, BuildAndSecuritySections) {
  const Config config = vandrel::build_config();
  // ASSERT rather than EXPECT, because the next lines dereference dev_url.
  ASSERT_TRUE(config.build.dev_url);
  // to_string gives the normalised form with a "/" path, as Url::parse produces for a bare host
  // and port.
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
  // The vector comparison goes element by element, so the icons must appear in exactly this order.
  EXPECT_EQ(bundle.icon, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                   "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(std::holds_alternative<webview_install::FixedRuntime>(bundle.windows.webview_install_mode));
  // Since the mode is not FixedRuntime, no folder override results even though a base folder is
  // given.
  EXPECT_FALSE(webview_runtime_folder_override(bundle.windows.webview_install_mode, "C:\\Vandrel"));

  EXPECT_EQ(bundle.rpm.release, "1");
  // Each relation list is an unset optional; any one present value makes the or-chain true and
  // fails the check.
  EXPECT_FALSE(bundle.rpm.depends || bundle.rpm.recommends || bundle.rpm.provides || bundle.rpm.conflicts ||
               bundle.rpm.obsoletes);
  EXPECT_FALSE(bundle.rpm.desktop_template || bundle.rpm.pre_install_script || bundle.rpm.post_install_script ||
               bundle.rpm.pre_remove_script || bundle.rpm.post_remove_script || bundle.rpm.license_file);
  // files is a container rather than an optional, so it is checked for emptiness.
  EXPECT_TRUE(bundle.rpm.files.empty());
  EXPECT_EQ(bundle.macos.minimum_system_version, "10.13");
  EXPECT_EQ(bundle.ios.minimum_system_version, "14.0");
}

// Every member of the window "main", as the program states it.
TEST(VandrelConfig, MainWindowDefinition) {
  const Config config = vandrel::build_config();
  // ASSERT_EQ stops the test before windows[0] is read if the list is not exactly one window.
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowConfig& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, PageUrl::app("index.html"));
  // address on the app origin yields the origin with "/" rather than a path naming index.html.
  EXPECT_EQ(main.url.address("app://localhost"), "app://localhost/");
  EXPECT_EQ(main.title, "Vandrel");
  EXPECT_EQ(main.width, 1100);
  EXPECT_EQ(main.height, 800);
  // Minimum sizes compare as doubles, while width and height compare as integers.
  EXPECT_EQ(main.min_width, 900.0);
  EXPECT_EQ(main.min_height, 680.0);
  EXPECT_EQ(main.title_bar_style, TitleBarStyle::Standard);
  EXPECT_EQ(main.scroll_bar_style, ScrollBarStyle::Default);

  // Each row pairs a config key with the actual flag and its expected value, so a failure reports
  // the key through the streamed message.
  const struct {
    const char* key;
    bool value, expected;
  } flags[] = {
      {"create", main.create, true},
      {"dragDropEnabled", main.drag_drop_enabled, true},
      {"center", main.center, false},
      {"resizable", main.resizable, true},
      {"maximizable", main.maximizable, true},
      {"minimizable", main.minimizable, true},
      {"closable", main.closable, true},
      {"fullscreen", main.fullscreen, false},
      {"focus", main.focus, true},
      {"focusable", main.focusable, true},
      {"transparent", main.transparent, false},
      {"maximized", main.maximized, false},
      {"visible", main.visible, true},
      {"decorations", main.decorations, true},
      {"alwaysOnBottom", main.always_on_bottom, false},
      {"alwaysOnTop", main.always_on_top, false},
      {"visibleOnAllWorkspaces", main.visible_on_all_workspaces, false},
      {"contentProtected", main.content_protected, false},
      {"skipTaskbar", main.skip_taskbar, false},
      {"hiddenTitle", main.hidden_title, false},
      {"acceptFirstMouse", main.accept_first_mouse, false},
      {"shadow", main.shadow, true},
      {"incognito", main.incognito, false},
      {"zoomHotkeysEnabled", main.zoom_hotkeys_enabled, false},
      {"browserExtensionsEnabled", main.browser_extensions_enabled, false},
      {"useHttpsScheme", main.use_https_scheme, false},
      {"javascriptDisabled", main.javascript_disabled, false},
      {"allowLinkPreview", main.allow_link_preview, true},
      {"disableInputAccessoryView", main.disable_input_accessory_view, false},
      {"generalAutofillEnabled", main.general_autofill_enabled, true},
  };
  for (const auto& f : flags) EXPECT_EQ(f.value, f.expected) << f.key;

  // Every optional listed here must be unset; a failure prints the key of the one holding a value.
  const struct {
    const char* key;
    bool present;
  } absent[] = {
      {"userAgent", main.user_agent.has_value()},
      {"x", main.x.has_value()},
      {"y", main.y.has_value()},
      {"maxWidth", main.max_width.has_value()},
      {"maxHeight", main.max_height.has_value()},
      {"preventOverflow", main.prevent_overflow.has_value()},
      {"windowClassname", main.window_classname.has_value()},
      {"theme", main.theme.has_value()},
      {"trafficLightPosition", main.traffic_light_position.has_value()},
      {"tabbingIdentifier", main.tabbing_identifier.has_value()},
      {"additionalBrowserArgs", main.additional_browser_args.has_value()},
      {"windowEffects", main.window_effects.has_value()},
      {"parent", main.parent.has_value()},
      {"proxyUrl", main.proxy_url.has_value()},
      {"devtools", main.devtools.has_value()},
      {"backgroundColor", main.background_color.has_value()},
      {"backgroundThrottling", main.background_throttling.has_value()},
      {"dataDirectory", main.data_directory.has_value()},
      {"dataStoreIdentifier", main.data_store_identifier.has_value()},
      {"activityName", main.activity_name.has_value()},
      {"createdByActivityName", main.created_by_activity_name.has_value()},
      {"requestedBySceneIdentifier", main.requested_by_scene_identifier.has_value()},
  };
  for (const auto& a : absent) EXPECT_FALSE(a.present) << a.key;
}

TEST(VandrelPackageInfo, Values) {
  const PackageInfo info = vandrel::build_package_info();
  EXPECT_EQ(info.name, "Vandrel");
  // Both the parsed and the brace-built forms are compared, so parse and the aggregate agree on
  // empty pre-release and build parts.
  auto parsed = SemVer::parse("0.1.0");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(info.version, *parsed);
  EXPECT_EQ(info.version, (SemVer{0, 1, 0, "", ""}));
  // info.version is a SemVer and config.version an optional string, so printing one and
  // dereferencing the other ties the two records together.
  EXPECT_EQ(info.version.to_string(), *vandrel::build_config().version);
  EXPECT_EQ(info.authors, "Tolvane");
  EXPECT_EQ(info.description, "Crop & rename ID-card photos");
  EXPECT_EQ(info.package_name, "vandrel");
}
