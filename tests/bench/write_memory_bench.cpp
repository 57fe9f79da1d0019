// Memory of a large write_file: a 0.9 GB body goes through the real
// dispatcher and file service into a file, and the process's peak resident
// size is read from /proc before and after. Target: the peak grows by no more
// than a small fraction of the body (the body itself is handed on, never
// copied). Prints the figures; asserts nothing. Run by hand:
//   cmake --build build --target write_memory_bench && build/tests/write_memory_bench

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "context/application_context.h"
#include "entry/program_services.h"
#include "platform/gtk/main_loop.h"
#include "shell/app/app_core.h"
#include "shell/ipc/wire.h"

namespace {

struct NoDialogs final : shell::Dialogs {
  void pick_folder(shell::FolderPickOptions, std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
};

// Peak resident size so far, in MiB.
double peak_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

}  // namespace

int main() {
  constexpr std::size_t kBody = std::size_t{900} << 20;
  char folder_template[] = "/tmp/vandrel-memory-XXXXXX";
  const std::string folder = ::mkdtemp(folder_template);

  shell::gtk::MainLoopRuntime runtime;
  NoDialogs dialogs;
  auto builder = shell::Builder::with_defaults();
  vandrel::register_program_services(builder);
  auto built = shell::AppCore::build(vandrel::build_application_context({}), std::move(builder), runtime, dialogs,
                                     shell::make_xdg_base_dirs("dev.tolvane.vandrel"), nullptr);
  if (!built) {
    std::fprintf(stderr, "the application could not be built: %s\n", built.error().message.c_str());
    return 1;
  }
  shell::AppCore& app = **built;

  shell::IpcRequest request;
  request.url = std::string(shell::ipc::kEndpoint) + "plugin%3Afs%7Cwrite_file";
  request.method = "POST";
  request.headers["content-type"] = "application/octet-stream";
  request.headers["shell-invoke-key"] = app.invoke_key();
  request.headers["path"] = folder + "/big.bin";
  request.body.assign(kBody, 0x5A);  // as the request endpoint hands it over
  request.headers["origin"] = "app://localhost";
  request.window_label = request.webview_label = "main";
  const double before = peak_mib();

  bool done = false;
  std::string status;
  app.handle_ipc(std::move(request), [&](shell::IpcResponse r) {
    status = r.headers["shell-status"];
    done = true;
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  const double after = peak_mib();

  std::printf("write_file of %.0f MiB: %s\n", kBody / 1048576.0, status.c_str());
  std::printf(
      "peak resident size with the body in hand: %.0f MiB; after the write: %.0f MiB; growth %.0f MiB"
      " (%.2f x the body)\n",
      before, after, after - before, (after - before) / (kBody / 1048576.0));
  std::filesystem::remove_all(folder);
  return 0;
}
