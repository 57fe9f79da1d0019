/*
 * Supplies the harness the service tests run on: a temporary folder removed with its contents,
 * base directories rooted in a test home, and a runtime that queues main-thread tasks and runs
 * worker threads. TestApp ties these together, records emitted events and checks paths against its
 * fs scope. json_call and raw_call build an Invocation for a service and action. start_call hands
 * it to the service and turns its resolver into a future, and call waits for that future through
 * the test runtime. json_of, error_of, read_text and write_text unpack answers and files for
 * assertions.
 */
#include "test_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace shell::testing {

// mkdtemp replaces the trailing XXXXXX in the buffer it is given, so the filled-in pattern becomes
// the folder's path.
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vandrel-services-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// Errors go into ignored rather than being thrown, because an exception leaving a destructor would
// end the program.
TempFolder::~TempFolder() {
  std::error_code ignored;
  // Tests may leave folders without permissions; give them back first.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Symlinked folders are skipped, so that permissions on targets outside the temporary folder
    // are left alone.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored);
  }
  // The iterator does not visit the root itself, so the root gets its owner rights here before
  // remove_all.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// Lays the folders out under home_: Data and LocalData share .local/share, and each App* folder
// appends identifier_ to its base. For example, AppConfig is home_/.config/ followed by the
// identifier. Any other directory gives nullopt.
std::optional<std::string> TestBaseDirs::resolve(BaseDirectory dir) const {
  const std::string data = home_ + "/.local/share";
  const std::string config = home_ + "/.config";
  const std::string cache = home_ + "/.cache";
  switch (dir) {
    case BaseDirectory::Home: return home_;
    case BaseDirectory::Data:
    case BaseDirectory::LocalData: return data;
    case BaseDirectory::Config: return config;
    case BaseDirectory::Cache: return cache;
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData: return data + "/" + identifier_;
    case BaseDirectory::AppConfig: return config + "/" + identifier_;
    case BaseDirectory::AppCache: return cache + "/" + identifier_;
    default: return std::nullopt;
  }
}

TestRuntime::TestRuntime() = default;

// The workers are swapped out under the lock and joined outside it, so a worker that posts to the
// main queue can still take the mutex while it is being joined.
TestRuntime::~TestRuntime() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
  // Work queued for a main loop that no longer runs is dropped, never run.
}

// The push happens under the lock, and notify_all then wakes a next_task that is waiting, so a
// queued task is not missed.
void TestRuntime::post_to_main(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    main_queue_.push_back(std::move(task));
  }
  queued_.notify_all();
}

// Each task starts on its own thread right away. The threads are joined only in the destructor.
void TestRuntime::spawn_blocking(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  workers_.emplace_back(std::move(task));
}

// Waits until a task is queued or until has passed. When until is already past, the call is a poll
// that does not block, which run_pending relies on.
std::optional<std::function<void()>> TestRuntime::next_task(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  queued_.wait_until(lock, until, [this] { return !main_queue_.empty(); });
  if (main_queue_.empty()) return std::nullopt;
  auto task = std::move(main_queue_.front());
  main_queue_.pop_front();
  return task;
}

// Runs queued main-thread tasks until done() holds, checking it before each task. Answers false if
// limit passes first.
bool TestRuntime::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  expect_main_thread();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // What is awaited may be settled by a worker without queueing anything:
    // look again every few milliseconds.
    if (auto task = next_task(std::min(deadline, now + std::chrono::milliseconds(5)))) (*task)();
  }
  return true;
}

// Because each pass polls again, tasks queued by the tasks being run are also run here. Answers
// how many ran.
std::size_t TestRuntime::run_pending() {
  expect_main_thread();
  std::size_t ran = 0;
  while (auto task = next_task(std::chrono::steady_clock::now())) {
    (*task)();
    ++ran;
  }
  return ran;
}

// The home folder lies under root_, so every base directory is inside the temporary tree.
// request_scope starts with a single "**" allow entry.
TestApp::TestApp(std::string home_name)
    : dirs_(root_.path() + "/" + home_name, "dev.example.services-test"), scope_(dirs_) {
  context_.config.identifier = "dev.example.services-test";
  request_scope.allow.push_back(Json{{"path", "**"}});
}

