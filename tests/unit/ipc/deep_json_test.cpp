// JSON nested without bound, from the page and from the settings file,
// through the real application: refused where it comes in, so that nothing
// later (copies, the store's file form, events) recurses over it.
#include <gtest/gtest.h>

#include <future>

#include "../services/test_app.h"
#include "context/application_context.h"
#include "entry/program_services.h"
#include "page_request.h"
#include "shell/app/app_core.h"
#include "shell/ipc/wire.h"

namespace {

using shell::Json;
using namespace shell::testing;

// A list `levels` deep with `inner` at the bottom.
std::string nested(std::size_t levels, std::string_view inner = "1") {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

// One run of the program over a home under `root`.
struct ProgramRun {
  TestRuntime runtime;
  ScriptedDialogs dialogs;
  std::unique_ptr<shell::AppCore> app;

  explicit ProgramRun(const TempFolder& root) {
    auto builder = shell::Builder::with_defaults();
    vandrel::register_program_services(builder);
    auto built = shell::AppCore::build(vandrel::build_application_context({}), std::move(builder), runtime, dialogs,
                                       std::make_unique<TestBaseDirs>(root.path(), "dev.tolvane.vandrel"), nullptr);
    EXPECT_TRUE(built);
    if (built) app = std::move(*built);
  }

  // The answer's status ("ok" or "error") and body.
  std::pair<std::string, std::string> send(const std::string& command, const std::string& json) {
    shell::IpcRequest request = page_request(command, json, app->invoke_key());
    std::promise<shell::IpcResponse> answer;
    app->handle_ipc(std::move(request), [&](shell::IpcResponse r) { answer.set_value(std::move(r)); });
    auto r = runtime.wait(answer.get_future());
    return {r.headers["shell-status"], std::string(r.body.begin(), r.body.end())};
  }

  std::string load_settings_store() {
    auto [status, rid] = send("plugin%3Astore%7Cload", R"({"path":"settings.json","options":{"autoSave":false}})");
    EXPECT_EQ(status, "ok") << rid;
    return rid;
  }
};

TEST(DeepJson, RequestArgumentsNestedTooDeepAreRefusedAsInvalidArgs) {
  TempFolder root;
  ProgramRun run(root);
  const std::string rid = run.load_settings_store();
  const std::string deep = nested(200000);
  const std::string reason = ": nested deeper than 512 levels";
  struct Case {
    std::string command, body, error;
  };
  const std::vector<Case> cases = {
      {"plugin%3Astore%7Cset", R"({"rid":)" + rid + R"(,"key":"settings","value":)" + deep + "}",
       "invalid args `value` for command `set`" + reason},
      {"plugin%3Aevent%7Cemit", R"({"event":"x","payload":{"a":)" + deep + "}}",
       "invalid args `payload` for command `emit`" + reason},
      {"plugin%3Afs%7Cread_dir", R"({"path":"/","options":)" + deep + "}",
       "invalid args `options` for command `read_dir`" + reason},
      // Brackets inside strings are no nesting; the member named is the one that nests.
      {"plugin%3Astore%7Cset", R"({"rid":)" + rid + R"(,"k\"[{ey":"[[[[","value":)" + deep + "}",
       "invalid args `value` for command `set`" + reason},
      {"plugin%3Astore%7Cset", deep, "invalid JSON body" + reason},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run.send(c.command, c.body), (std::pair<std::string, std::string>{"error", c.error}));
  }
  // Nothing reached the store, and the program still answers.
  EXPECT_EQ(run.send("plugin%3Astore%7Csave", R"({"rid":)" + rid + "}").first, "ok");
  EXPECT_EQ(read_text(root / ".local/share/dev.tolvane.vandrel/settings.json"), "{}");
}

TEST(DeepJson, TheLimitIsOnOpenLevelsNotOnBrackets) {
  TempFolder root;
  ProgramRun run(root);
  const std::string rid = run.load_settings_store();
  std::string flat = "[";
  for (int i = 0; i < 600; ++i) flat += i ? ",[]" : "[]";
  flat += "]";
  const std::string set = R"({"rid":)" + rid + R"(,"key":"settings","value":)";
  const std::pair<std::string, std::string> taken{"ok", "null"};
  const std::pair<std::string, std::string> refused{
      "error", "invalid args `value` for command `set`: nested deeper than 512 levels"};
  struct Case {
    const char* what;
    std::string value;
    std::pair<std::string, std::string> answer;
  };
  // The argument record is the first level.
  const std::vector<Case> cases = {
      {"600 empty lists side by side: two levels", flat, taken},
      {"siblings each as deep as allowed", "[" + nested(510) + "," + nested(510) + "]", taken},
      {"512 levels in all", nested(511), taken},
      {"513 levels in all", nested(512), refused},
      {"513 levels after a closed deep sibling", "[" + nested(510) + "," + nested(511) + "]", refused},
  };
  for (const auto& c : cases) EXPECT_EQ(run.send("plugin%3Astore%7Cset", set + c.value + "}"), c.answer) << c.what;
}

TEST(DeepJson, TheDeepestValueTheStoreTakesIsSavedAndReadBackNextRun) {
  TempFolder root;
  // The argument record is one level: the value may have the rest.
  const std::string deepest = nested(511);
  {
    ProgramRun run(root);
    const std::string rid = run.load_settings_store();
    EXPECT_EQ(run.send("plugin%3Astore%7Cset", R"({"rid":)" + rid + R"(,"key":"settings","value":)" + deepest + "}"),
              (std::pair<std::string, std::string>{"ok", "null"}));
    EXPECT_EQ(run.send("plugin%3Astore%7Csave", R"({"rid":)" + rid + "}").first, "ok");
  }
  ProgramRun next(root);
  const std::string rid = next.load_settings_store();
  auto [status, got] = next.send("plugin%3Astore%7Cget", R"({"rid":)" + rid + R"(,"key":"settings"})");
  EXPECT_EQ(status, "ok");
  EXPECT_EQ(got, "[" + deepest + ",true]");
}

}  // namespace
