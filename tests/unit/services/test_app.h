#pragma once
// An application handle for service tests: real folders under a temporary
// root, workers on plain threads, scripted dialogs, recorded events.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/acl/fs_scope.h"
#include "shell/app/context.h"
#include "shell/app/service_host.h"
#include "shell/service.h"
#include "shell/thread_role.h"

namespace shell::testing {

// A fresh folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The XDG folders of a user whose home is `home`.
class TestBaseDirs final : public BaseDirs {
 public:
  TestBaseDirs(std::string home, std::string identifier) : home_(std::move(home)), identifier_(std::move(identifier)) {}
  std::optional<std::string> resolve(BaseDirectory dir) const override;

 private:
  std::string home_;
  std::string identifier_;
};

// Workers are threads, joined when the runtime goes. Main-thread work is
// queued, as the real main loop queues it, and runs only when the thread that
// made the runtime (the test's, marked as the main thread) pumps the queue:
// run_until, wait, run_pending. The helpers below pump for the caller.
class TestRuntime final : public Runtime {
 public:
  // How long a pump waits before it gives up on a hung request. Only a guard:
  // no test asserts a time.
  static constexpr std::chrono::seconds kHangGuard{30};

  TestRuntime();
  ~TestRuntime() override;
  void post_to_main(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> task) override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }

  // Main thread. Runs queued main-thread work, in order, until `done` holds
  // (tested before each task and whenever the queue is empty). False when
  // `limit` passed first.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kHangGuard);
  // Main thread. Runs what is queued, and what that queues, until the queue
  // is empty; how many tasks ran.
  std::size_t run_pending();
  // Main thread. The answer, running main-thread work while it is awaited.
  // Throws when it never comes (a hung request fails its test, not the run).
  template <class T>
  T wait(std::future<T> answer) {
    using namespace std::chrono_literals;
    if (!run_until([&] { return answer.wait_for(0s) == std::future_status::ready; }))
      throw std::runtime_error("the request was never answered");
    return answer.get();
  }

 private:
  std::optional<std::function<void()>> next_task(std::chrono::steady_clock::time_point until);

  MainThreadMark mark_;
  std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> main_queue_;
  std::vector<std::thread> workers_;
};

// Answers the folder picker with a scripted folder, or cancels.
class ScriptedDialogs final : public Dialogs {
 public:
  std::optional<std::string> answer;
  std::vector<FolderPickOptions> shown;
  void pick_folder(FolderPickOptions options, std::function<void(std::optional<std::string>)> done) override {
    expect_main_thread();
    shown.push_back(std::move(options));
    done(answer);
  }
};

struct EmittedEvent {
  std::string event;
  Json payload;
};

// File-system paths go through the real scope test: the runtime scope plus
// `request_scope`, which starts as the program's own global scope ("**").
class TestApp final : public ServiceHost {
 public:
  // `home_name`: the home folder's name under the temporary root.
  explicit TestApp(std::string home_name = "home");

  const Context& context() const override { return context_; }
  Runtime& runtime() override { return runtime_; }
  TestRuntime& test_runtime() { return runtime_; }
  const BaseDirs& base_dirs() const override { return dirs_; }
  ResourceTable& resources() override { return resources_; }
  acl::FsScope& fs_scope() override { return scope_; }
  Result<void> check_fs_path(const std::string& path) const override;
  Dialogs& dialogs() override { return dialogs_; }
  void emit(std::string_view event, Json payload) override;

  std::vector<EmittedEvent> events() const;
  const TempFolder& root() const { return root_; }
  std::string app_data() const { return *dirs_.resolve(BaseDirectory::AppData); }

  Context& mutable_context() { return context_; }
  ScriptedDialogs& scripted_dialogs() { return dialogs_; }
  acl::RequestScope request_scope;
  // Runs first in every scope test, on the thread that runs it.
  std::function<void(const std::string& path)> on_scope_test;
  // How many scope tests ran on the main thread (none should).
  int scope_tests_on_main_thread() const { return scope_tests_on_main_.load(); }

 private:
  TempFolder root_;
  Context context_;
  TestBaseDirs dirs_;
  ResourceTable resources_;
  acl::FsScope scope_;
  ScriptedDialogs dialogs_;
  mutable std::atomic<int> scope_tests_on_main_{0};
  mutable std::mutex events_mutex_;
  std::vector<EmittedEvent> events_;
  TestRuntime runtime_;  // last: workers finish before the rest goes
};

// An invocation of "plugin:<service>|<action>" with a JSON argument record.
Invocation json_call(std::string service, std::string action, Json args);
// The same with a raw byte body and headers.
Invocation raw_call(std::string service, std::string action, Bytes body, Headers headers);

// Main thread. Invokes and waits for the answer, running the main-thread work
// queued meanwhile; nothing when the service has no such command.
std::optional<InvokeResponse> call(Service& service, TestApp& app, Invocation invocation);
// Main thread. Invokes without waiting, for requests in flight together; wait
// for each with app.test_runtime().wait(). Nothing as above.
std::optional<std::future<InvokeResponse>> start_call(Service& service, TestApp& app, Invocation invocation);

// The answer's JSON (test failure when it is an error or not JSON).
Json json_of(const InvokeResponse& response);
// The answer's error text (test failure when it succeeded).
std::string error_of(const InvokeResponse& response);

std::string read_text(const std::string& path);
void write_text(const std::string& path, std::string_view text);

}  // namespace shell::testing
