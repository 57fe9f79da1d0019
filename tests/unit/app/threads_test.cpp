// Which thread runs what: the tests' runtime queues main-thread work as the
// main loop does, answers and events reach the page on the main thread, and a
// function called on a thread its header rules out ends the process.
#include <glib.h>
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "../ipc/page_request.h"
#include "../services/test_app.h"
#include "context/application_context.h"
#include "entry/program_services.h"
#include "shell/acl/fs_scope.h"
#include "shell/app/app_core.h"
#include "shell/ipc/wire.h"
#include "shell/page/page_restarts.h"
#include "shell/thread_role.h"

namespace {

using shell::Json;
using namespace shell::testing;

// The whole program's request path, with what the page is sent recorded.
struct Program {
  TempFolder root;
  TestRuntime runtime;
  ScriptedDialogs dialogs;
  std::unique_ptr<shell::AppCore> app;
  std::mutex scripts_mutex;
  std::vector<std::thread::id> script_threads;  // where each page script ran

  Program() {
    auto builder = shell::Builder::with_defaults();
    vandrel::register_program_services(builder);
    auto record_script = [this](std::string) {
      std::lock_guard lock(scripts_mutex);
      script_threads.push_back(std::this_thread::get_id());
    };
    auto built =
        shell::AppCore::build(vandrel::build_application_context({}), std::move(builder), runtime, dialogs,
                              std::make_unique<TestBaseDirs>(root.path(), "dev.tolvane.vandrel"), record_script);
    EXPECT_TRUE(built);
    if (built) app = std::move(*built);
  }

  static shell::IpcRequest request(const std::string& command, const Json& args, const std::string& key) {
    return page_request(encoded_command(command), args.dump(), key);
  }

  // The answer's status and body, and the thread it was handed over on.
  struct Answer {
    std::string status;
    Json body;
    std::thread::id thread;
  };

