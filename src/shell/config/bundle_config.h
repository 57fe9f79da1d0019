/*
 * Holds installer packaging settings as plain value records, one per target platform, nested under
 * BundleConfig next to its general fields. The only logic is default values and defaulted
 * equality, so two bundle configurations compare member by member, nested records included.
 */
#pragma once
// Packaging data for installers. The running program reads only the
// WebView2 install mode (see webview2_install_mode.h).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/config/webview2_install_mode.h"

namespace shell::config {

struct WindowsBundleConfig {
  WebviewInstallMode webview_install_mode;  // default: download the bootstrapper
  std::optional<std::string> certificate_thumbprint;
  std::optional<std::string> timestamp_url;
  // Defaults to true, so without an explicit setting an installer may replace a newer installed
  // version.
  bool allow_downgrades = true;
  bool operator==(const WindowsBundleConfig&) const = default;
};

struct RpmBundleConfig {
  std::optional<std::vector<std::string>> depends;
  std::optional<std::vector<std::string>> recommends;
  std::optional<std::vector<std::string>> provides;
  std::optional<std::vector<std::string>> conflicts;
  std::optional<std::vector<std::string>> obsoletes;
  // The package release starts at "1" and the epoch at 0, so packages that set neither compare by
  // version alone.
  std::string release = "1";
  std::uint32_t epoch = 0;
  // Destination path in the package -> source path.
  std::map<std::string, std::string> files;
  std::optional<std::string> desktop_template;
  std::optional<std::string> pre_install_script;
  std::optional<std::string> post_install_script;
  std::optional<std::string> pre_remove_script;
  std::optional<std::string> post_remove_script;
  std::optional<std::string> license_file;
  bool operator==(const RpmBundleConfig&) const = default;
};

struct MacOsBundleConfig {
  std::optional<std::vector<std::string>> frameworks;
  std::map<std::string, std::string> files;
  // The optional starts out holding "10.13", so it is empty only when explicitly reset. The same
  // holds for the iOS "14.0" below.
  std::optional<std::string> minimum_system_version = "10.13";
  std::optional<std::string> exception_domain;
  std::optional<std::string> signing_identity;
  std::optional<std::string> provider_short_name;
  std::optional<std::string> entitlements;
  bool operator==(const MacOsBundleConfig&) const = default;
};

struct IosBundleConfig {
  std::optional<std::vector<std::string>> frameworks;
  std::optional<std::string> development_team;
  std::optional<std::string> minimum_system_version = "14.0";
  bool operator==(const IosBundleConfig&) const = default;
};

struct BundleConfig {
  // Off by default, so a default-constructed record describes no packaging.
  bool active = false;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> copyright;
  std::optional<std::string> category;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::vector<std::string> icon;  // icon files, relative to the project
  std::optional<std::vector<std::string>> resources;
  WindowsBundleConfig windows;
  RpmBundleConfig rpm;
  MacOsBundleConfig macos;
  IosBundleConfig ios;
  // Defaulted equality compares every member in declaration order, recursing into the four
  // platform records.
  bool operator==(const BundleConfig&) const = default;
};

}  // namespace shell::config
