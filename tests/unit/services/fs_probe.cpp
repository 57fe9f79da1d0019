// The fs and store services in a process of their own, for the tests that
// preload a stand-in system call. Prints the answer's text:
//   fs_probe write <path> <text> [<options header>]
//   fs_probe killed-write <path> <size>   (the write is killed part way)
//   fs_probe save-store <path> <settings value as JSON>
//   fs_probe read-dir <path>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "shell/services/services.h"
#include "test_app.h"

namespace {

using namespace shell;
using namespace shell::testing;

std::string answer_text(const InvokeResponse& r) {
  if (!r.ok) return "error: " + std::get<std::string>(r.body);
  if (auto* text = std::get_if<JsonText>(&r.body)) return text->text;
  return std::get<Json>(r.body).dump();
}

InvokeResponse write(TestApp& app, const std::string& path, const std::string& text, const char* options) {
  Headers headers{{"path", path}};
  if (options) headers["options"] = options;
  auto fs = services::make_fs_service();
  return *call(*fs, app, raw_call("fs", "write_file", Bytes(text.begin(), text.end()), std::move(headers)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1], path = argv[2], arg = argc > 3 ? argv[3] : "";
  TestApp app;
  if (command == "write") {
    std::puts(answer_text(write(app, path, arg, argc > 4 ? argv[4] : nullptr)).c_str());
    return 0;
  }
  if (command == "killed-write") {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      // Past the size limit the write raises SIGXFSZ, whose handler kills the process outright.
      std::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
      struct rlimit limit {
        4096, 4096
      };
      ::setrlimit(RLIMIT_FSIZE, &limit);
      write(app, path, std::string(std::stoul(arg), 'x'), nullptr);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::puts(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? "killed" : "not killed");
    return 0;
  }
  if (command == "read-dir") {
    auto fs = services::make_fs_service();
    std::puts(answer_text(*call(*fs, app, json_call("fs", "read_dir", {{"path", path}}))).c_str());
    return 0;
  }
  if (command == "save-store") {
    auto store = services::make_store_service();
    Json rid =
        json_of(*call(*store, app, json_call("store", "load", {{"path", path}, {"options", {{"autoSave", false}}}})));
    call(*store, app, json_call("store", "set", {{"rid", rid}, {"key", "settings"}, {"value", Json::parse(arg)}}));
    std::puts(answer_text(*call(*store, app, json_call("store", "save", {{"rid", rid}}))).c_str());
    return 0;
  }
  return 2;
}
