// The check every page request passes, run through the real application:
// this program's access tables, its services and the dispatcher.
#include <glib.h>
#include <gtest/gtest.h>

#include <future>

#include "../services/test_app.h"
#include "context/application_context.h"
#include "entry/program_services.h"
#include "page_request.h"
#include "shell/app/app_core.h"
#include "shell/ipc/wire.h"
#include "shell/ipc/worker_answer.h"
#include "shell/ipc/z85.h"

#include <algorithm>
#include <set>

namespace {

using shell::Json;
using namespace shell::testing;

// The origin the engine names in the Origin header of the page's requests.
constexpr const char* kOwnOrigin = "app://localhost";

struct Harness {
  TempFolder root;
  TestRuntime runtime;
  ScriptedDialogs dialogs;
  std::unique_ptr<shell::AppCore> app;

  // `replacement`: a service registered after the three, replacing the one of its name.
  explicit Harness(std::unique_ptr<shell::Service> replacement = nullptr) {
    auto builder = shell::Builder::with_defaults();
    vandrel::register_program_services(builder);
    if (replacement) builder.service(std::move(replacement));
    auto built = shell::AppCore::build(vandrel::build_application_context({}), std::move(builder), runtime, dialogs,
                                       std::make_unique<TestBaseDirs>(root.path(), "dev.tolvane.vandrel"), nullptr);
    EXPECT_TRUE(built);
    if (built) app = std::move(*built);
  }

  shell::IpcResponse send_raw(const std::string& command, shell::Bytes body) {
    shell::IpcRequest request = page_request(command, {}, app->invoke_key(), "application/octet-stream");
    request.body = std::move(body);
    std::promise<shell::IpcResponse> answer;
    app->handle_ipc(std::move(request), [&](shell::IpcResponse r) { answer.set_value(std::move(r)); });
    return runtime.wait(answer.get_future());
  }

