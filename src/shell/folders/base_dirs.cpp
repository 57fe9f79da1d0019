/*
 * Maps "$NAME" path variables to BaseDirectory values and finds each folder on Linux. XdgBaseDirs
 * takes XDG variables only when they hold absolute paths, falls back to folders below the home
 * folder, asks GLib for user folders such as Music or Desktop, and reads /proc/self/exe for the
 * executable's folder. The app folders append the identifier to the XDG folder. Nothing is cached,
 * so a change to the environment shows on the next call.
 */
#include "shell/folders/base_dirs.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <utility>

#include <glib.h>

namespace shell {
namespace {

// Each of the 23 BaseDirectory values appears once; lookup is a linear, exact and case-sensitive
// scan.
constexpr std::array<std::pair<std::string_view, BaseDirectory>, 23> kVariables{{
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
}};

// Adds '/' only when it is missing: "/home/u/" plus ".config" gives "/home/u/.config", and an
// empty base gives "/.config".
std::string join(std::string base, std::string_view name) {
  if (base.empty() || base.back() != '/') base += '/';
  base += name;
  return base;
}

// An XDG variable counts only when set to an absolute path (the XDG rule:
// relative values are invalid and ignored).
std::optional<std::string> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

// HOME counts only when it is absolute; otherwise GLib's home folder is used, and an empty or null
// answer gives nothing.
std::optional<std::string> home_dir() {
  if (auto home = absolute_env("HOME")) return home;
  const char* home = g_get_home_dir();
  if (home == nullptr || home[0] == '\0') return std::nullopt;
  return std::string(home);
}

// With XDG_CONFIG_HOME unset or set to the relative "cfg", and HOME=/home/u, the result is
// "/home/u/.config".
std::optional<std::string> xdg_dir(const char* variable, std::string_view fallback_below_home) {
  if (auto value = absolute_env(variable)) return value;
  auto home = home_dir();
  if (!home) return std::nullopt;
  return join(*home, fallback_below_home);
}

// GLib returns null for a user folder that is not set up; an empty answer is treated the same way.
std::optional<std::string> special_dir(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  if (dir == nullptr || dir[0] == '\0') return std::nullopt;
  return std::string(dir);
}

// readlink neither writes a terminator nor reports truncation, so a result that fills the whole
// buffer is refused as possibly cut short.
std::optional<std::string> executable_dir() {
  std::string buffer(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  const auto slash = buffer.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  // "/usr/bin/app" gives "/usr/bin", and "/app" gives "/" rather than an empty string.
  return slash == 0 ? std::string("/") : buffer.substr(0, slash);
}

class XdgBaseDirs final : public BaseDirs {
 public:
  explicit XdgBaseDirs(std::string identifier) : identifier_(std::move(identifier)) {}

  // Any thread: the environment is read on every call.
  std::optional<std::string> resolve(BaseDirectory dir) const override {
    // An absent base stays absent; otherwise the identifier becomes one more component:
    // "/home/u/.local/share" with "id" gives "/home/u/.local/share/id".
    auto within = [this](std::optional<std::string> base) -> std::optional<std::string> {
      if (!base) return std::nullopt;
      return join(std::move(*base), identifier_);
    };
    switch (dir) {
      case BaseDirectory::Data:
      // Data and LocalData resolve to the same folder here, as do AppData and AppLocalData below.
      case BaseDirectory::LocalData: return data();
      case BaseDirectory::Config: return xdg_dir("XDG_CONFIG_HOME", ".config");
      case BaseDirectory::Cache: return xdg_dir("XDG_CACHE_HOME", ".cache");
      // No fallback: an unset or relative XDG_RUNTIME_DIR gives nothing.
      case BaseDirectory::Runtime: return absolute_env("XDG_RUNTIME_DIR");
      case BaseDirectory::Audio: return special_dir(G_USER_DIRECTORY_MUSIC);
      case BaseDirectory::Document: return special_dir(G_USER_DIRECTORY_DOCUMENTS);
      case BaseDirectory::Download: return special_dir(G_USER_DIRECTORY_DOWNLOAD);
      case BaseDirectory::Picture: return special_dir(G_USER_DIRECTORY_PICTURES);
      case BaseDirectory::Public: return special_dir(G_USER_DIRECTORY_PUBLIC_SHARE);
      case BaseDirectory::Video: return special_dir(G_USER_DIRECTORY_VIDEOS);
      case BaseDirectory::Desktop: return special_dir(G_USER_DIRECTORY_DESKTOP);
      case BaseDirectory::Template: return special_dir(G_USER_DIRECTORY_TEMPLATES);
      // GLib's temporary folder is used as is, with no empty case.
      case BaseDirectory::Temp: return std::string(g_get_tmp_dir());
      case BaseDirectory::Home: return home_dir();
      case BaseDirectory::Resource:
      // Resource and Executable both resolve to the folder holding the executable.
      case BaseDirectory::Executable: return executable_dir();
      case BaseDirectory::Font: {
        auto base = data();
        if (!base) return std::nullopt;
        return join(std::move(*base), "fonts");
      }
      case BaseDirectory::AppConfig: return within(xdg_dir("XDG_CONFIG_HOME", ".config"));
      case BaseDirectory::AppData:
      case BaseDirectory::AppLocalData: return within(data());
      case BaseDirectory::AppCache: return within(xdg_dir("XDG_CACHE_HOME", ".cache"));
      case BaseDirectory::AppLog: {
        auto app_data = within(data());
        if (!app_data) return std::nullopt;
        // The app log folder is "<data>/<identifier>/logs".
        return join(std::move(*app_data), "logs");
      }
    }
    // Reached only for a value outside the named enumerators.
    return std::nullopt;
  }

 private:
  static std::optional<std::string> data() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

  std::string identifier_;
};

}  // namespace

std::optional<BaseDirectory> base_directory_from_variable(std::string_view variable) {
  for (const auto& [name, dir] : kVariables) {
    if (name == variable) return dir;
  }
  return std::nullopt;
}

std::unique_ptr<BaseDirs> make_xdg_base_dirs(std::string identifier) {
  return std::make_unique<XdgBaseDirs>(std::move(identifier));
}

}  // namespace shell