// Counts checks made on the main thread and lets a test watch each checked path through
// on_scope_test. It then answers whatever acl::check_path decides from the scope, the request
// scope and the base directories.
Result<void> TestApp::check_fs_path(const std::string& path) const {
  if (runtime_.on_main_thread()) ++scope_tests_on_main_;
  if (on_scope_test) on_scope_test(path);
  return acl::check_path(scope_, request_scope, dirs_, path);
}

// Guarded by a lock because events may be emitted from threads other than the test's, such as
// workers.
void TestApp::emit(std::string_view event, Json payload) {
  std::lock_guard lock(events_mutex_);
  events_.push_back({std::string(event), std::move(payload)});
}

// Returns a copy, so the caller can read it while other threads keep emitting.
std::vector<EmittedEvent> TestApp::events() const {
  std::lock_guard lock(events_mutex_);
  return events_;
}

namespace {
// Fills in the fields every call shares: the command "plugin:<service>|<action>", e.g.
// "plugin:store|get", and the "main" window and webview labels.
Invocation base_call(std::string service, std::string action) {
  Invocation inv;
  inv.command = "plugin:" + service + "|" + action;
  inv.service = std::move(service);
  inv.action = std::move(action);
  inv.window_label = "main";
  inv.webview_label = "main";
  return inv;
}
}  // namespace

Invocation json_call(std::string service, std::string action, Json args) {
  Invocation inv = base_call(std::move(service), std::move(action));
  inv.body = std::move(args);
  return inv;
}

Invocation raw_call(std::string service, std::string action, Bytes body, Headers headers) {
  Invocation inv = base_call(std::move(service), std::move(action));
  inv.body = std::move(body);
  inv.headers = std::move(headers);
  return inv;
}

// The promise and the counter are shared with the resolver so they outlive this function. Only the
// first settlement sets the value, and a second one fails the test. Returns nullopt when invoke
// reports that the command was not taken.
std::optional<std::future<InvokeResponse>> start_call(Service& service, TestApp& app, Invocation invocation) {
  auto promise = std::make_shared<std::promise<InvokeResponse>>();
  auto settled = std::make_shared<std::atomic<int>>(0);
  auto answer = promise->get_future();
  bool taken = service.invoke(app, std::move(invocation), [promise, settled](InvokeResponse r) {
    // A second settlement would be a service fault.
    if (settled->fetch_add(1) == 0) promise->set_value(std::move(r));
    else ADD_FAILURE() << "resolver called twice";
  });
  if (!taken) return std::nullopt;
  return answer;
}

// An empty answer means the service did not take the command. A runtime_error from wait is
// reported as a request that never settled and becomes an error response, so the test's assertions
// can proceed.
std::optional<InvokeResponse> call(Service& service, TestApp& app, Invocation invocation) {
  auto answer = start_call(service, app, std::move(invocation));
  if (!answer) return std::nullopt;
  try {
    return app.test_runtime().wait(std::move(*answer));
  } catch (const std::runtime_error&) {
    ADD_FAILURE() << "the service never settled the request";
    return InvokeResponse::error("<never settled>");
  }
}

// An error body holds its message as a string. A successful body is either a Json value or
// JsonText, which is parsed here; anything else fails the test and gives null.
Json json_of(const InvokeResponse& response) {
  if (!response.ok) {
    ADD_FAILURE() << "unexpected error: " << std::get<std::string>(response.body);
    return nullptr;
  }
  if (auto* json = std::get_if<Json>(&response.body)) return *json;
  if (auto* text = std::get_if<JsonText>(&response.body)) return Json::parse(text->text);
  ADD_FAILURE() << "answer is not JSON";
  return nullptr;
}

// Fails the test on a successful response and answers "", so a missing error never matches an
// expected message.
std::string error_of(const InvokeResponse& response) {
  if (response.ok) {
    ADD_FAILURE() << "expected an error";
    return {};
  }
  return std::get<std::string>(response.body);
}

// Binary mode keeps the bytes exact, which the byte-order mark test needs. A missing file reads as
// "", which the auto-save polling loop relies on.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Truncates any existing file and writes the text exactly as given, with no newline added.
void write_text(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace shell::testing