  // `origin`: the sending frame's Origin header; nullopt sends none.
  shell::IpcResponse send(const std::string& command, Json args, std::optional<std::string> origin = kOwnOrigin,
                          std::optional<std::string> key = std::nullopt) {
    shell::IpcRequest request = page_request(encoded_command(command), args.dump(), key.value_or(app->invoke_key()));
    if (origin) request.headers["origin"] = *origin;
    else request.headers.erase("origin");
    std::promise<shell::IpcResponse> answer;
    app->handle_ipc(std::move(request), [&](shell::IpcResponse r) { answer.set_value(std::move(r)); });
    return runtime.wait(answer.get_future());
  }
};

std::string body_text(const shell::IpcResponse& r) { return std::string(r.body.begin(), r.body.end()); }

TEST(RequestCheck, RefusalsComeInTheirOrder) {
  Harness h;
  struct Case {
    std::string command;
    Json args;
    std::optional<std::string> origin;
    std::string expected;  // the error text; empty = admitted and answered
  };
  const std::vector<Case> cases = {
      {"plugin:path|join", {{"paths", {"/photos", "a.jpg"}}}, kOwnOrigin, ""},
      {"plugin:fs|remove", {{"path", "/tmp/x"}}, kOwnOrigin, "Command plugin:fs|remove not allowed by ACL"},
      {"plugin:fs|mkdir", {{"path", "/tmp/x"}}, kOwnOrigin, "Command plugin:fs|mkdir not allowed by ACL"},
      {"plugin:fs|read_text_file",
       {{"path", "/tmp/x"}},
       kOwnOrigin,
       "Command plugin:fs|read_text_file not allowed by ACL"},
      {"plugin:fs|Read_dir", {{"path", "/tmp"}}, kOwnOrigin, "Command plugin:fs|Read_dir not allowed by ACL"},
      {"plugin:dialog|confirm", Json::object(), kOwnOrigin, "Command plugin:dialog|confirm not allowed by ACL"},
      // Admitted by the tables, but there is no tray service.
      {"plugin:tray|new", Json::object(), kOwnOrigin, "plugin tray not found"},
      // The permission check comes before the service lookup.
      {"plugin:nosuch|thing", Json::object(), kOwnOrigin, "Command plugin:nosuch|thing not allowed by ACL"},
      // No "plugin:" prefix: the program's own handler declines it.
      {"hello", Json::object(), kOwnOrigin, "Command hello not found"},
      // Any other origin is refused everything, commands without the prefix too.
      {"hello", Json::object(), "https://example.com", "Command hello not allowed by ACL"},
      {"plugin:path|join",
       {{"paths", {"/a", "b"}}},
       "https://example.com",
       "Command plugin:path|join not allowed by ACL"},
      {"plugin:path|join", {{"paths", {"/a", "b"}}}, "app://elsewhere", "Command plugin:path|join not allowed by ACL"},
      // Our host under another scheme is someone else's page: a local web
      // server, or a frame loaded from the request endpoint itself.
      {"plugin:path|join", {{"paths", {"/a", "b"}}}, "http://localhost", "Command plugin:path|join not allowed by ACL"},
      {"plugin:path|join",
       {{"paths", {"/a", "b"}}},
       "https://localhost",
       "Command plugin:path|join not allowed by ACL"},
      {"plugin:path|join", {{"paths", {"/a", "b"}}}, "ipc://localhost", "Command plugin:path|join not allowed by ACL"},
      {"hello", Json::object(), "http://localhost", "Command hello not allowed by ACL"},
      // A frame of another origin inside our page, or a request that names no
      // origin, is remote whatever the window shows.
      {"plugin:path|join", {{"paths", {"/a", "b"}}}, "null", "Command plugin:path|join not allowed by ACL"},
      {"plugin:fs|exists", {{"path", "/tmp"}}, std::nullopt, "Command plugin:fs|exists not allowed by ACL"},
      {"hello", Json::object(), "null", "Command hello not allowed by ACL"},
      // The store hands out handles; an unknown one is named.
      {"plugin:store|get", {{"rid", 999}, {"key", "settings"}}, kOwnOrigin, "The resource id 999 is invalid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " from " + c.origin.value_or("no origin"));
    auto r = h.send(c.command, c.args, c.origin);
    ASSERT_FALSE(r.dropped);
    if (c.expected.empty()) {
      EXPECT_EQ(r.headers["shell-status"], "ok") << body_text(r);
    } else {
      EXPECT_EQ(r.headers["shell-status"], "error");
      EXPECT_EQ(r.headers["content-type"], "text/plain");
      EXPECT_EQ(body_text(r), c.expected);
    }
  }
}

TEST(RequestCheck, AdmittedRequestsReachTheirService) {
  Harness h;
  auto joined = h.send("plugin:path|join", {{"paths", {"/photos", "a.jpg"}}});
  EXPECT_EQ(joined.headers["content-type"], "application/json");
  EXPECT_EQ(Json::parse(body_text(joined)), "/photos/a.jpg");

  auto args = h.send("plugin:fs|exists", Json::object());
  EXPECT_EQ(args.headers["shell-status"], "error");
  EXPECT_TRUE(body_text(args).starts_with("invalid args `path` for command `exists`: ")) << body_text(args);

  // The channel's own fetch passes untested, from any origin, and answers for
  // itself.
  for (const char* origin : {kOwnOrigin, "null"}) {
    auto fetch = h.send(std::string(shell::kChannelFetchCommand), Json::object(), origin);
    EXPECT_EQ(fetch.headers["shell-status"], "error");
    EXPECT_EQ(body_text(fetch), "missing channel id");
  }
}

// What the page learns of the program and its window comes from the real
// context, and the window answered for is the one the request came from.
TEST(RequestCheck, AppAndWindowAnswerWithTheProgramsOwnIdentity) {
  Harness h;
  struct Case {
    std::string command;
    Json answer;        // when admitted and answered
    std::string error;  // otherwise, the error text
  };
  const std::vector<Case> cases = {
      {"plugin:app|name", "Vandrel", ""},
      {"plugin:app|version", "0.1.0", ""},
      {"plugin:app|identifier", "dev.tolvane.vandrel", ""},
      {"plugin:window|title", "Vandrel", ""},
      // Granted, but they need the live platform: not offered.
      {"plugin:app|bundle_type", nullptr, "Command bundle_type not found"},
      {"plugin:window|scale_factor", nullptr, "Command scale_factor not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto r = h.send(c.command, Json::object());
    if (c.error.empty()) {
      ASSERT_EQ(r.headers["shell-status"], "ok") << body_text(r);
      EXPECT_EQ(Json::parse(body_text(r)), c.answer);
    } else {
      EXPECT_EQ(r.headers["shell-status"], "error");
      EXPECT_EQ(body_text(r), c.error);
    }
  }
}

TEST(RequestCheck, WrongInvokeKeyIsDroppedWithoutAnAnswer) {
  Harness h;
  testing::internal::CaptureStderr();
  auto r = h.send("plugin:path|join", {{"paths", {"/a", "b"}}}, kOwnOrigin, "not-the-key");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(r.dropped);
  EXPECT_EQ(r.headers.count("shell-status"), 0u);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(RequestCheck, APickedFolderThatIsNotUtf8IsAnErrorAnswer) {
  Harness h;
  h.dialogs.answer = "/media/stick/\xC3(old)";
  auto r = h.send("plugin:dialog|open", {{"options", {{"directory", true}}}});
  EXPECT_EQ(r.headers["shell-status"], "error");
  EXPECT_EQ(body_text(r), "path is not a valid UTF-8: /media/stick/\\xC3(old)");
}

// What no real service does any more, done on purpose: every way a command
// can go wrong still settles its request with an error answer.
struct Misbehaving final : shell::Service {
  std::string_view name() const override { return "fs"; }
  bool invoke(shell::ServiceHost& app, shell::Invocation invocation, shell::RequestSettler resolve) override {
    if (invocation.action == "exists") throw std::runtime_error("thrown on the main thread");
    if (invocation.action == "read_file") {
      shell::answer_on_worker(app.runtime(), std::move(resolve),
                              []() -> shell::InvokeResponse { throw std::runtime_error("thrown on a worker"); });
      return true;
    }
    resolve(shell::InvokeResponse::json(std::string("\xFF not UTF-8")));
    return true;
  }
};

TEST(RequestCheck, ACommandThatFailsBadlyStillGetsAnErrorAnswer) {
  Harness h(std::make_unique<Misbehaving>());
  auto thrown = h.send("plugin:fs|exists", {{"path", "/tmp"}});
  EXPECT_EQ(thrown.headers["shell-status"], "error");
  EXPECT_EQ(body_text(thrown), "command plugin:fs|exists failed: thrown on the main thread");
  auto on_worker = h.send("plugin:fs|read_file", {{"path", "/tmp"}});
  EXPECT_EQ(on_worker.headers["shell-status"], "error");
  EXPECT_EQ(body_text(on_worker), "the command failed: thrown on a worker");
  auto undumpable = h.send("plugin:fs|read_dir", {{"path", "/tmp"}});
  EXPECT_EQ(undumpable.headers["shell-status"], "error");
  EXPECT_TRUE(body_text(undumpable).starts_with("the answer could not be written: ")) << body_text(undumpable);
}

// Records where the body it gets lives, and answers bytes it made.
struct BodyWitness final : shell::Service {
  const void* received = nullptr;
  const void* answered = nullptr;
  std::string_view name() const override { return "fs"; }
  bool invoke(shell::ServiceHost&, shell::Invocation invocation, shell::RequestSettler resolve) override {
    received = invocation.raw() ? invocation.raw()->data() : nullptr;
    shell::Bytes answer(1 << 20, 7);
    answered = answer.data();
    resolve(shell::InvokeResponse::bytes(std::move(answer)));
    return true;
  }
};

TEST(RequestCheck, BodiesAreHandedOnNotCopied) {
  auto witness = std::make_unique<BodyWitness>();
  BodyWitness* seen = witness.get();
  Harness h(std::move(witness));
  shell::Bytes body(1 << 20, 1);
  const void* sent = body.data();
  auto r = h.send_raw("plugin%3Afs%7Cwrite_file", std::move(body));
  EXPECT_EQ(r.headers["shell-status"], "ok");
  EXPECT_EQ(seen->received, sent) << "the request body was copied on its way to the service";
  EXPECT_EQ(static_cast<const void*>(r.body.data()), seen->answered) << "the answer's bytes were copied";
}

TEST(InvokeKey, TwentyCharactersOfTheZ85AlphabetAndFreshEachTime) {
  const std::string alphabet = shell::kZ85Alphabet;
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto key = shell::Builder::with_defaults().invoke_key;
    ASSERT_EQ(key.size(), 20u);
    EXPECT_EQ(key.find_first_not_of(alphabet), std::string::npos) << key;
    seen.insert(key);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(Z85, EncodesThePublishedExampleAndRefusesPartialBlocks) {
  const std::vector<std::uint8_t> hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(shell::z85_encode(hello), "HelloWorld");
  const std::vector<std::uint8_t> three = {1, 2, 3};
  EXPECT_FALSE(shell::z85_encode(three));
}

struct Named final : shell::Service {
  std::string n;
  int tag;
  Named(std::string name, int t) : n(std::move(name)), tag(t) {}
  std::string_view name() const override { return n; }
  bool invoke(shell::ServiceHost&, shell::Invocation, shell::RequestSettler) override { return false; }
};

TEST(ServiceList, ReRegisteringANameKeepsOneEntryAtTheEnd) {
  shell::ServiceList list;
  list.add(std::make_unique<Named>("dialog", 1));
  list.add(std::make_unique<Named>("fs", 2));
  list.add(std::make_unique<Named>("store", 3));
  EXPECT_EQ(list.names(), (std::vector<std::string>{"dialog", "fs", "store"}));
  list.add(std::make_unique<Named>("dialog", 4));
  EXPECT_EQ(list.names(), (std::vector<std::string>{"fs", "store", "dialog"}));
  EXPECT_EQ(static_cast<Named*>(list.find("dialog"))->tag, 4);
}

}  // namespace
