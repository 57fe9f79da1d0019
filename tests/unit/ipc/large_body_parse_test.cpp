// A request with a large argument record, through the real application and
// its access tables: its parse and its release wait for a worker, so the main
// thread and a small request beside it never wait for them; the service
// still gets it on the main thread, and the checks and refusals keep their
// order.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "../services/test_app.h"
#include "context/application_context.h"
#include "page_request.h"
#include "shell/app/app_core.h"
#include "shell/ipc/dispatcher.h"
#include "shell/ipc/wire.h"
#include "shell/services/services.h"

namespace {

using shell::Json;
using namespace shell::testing;

// The main thread is the test's, and runs what was posted to it only when
// the test says so, as the real loop runs it on a later turn. Workers start
// only when the test lets them, on the test runtime's threads.
class SteppedRuntime final : public shell::Runtime {
 public:
  void post_to_main(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    main_.push_back(std::move(task));
    posted_.notify_all();
  }
  void spawn_blocking(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    held_.push_back(std::move(task));
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  std::size_t held_workers() {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  void start_workers() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(held_);
    }
    for (auto& task : tasks) workers_.spawn_blocking(std::move(task));
  }
  // Runs what was posted to the main thread, waiting for a first task if
  // none is there yet. False when nothing came (a guard against a hang; no
  // time is asserted).
  bool run_main() {
    std::deque<std::function<void()>> tasks;
    {
      std::unique_lock lock(mutex_);
      if (!posted_.wait_for(lock, std::chrono::seconds(30), [this] { return !main_.empty(); })) return false;
      tasks.swap(main_);
    }
    for (auto& task : tasks) task();
    return true;
  }

 private:
  std::thread::id main_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> main_;
  std::deque<std::function<void()>> held_;
  TestRuntime workers_;  // last: joins its threads before the queues go
};

// Answers "exists" at once and notes the thread it was asked on.
struct ThreadWitness final : shell::Service {
  std::optional<std::thread::id> invoked_on;
  std::size_t members = 0;
  std::string_view name() const override { return "fs"; }
  bool invoke(shell::ServiceHost&, shell::Invocation invocation, shell::RequestSettler resolve) override {
    if (invocation.action != "exists") return false;
    invoked_on = std::this_thread::get_id();
    members = invocation.args() ? invocation.args()->at("pad").size() : 0;
    resolve(shell::InvokeResponse::json(true));
    return true;
  }
};

struct Harness {
  TempFolder root;
  SteppedRuntime runtime;
  ScriptedDialogs dialogs;
  ThreadWitness* witness = nullptr;
  std::unique_ptr<shell::AppCore> app;

  Harness() {
    auto service = std::make_unique<ThreadWitness>();
    witness = service.get();
    auto builder = shell::Builder::with_defaults();
    builder.service(shell::services::make_dialog_service())
        .service(shell::services::make_fs_service())
        .service(shell::services::make_store_service())
        .service(std::move(service));
    auto built = shell::AppCore::build(vandrel::build_application_context({}), std::move(builder), runtime, dialogs,
                                       std::make_unique<TestBaseDirs>(root.path(), "dev.tolvane.vandrel"), nullptr);
    EXPECT_TRUE(built);
    if (built) app = std::move(*built);
  }

  // Sends and returns where the answer will land.
  std::shared_ptr<std::optional<std::string>> send(const std::string& command, const std::string& json) {
    shell::IpcRequest request = page_request(command, json, app->invoke_key());
    auto answer = std::make_shared<std::optional<std::string>>();
    app->handle_ipc(std::move(request), [answer](shell::IpcResponse r) {
      *answer = r.headers["shell-status"] + ": " + std::string(r.body.begin(), r.body.end());
    });
    return answer;
  }
};

// An argument record: the path and a list of `members` ones, two bytes each.
std::string large_record(std::size_t members) {
  std::string json = R"({"path":"/tmp","pad":[1)";
  for (std::size_t i = 1; i < members; ++i) json += ",1";
  return json + "]}";
}

TEST(LargeBodyParse, ParsesOnAWorkerWhileASmallRequestIsAnswered) {
  Harness h;
  const std::size_t members = 2 * shell::Dispatcher::kInlineParseLimit;
  auto large = h.send("plugin%3Afs%7Cexists", large_record(members));
  EXPECT_FALSE(large->has_value()) << "the large record was parsed and answered on the main thread";
  EXPECT_EQ(h.runtime.held_workers(), 1u);

  // With the parse not yet begun, a small request is answered in full.
  auto small = h.send("plugin%3Apath%7Cjoin", R"({"paths":["/photos","a.jpg"]})");
  EXPECT_EQ(small->value_or("<none>"), "ok: \"/photos/a.jpg\"");

  // The parsed record comes back to the main thread, and the service is
  // asked there.
  h.runtime.start_workers();
  ASSERT_TRUE(h.runtime.run_main());
  EXPECT_EQ(large->value_or("<none>"), "ok: true");
  ASSERT_TRUE(h.witness->invoked_on);
  EXPECT_EQ(*h.witness->invoked_on, std::this_thread::get_id());
  EXPECT_EQ(h.witness->members, members);
  // Freeing the record takes as long as parsing it: a worker does it.
  EXPECT_EQ(h.runtime.held_workers(), 1u) << "the record was freed on the main thread";
  h.runtime.start_workers();
}

// The checks before the parse keep their order and answer at once, without
// a parse; what only the parse can tell comes after it.
TEST(LargeBodyParse, RefusalsKeepTheirOrderAndText) {
  Harness h;
  const std::string record = large_record(shell::Dispatcher::kInlineParseLimit);
  const std::string deep = std::string(R"({"path":)") + std::string(600, '[') + std::string(600, ']') + "," +
                           std::string(2 * shell::Dispatcher::kInlineParseLimit, ' ') + "}";
  struct Case {
    std::string command;
    std::string body;
    bool parsed;  // on a worker
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"plugin%3Afs%7Cremove", record, false, "error: Command plugin:fs|remove not allowed by ACL"},
      {"plugin%3Atray%7Cnew", record, false, "error: plugin tray not found"},
      {"plugin%3Afs%7Cexists", record.substr(0, record.size() - 1), true, "error: invalid JSON body"},
      {"plugin%3Afs%7Cexists", deep, true,
       "error: invalid args `path` for command `exists`: nested deeper than 512 levels"},
      {"plugin%3Afs%7Cread_dir", record, true, "error: Command read_dir not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto answer = h.send(c.command, c.body);
    if (!c.parsed) {
      EXPECT_EQ(h.runtime.held_workers(), 0u);
      EXPECT_EQ(answer->value_or("<none>"), c.answer);
      continue;
    }
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(h.runtime.held_workers(), 1u);
    h.runtime.start_workers();
    ASSERT_TRUE(h.runtime.run_main());
    EXPECT_EQ(answer->value_or("<none>"), c.answer);
  }
}

}  // namespace
