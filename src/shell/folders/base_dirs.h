#pragma once
// The standard folders that path variables ("$APPDATA", "$HOME", ...) and the
// path service's resolve_directory name.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

enum class BaseDirectory {
  Audio,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};

// "$AUDIO" -> Audio, ...: the 23 recognised variables, exact upper case.
// "$LOG" and anything else give nothing.
std::optional<BaseDirectory> base_directory_from_variable(std::string_view variable);

class BaseDirs {
 public:
  virtual ~BaseDirs() = default;
  // Any thread. The folder, or nothing when this system has none.
  virtual std::optional<std::string> resolve(BaseDirectory dir) const = 0;
};

// The Linux (XDG) folders; the app folders are the XDG ones joined with
// `identifier`.
std::unique_ptr<BaseDirs> make_xdg_base_dirs(std::string identifier);

}  // namespace shell
