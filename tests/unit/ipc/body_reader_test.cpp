// The request endpoint's intake of a body, over a scripted chunk source: the
// chunk size, the declared and the accumulated limit, a failing read, and a
// request without the invoke key, which must learn nothing (the real
// application's check answers it).
#include "shell/ipc/body_reader.h"

#include <gtest/gtest.h>

#include <deque>
#include <future>

#include "../services/test_app.h"
#include "context/application_context.h"
#include "entry/program_services.h"
#include "shell/app/app_core.h"

namespace {

using shell::BodyLimits;
using shell::BodySource;
using shell::IpcRequest;
using shell::IpcResponse;

// One step of a body: so many bytes, or a failure with this reason.
struct Step {
  std::size_t bytes = 0;
  std::string failure;
};

// What the source was asked; chunks are answered one at a time by `answer`.
struct Script {
  std::deque<Step> steps;
  std::vector<std::size_t> asked;  // `max` of every read
  std::function<void(BodySource::Chunk)> pending;
  std::uint8_t next_byte = 0;

  // Answers the read in flight; false when none is.
  bool answer() {
    if (!pending) return false;
    auto done = std::move(pending);
    pending = nullptr;
    if (steps.empty()) {
      done(std::span<const std::uint8_t>());
      return true;
    }
    Step step = steps.front();
    steps.pop_front();
    if (!step.failure.empty()) {
      done(step.failure);
      return true;
    }
    std::vector<std::uint8_t> chunk(step.bytes);
    for (auto& b : chunk) b = next_byte++;
    done(std::span<const std::uint8_t>(chunk));
    return true;
  }
};

class ScriptedSource final : public BodySource {
 public:
  explicit ScriptedSource(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  void read(std::size_t max, std::function<void(Chunk)> done) override {
    script_->asked.push_back(max);
    script_->pending = std::move(done);
  }

 private:
  std::shared_ptr<Script> script_;
};

constexpr const char* kKey = "k3y-of-this-run-xxxx";
constexpr std::size_t kChunk = 64 * 1024;

IpcRequest request_with_key(const std::string& key) {
  IpcRequest request;
  request.url = "ipc://localhost/plugin%3Afs%7Cwrite_file";
  request.method = "POST";
  request.headers["content-type"] = "application/octet-stream";
  request.headers["shell-invoke-key"] = key;
  request.headers["origin"] = "app://localhost";
  request.window_label = "main";
  request.webview_label = "main";
  return request;
}

struct Outcome {
  std::optional<IpcRequest> dispatched;
  std::optional<std::string> refusal;  // the refusal's text
  std::vector<std::size_t> asked;
};

Outcome read_body(std::vector<Step> steps, std::optional<std::uint64_t> declared, BodyLimits limits,
                  const std::string& key = kKey) {
  auto script = std::make_shared<Script>();
  script->steps.assign(steps.begin(), steps.end());
  Outcome out;
  shell::read_request_body(
      request_with_key(key), declared, std::make_unique<ScriptedSource>(script), kKey,
      [&](IpcRequest r) { out.dispatched = std::move(r); },
      [&](IpcResponse r) {
        EXPECT_EQ(r.headers["shell-status"], "error");
        out.refusal = std::string(r.body.begin(), r.body.end());
      },
      limits);
  while (script->answer()) {}
  out.asked = script->asked;
  return out;
}

TEST(IpcBodyReader, TheEndpointTakesUpTo1GiBInBoundedReads) {
  // With the endpoint's own limits: a body stated at 1 GiB is read, never
  // more than 64 KiB at a time (each read runs on the main thread); one byte
  // more is refused before anything is read.
  const std::uint64_t gib = std::uint64_t{1} << 30;
  auto at_limit = read_body({{kChunk}, {kChunk}, {0, "stop"}}, gib, {});
  EXPECT_EQ(at_limit.refusal, "failed to read the request body: stop");
  ASSERT_EQ(at_limit.asked.size(), 3u);
  for (auto max : at_limit.asked) EXPECT_LE(max, kChunk);

  auto over = read_body({{kChunk}}, gib + 1, {});
  EXPECT_EQ(over.refusal, "request body too large");
  EXPECT_TRUE(over.asked.empty());
}

TEST(IpcBodyReader, BodiesAndRefusals) {
  const BodyLimits small{kChunk, 3 * kChunk, kChunk};  // the accumulated limit at a testable size
  const std::string too_large = "request body too large";
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::optional<std::uint64_t> declared;
    BodyLimits limits;
    std::optional<std::size_t> body;  // dispatched with this many bytes
    std::optional<std::string> refusal;
    std::size_t reads;
  };
  const std::vector<Case> cases{
      {"chunks until the end", {{kChunk}, {kChunk}, {10}}, std::nullopt, {}, 2 * kChunk + 10, {}, 4},
      {"declared and true", {{kChunk}, {5}}, kChunk + 5, {}, kChunk + 5, {}, 3},
      {"empty body", {}, 0, {}, 0, {}, 1},
      {"exactly the limit", {{kChunk}, {kChunk}, {kChunk}}, std::nullopt, small, 3 * kChunk, {}, 4},
      {"declared over the limit: nothing read", {{kChunk}}, (std::uint64_t{1} << 30) + 1, {}, {}, too_large, 0},
      {"declared over the small limit", {{kChunk}}, 3 * kChunk + 1, small, {}, too_large, 0},
      {"no length, grows over the limit",
       {{kChunk}, {kChunk}, {kChunk}, {1}, {kChunk}},
       std::nullopt,
       small,
       {},
       too_large,
       4},
      {"declared length lies", {{kChunk}, {kChunk}, {kChunk}, {kChunk}}, 100, small, {}, too_large, 4},
      {"a read fails",
       {{kChunk}, {0, "Connection reset"}},
       std::nullopt,
       {},
       {},
       "failed to read the request body: Connection reset",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = read_body(c.steps, c.declared, c.limits);
    EXPECT_EQ(out.asked.size(), c.reads);
    for (auto max : out.asked) EXPECT_EQ(max, c.limits.chunk);
    EXPECT_EQ(out.refusal, c.refusal);
    ASSERT_EQ(out.dispatched.has_value(), c.body.has_value());
    if (!c.body) continue;
    const auto& body = out.dispatched->body;
    ASSERT_EQ(body.size(), *c.body);
    for (std::size_t i = 0; i < body.size(); ++i)
      if (body[i] != static_cast<std::uint8_t>(i)) FAIL() << "byte " << i << " out of order";
  }
}

TEST(IpcBodyReader, LargeBodyIsNotMovedWhileItGrows) {
  // The web view states no length: past the large-body mark the whole limit
  // is reserved once, so a body of most of a gigabyte is never copied on the
  // main thread while it arrives.
  const BodyLimits limits{kChunk, 64 * kChunk, 4 * kChunk};
  std::vector<Step> large(40, Step{kChunk});
  auto out = read_body(large, std::nullopt, limits);
  ASSERT_TRUE(out.dispatched);
  EXPECT_EQ(out.dispatched->body.size(), 40 * kChunk);
  EXPECT_EQ(out.dispatched->body.capacity(), limits.max_body);

  auto small = read_body({{kChunk}, {100}}, std::nullopt, limits);
  ASSERT_TRUE(small.dispatched);
  EXPECT_LT(small.dispatched->body.capacity(), limits.large_body);
}

TEST(IpcBodyReader, RequestWithoutTheKeyGoesToTheCheckUnread) {
  // Whatever its body, a request with another key is not read and reaches
  // the check as it came: no refusal could tell it about the limits.
  for (auto declared : std::vector<std::optional<std::uint64_t>>{std::nullopt, 10, (std::uint64_t{1} << 30) + 1}) {
    for (const std::string& key : {std::string("wrong"), std::string()}) {
      auto out = read_body({{kChunk}, {kChunk}, {kChunk}, {0, "broken"}}, declared, {kChunk, kChunk, kChunk}, key);
      EXPECT_TRUE(out.asked.empty());
      EXPECT_FALSE(out.refusal);
      ASSERT_TRUE(out.dispatched);
      EXPECT_TRUE(out.dispatched->body.empty());
    }
  }
}

TEST(IpcBodyReader, WrongKeyWithTooLargeABodyGetsNoAnswerFromTheApplication) {
  using namespace shell::testing;
  TempFolder root;
  TestRuntime runtime;
  ScriptedDialogs dialogs;
  auto builder = shell::Builder::with_defaults();
  vandrel::register_program_services(builder);
  auto built = shell::AppCore::build(vandrel::build_application_context({}), std::move(builder), runtime, dialogs,
                                     std::make_unique<TestBaseDirs>(root.path(), "dev.tolvane.vandrel"), nullptr);
  ASSERT_TRUE(built);
  shell::AppCore& app = **built;

  auto send = [&](const std::string& key) {
    auto script = std::make_shared<Script>();
    script->steps = {{kChunk}};
    std::promise<IpcResponse> answer;
    auto respond = [&](IpcResponse r) { answer.set_value(std::move(r)); };
    shell::read_request_body(
        request_with_key(key), (std::uint64_t{1} << 30) + 1, std::make_unique<ScriptedSource>(script), app.invoke_key(),
        [&](IpcRequest r) { app.handle_ipc(std::move(r), respond); }, respond);
    while (script->answer()) {}
    return runtime.wait(answer.get_future());
  };

  IpcResponse dropped = send("not-the-key");
  EXPECT_TRUE(dropped.dropped);
  EXPECT_FALSE(dropped.headers.contains("shell-status"));
  EXPECT_TRUE(dropped.body.empty());

  IpcResponse refused = send(app.invoke_key());
  EXPECT_FALSE(refused.dropped);
  EXPECT_EQ(refused.headers["shell-status"], "error");
  EXPECT_EQ(std::string(refused.body.begin(), refused.body.end()), "request body too large");
}

}  // namespace