  Answer send(const std::string& command, const Json& args) {
    std::promise<Answer> answer;
    app->handle_ipc(request(command, args, app->invoke_key()), [&](shell::IpcResponse r) {
      const std::string text(r.body.begin(), r.body.end());
      answer.set_value({r.headers["shell-status"], Json::parse(text, nullptr, false), std::this_thread::get_id()});
    });
    return runtime.wait(answer.get_future());
  }
};

TEST(TestRuntime, QueuesMainThreadWorkUntilTheMainThreadRunsIt) {
  TestRuntime runtime;
  std::vector<std::thread::id> ran_on;
  std::promise<void> posted;
  runtime.spawn_blocking([&] {
    runtime.post_to_main([&] { ran_on.push_back(std::this_thread::get_id()); });
    posted.set_value();
  });
  posted.get_future().wait();
  runtime.post_to_main([&] { ran_on.push_back(std::this_thread::get_id()); });  // from the main thread too
  EXPECT_TRUE(ran_on.empty()) << "main-thread work ran before the main thread took it";
  EXPECT_EQ(runtime.run_pending(), 2u);
  EXPECT_EQ(ran_on, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
}

// The answers of commands run inline and on workers, and an event announced
// from a worker: each reaches the page on the main thread. With main-thread
// work run inline on the calling thread, neither could be told from a
// dispatcher or an event path that skipped the hand-over.
TEST(ThreadContracts, AnswersAndEventsReachThePageOnTheMainThread) {
  Program program;
  const auto main_thread = std::this_thread::get_id();
  const std::string folder = program.root.path();
  struct Case {
    std::string command;
    Json args;
  };
  const std::vector<Case> cases = {
      {"plugin:path|join", {{"paths", {folder, "a.jpg"}}}},  // answered inline
      {"plugin:fs|exists", {{"path", folder}}},              // answered from a worker
      {"plugin:fs|read_dir", {{"path", folder}}},
      {"plugin:fs|read_file", {{"path", folder + "/missing.jpg"}}},  // an error answer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(program.send(c.command, c.args).thread, main_thread);
  }

  auto loaded = program.send("plugin:store|load", {{"path", "settings.json"}, {"options", {{"autoSave", false}}}});
  ASSERT_EQ(loaded.status, "ok");
  auto set = program.send("plugin:store|set", {{"rid", loaded.body}, {"key", "settings"}, {"value", 1}});
  EXPECT_EQ(set.thread, main_thread);
  program.runtime.run_pending();
  std::lock_guard lock(program.scripts_mutex);
  ASSERT_FALSE(program.script_threads.empty()) << "the store announced no change";
  for (const auto& thread : program.script_threads) EXPECT_EQ(thread, main_thread);
}

// A thread contract broken on purpose, and the message that names it.
struct BrokenContract {
  const char* name;
  std::function<void()> call;
  const char* message;
};

void on_another_thread(const std::function<void()>& call) { std::thread(call).join(); }

TEST(ThreadContractsDeathTest, ACallOnAThreadItsHeaderRulesOutEndsTheProcess) {
  if (!shell::thread_role::kChecked) GTEST_SKIP() << "built without thread checks";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string main_only = "runs on the main thread only";
  const std::string off_main = "must not run on the main thread";
  const std::vector<BrokenContract> cases = {
      {"a request handed in by a worker",
       [] {
         Program program;
         on_another_thread([&] {
           program.app->handle_ipc(Program::request("plugin:path|join", {{"paths", {"/a", "b"}}}, "k"),
                                   [](shell::IpcResponse) {});
         });
       },
       "AppCore::handle_ipc.* runs on the main thread only"},
      {"the file-system scope test on the main thread",
       [] {
         TestApp app;
         (void)app.check_fs_path(app.root().path());
       },
       "check_path.* must not run on the main thread"},
      {"a picked folder admitted on the main thread",
       [] {
         TestApp app;
         app.fs_scope().allow_directory(app.root().path(), false);
       },
       "allow_directory.* must not run on the main thread"},
      {"the folder picker shown from a worker",
       [] {
         TestApp app;
         on_another_thread([&] { app.dialogs().pick_folder({}, [](std::optional<std::string>) {}); });
       },
       "pick_folder.* runs on the main thread only"},
      {"a page end recorded from a worker",
       [] {
         TestRuntime runtime;
         shell::PageRestarts restarts;
         on_another_thread(
             [&] { (void)restarts.on_page_ended(shell::PageEnd::Crashed, shell::PageRestarts::Clock::now()); });
       },
       "on_page_ended.* runs on the main thread only"},
      {"a second main thread",
       [] {
         TestRuntime runtime;
         on_another_thread([] { TestRuntime other; });
       },
       "MainThreadMark.* found another thread marked as the main thread"},
  };
  // A case's process ends before its temporary folders are removed: they are
  // made inside one of this process's, which is.
  TempFolder scratch;
  const char* tmpdir = g_getenv("TMPDIR");
  const std::optional<std::string> saved = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
  g_setenv("TMPDIR", scratch.path().c_str(), TRUE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.call(), std::string("thread contract broken: .*") + c.message);
  }
  if (saved) g_setenv("TMPDIR", saved->c_str(), TRUE);
  else g_unsetenv("TMPDIR");
}

// Without a marked main thread (a lone part under test) nothing is checked;
// the same calls on the threads their headers name pass.
TEST(ThreadContracts, CallsOnTheirOwnThreadsPass) {
  {
    shell::PageRestarts restarts;
    EXPECT_EQ(restarts.on_page_ended(shell::PageEnd::EndedByProgram, shell::PageRestarts::Clock::now()),
              shell::PageRestart::Leave);
  }
  TestApp app;
  std::promise<bool> admitted;
  app.runtime().spawn_blocking([&] { admitted.set_value(app.check_fs_path(app.root().path()).ok()); });
  EXPECT_TRUE(app.test_runtime().wait(admitted.get_future()));
}

}  // namespace
