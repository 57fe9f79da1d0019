// The main loop while file reads hang: reads of a FIFO that never gets data
// stay pending on workers, and meanwhile the loop's own ticks and the answers
// to other page requests (path|join inline, fs|exists and fs|read_file of a
// small file on workers) are timed through the real application, dispatcher,
// scope and worker pool. Target: every answer and every tick within 50 ms.
// Prints the figures; asserts nothing. Run by hand:
//   cmake --build build --target stalled_read_bench && build/tests/stalled_read_bench

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../unit/ipc/page_request.h"
#include "context/application_context.h"
#include "entry/program_services.h"
#include "platform/gtk/main_loop.h"
#include "shell/app/app_core.h"
#include "shell/ipc/wire.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct NoDialogs final : shell::Dialogs {
  void pick_folder(shell::FolderPickOptions, std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
};

struct Figures {
  std::vector<double> values;
  void print(const char* what) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return (void)std::printf("%s: none\n", what);
    std::printf("%-28s median %6.2f ms, max %6.2f ms over %zu (target < 50 ms)\n", what, values[values.size() / 2],
                values.back(), values.size());
  }
};

}  // namespace

int main() {
  constexpr int kHanging = 3;
  char folder_template[] = "/tmp/vandrel-stall-XXXXXX";
  const std::string folder = ::mkdtemp(folder_template);
  const std::string fifo = folder + "/never.jpg";
  const std::string small = folder + "/a.jpg";
  ::mkfifo(fifo.c_str(), 0600);
  {
    FILE* f = std::fopen(small.c_str(), "w");
    std::fputs("x", f);
    std::fclose(f);
  }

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

  auto request = [&](const std::string& command, const std::string& args) {
    return shell::testing::page_request(shell::testing::encoded_command(command), args, app.invoke_key());
  };
  const std::string path_args = "{\"path\":\"" + small + "\"}";

  int hanging_answered = 0;
  for (int i = 0; i < kHanging; ++i)
    app.handle_ipc(request("plugin:fs|read_file", "{\"path\":\"" + fifo + "\"}"),
                   [&](shell::IpcResponse) { ++hanging_answered; });

  Figures ticks, joins, exists, reads;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto last_tick = Clock::now();
  int rounds = 0;
  struct State {
    std::function<void()> step;
  } state;
  // Every 10 ms: how late the tick came, then one request of each kind.
  state.step = [&] {
    ticks.values.push_back(std::max(0.0, ms_since(last_tick) - 10.0));
    last_tick = Clock::now();
    auto sent = Clock::now();
    app.handle_ipc(request("plugin:path|join", "{\"paths\":[\"/a\",\"b\"]}"),
                   [&, sent](shell::IpcResponse) { joins.values.push_back(ms_since(sent)); });
    app.handle_ipc(request("plugin:fs|exists", path_args),
                   [&, sent](shell::IpcResponse) { exists.values.push_back(ms_since(sent)); });
    app.handle_ipc(request("plugin:fs|read_file", path_args),
                   [&, sent](shell::IpcResponse) { reads.values.push_back(ms_since(sent)); });
    if (++rounds == 300) g_main_loop_quit(loop);
  };
  g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        static_cast<State*>(data)->step();
        return G_SOURCE_CONTINUE;
      },
      &state);
  g_main_loop_run(loop);

  // Let the last answers in, then end the hanging reads with a writer that
  // comes and goes.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  for (int i = 0; i < kHanging; ++i) ::close(::open(fifo.c_str(), O_WRONLY));
  for (int i = 0; i < 2000 && hanging_answered < kHanging; ++i)
    g_main_context_iteration(nullptr, FALSE), g_usleep(1000);

  std::printf("%d reads of a FIFO hang on workers meanwhile (answered only after a writer came: %d)\n", kHanging,
              hanging_answered);
  ticks.print("main loop tick lateness:");
  joins.print("path|join answered:");
  exists.print("fs|exists answered:");
  reads.print("fs|read_file answered:");
  runtime.drain(std::chrono::seconds(5));
  std::filesystem::remove_all(folder);
  return 0;
}
