#pragma once
// Runs the fs probe (fs_probe.cpp) with a stand-in system call preloaded.

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace shell::testing {

// The probe's one line of output, run with `shim` preloaded and `env` added
// to the environment.
inline std::string run_fs_probe(const char* shim, const std::vector<std::pair<std::string, std::string>>& env,
                                std::vector<std::string> args) {
  std::vector<std::string> argv = {FS_PROBE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  gchar** environment = g_get_environ();
  environment = g_environ_setenv(environment, "LD_PRELOAD", shim, TRUE);
  for (const auto& [name, value] : env) environment = g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  bool spawned =
      g_spawn_sync(nullptr, raw.data(), environment, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status, &error);
  g_strfreev(environment);
  std::string text = spawned && out ? out : "";
  if (!spawned) {
    ADD_FAILURE() << error->message;
    g_clear_error(&error);
  }
  g_free(out);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace shell::testing
