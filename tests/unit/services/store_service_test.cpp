/*
 * Exercises the store service through TestApp: it loads a JSON file under the app data folder into
 * a store handle, reads and changes keys in memory, and writes them back on save, after an
 * auto-save delay or on exit. The fixture owns one TestApp and one service, and its helpers run an
 * action, load a store and get a key. Saved files are indented by two spaces with sorted keys and
 * no trailing newline, as kSettingsFile spells out. Later tests cover files that cannot be read:
 * the load reports them and the original is kept under another name once a save replaces it.
 */
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "shell/services/services.h"
#include "shell/services/store.h"
#include "test_app.h"

namespace {

using namespace shell;
using namespace shell::testing;
namespace fs = std::filesystem;

// The settings record used as a value throughout. Its keys are listed in a different order from
// kSettingsFile, which shows that a save sorts them.
const Json kSettings = Json::parse(R"({"destinationDir": null, "renameRule": "last-word",
  "outputWidth": 600, "outputHeight": 800, "jpegQuality": 92})");

// The exact bytes a save writes for kSettings under the key "settings". Nested keys are sorted
// too, and null is written as null.
const char* const kSettingsFile =
    "{\n"
    "  \"settings\": {\n"
    "    \"destinationDir\": null,\n"
    "    \"jpegQuality\": 92,\n"
    "    \"outputHeight\": 800,\n"
    "    \"outputWidth\": 600,\n"
    "    \"renameRule\": \"last-word\"\n"
    "  }\n"
    "}";

class StoreService : public ::testing::Test {
 protected:
  TestApp app;
  std::unique_ptr<Service> service = services::make_store_service();

  // Relative store paths resolve under app_data(), so this is where "settings.json" lands and what
  // the change events report.
  std::string settings_path() { return app.app_data() + "/settings.json"; }

  // Fails the test when the service does not take the action, and then answers an error response
  // so the test can carry on to its other checks.
  InvokeResponse run(const std::string& action, Json args) {
    auto answer = call(*service, app, json_call("store", action, std::move(args)));
    EXPECT_TRUE(answer) << action;
    return answer ? *answer : InvokeResponse::error("<not found>");
  }

  // autoSave is false by default, so the file changes only on an explicit save or on on_exit. The
  // helper answers 0 when the load does not return an unsigned id, after failing the expectation.
  ResourceId load(const std::string& path = "settings.json", Json options = {{"autoSave", false}}) {
    Json rid = json_of(run("load", {{"path", path}, {"options", options}}));
    EXPECT_TRUE(rid.is_number_unsigned()) << rid.dump();
    return rid.is_number_unsigned() ? rid.get<ResourceId>() : 0;
  }

  // get answers a pair [value, exists], e.g. [null, false] for a key that was never set.
  Json get(ResourceId rid, const std::string& key = "settings") {
    return json_of(run("get", {{"rid", rid}, {"key", key}}));
  }
};

TEST_F(StoreService, AFreshStoreHasNoSettings) {
  ResourceId rid = load();
  EXPECT_EQ(get(rid), Json::array({nullptr, false}));
  // A load of a missing file creates nothing on disk.
  EXPECT_FALSE(fs::exists(settings_path())) << "loading writes nothing";
}

TEST_F(StoreService, SaveWritesTheFileFormByteForByte) {
  ResourceId rid = load();
  EXPECT_EQ(json_of(run("set", {{"rid", rid}, {"key", "settings"}, {"value", kSettings}})), nullptr);
  // After set, exists turns true while the file stays absent until the save below.
  EXPECT_EQ(get(rid), Json::array({kSettings, true}));
  EXPECT_FALSE(fs::exists(settings_path())) << "set changes memory only";

  EXPECT_EQ(json_of(run("save", {{"rid", rid}})), nullptr);  // creates the app data folders
  EXPECT_EQ(read_text(settings_path()), kSettingsFile);
}

TEST_F(StoreService, NumbersAndStringsKeepTheirShortestForms) {
  ResourceId rid = load();
  // 600.0 and 1e2 are saved as 600 and 100, 150.5 stays as it is, and the backslash and quotes in
  // "dir" are escaped again in the output.
  Json value = Json::parse(R"({"w": 600.0, "h": 150.5, "dir": "C:\\Photos \"x\"", "q": 1e2})");
  EXPECT_EQ(json_of(run("set", {{"rid", rid}, {"key", "k"}, {"value", value}})), nullptr);
  EXPECT_EQ(json_of(run("save", {{"rid", rid}})), nullptr);
  EXPECT_EQ(read_text(settings_path()),
            "{\n  \"k\": {\n    \"dir\": \"C:\\\\Photos \\\"x\\\"\",\n    \"h\": 150.5,\n"
            "    \"q\": 100,\n    \"w\": 600\n  }\n}");
}

TEST_F(StoreService, UnusableFilesGiveAnEmptyStore) {
  fs::create_directories(app.app_data());
  // Broken JSON, a top-level array, a bare string and an empty file each load as a store with no
  // keys instead of failing the load.
  const char* contents[] = {"{not json", "[1, 2]", "\"text\"", ""};
  int n = 0;
  for (const char* content : contents) {
    std::string name = "broken" + std::to_string(n++) + ".json";
    write_text(app.app_data() + "/" + name, content);
    ResourceId rid = load(name);
    EXPECT_EQ(json_of(run("length", {{"rid", rid}})), 0) << content;
  }
  // Keys besides "settings", like "other", load alongside it, and each reads back with exists
  // true.
  write_text(settings_path(), R"({"settings": {"jpegQuality": 80}, "other": [1]})");
  ResourceId rid = load();
  EXPECT_EQ(get(rid), Json::parse(R"([{"jpegQuality": 80}, true])"));
  EXPECT_EQ(get(rid, "other"), Json::parse("[[1], true]"));
}

// Loading the same file again, by relative or absolute path, returns the same handle. get_store
// answers null for a path never loaded rather than loading it.
TEST_F(StoreService, OneStorePerResolvedPath) {
  ResourceId first = load();
  EXPECT_EQ(load(), first);
  EXPECT_EQ(load(settings_path()), first) << "the absolute form names the same file";
  EXPECT_NE(load("other.json"), first);
  EXPECT_EQ(json_of(run("get_store", {{"path", "settings.json"}})), first);
  EXPECT_EQ(json_of(run("get_store", {{"path", "never.json"}})), nullptr);
}

TEST_F(StoreService, SetAnnouncesTheChange) {
  ResourceId rid = load();
  run("set", {{"rid", rid}, {"key", "settings"}, {"value", kSettings}});
  run("delete", {{"rid", rid}, {"key", "settings"}});
  auto events = app.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "store://change");
  EXPECT_EQ(events[0].payload, (Json{{"path", settings_path()},
                                     {"resourceId", rid},
                                     {"key", "settings"},
                                     {"value", kSettings},
                                     {"exists", true}}));
  EXPECT_EQ(events[1].payload["exists"], false);
  EXPECT_EQ(events[1].payload["value"], nullptr);
}

// on_exit saves every open store. A store with no file yet is written even though unchanged, its
// nested folder is created, and an empty store is written as "{}".
TEST_F(StoreService, ExitWritesEveryOpenStore) {
  ResourceId rid = load();
  run("set", {{"rid", rid}, {"key", "settings"}, {"value", kSettings}});
  load("nested/empty.json");
  service->on_exit(app);
  EXPECT_EQ(read_text(settings_path()), kSettingsFile);
  EXPECT_EQ(read_text(app.app_data() + "/nested/empty.json"), "{}");
}

TEST_F(StoreService, AFailedSaveRejectsAndKeepsTheOldFile) {
  fs::create_directories(app.app_data());
  write_text(settings_path(), "{\"settings\": 1}");
  ResourceId rid = load();
  ResourceId blocked = load("blocked/settings.json");
  // A plain file where the "blocked" folder should be makes the save fail with ENOTDIR, reported
  // together with the full path.
  write_text(app.app_data() + "/blocked", "a file where a folder should be");
  run("set", {{"rid", blocked}, {"key", "k"}, {"value", 1}});
  std::string text = error_of(run("save", {{"rid", blocked}}));
  EXPECT_EQ(text,
            "failed to save store at path: " + app.app_data() + "/blocked/settings.json with error: Not a directory");
  // on_exit meets the same failure without reporting it. The readable store still holds its value
  // in memory, as the get below shows.
  service->on_exit(app);  // the same failure, silent
  EXPECT_EQ(get(rid), Json::array({1, true}));
}

// Unknown handles give the invalid-id error. A missing or negative rid, or a missing value, is
// rejected during argument parsing with a message naming the argument and the command.
TEST_F(StoreService, RefusesUnknownHandlesAndBadArguments) {
  EXPECT_EQ(error_of(run("get", {{"rid", 999}, {"key", "settings"}})), "The resource id 999 is invalid.");
  EXPECT_EQ(error_of(run("save", {{"rid", 999}})), "The resource id 999 is invalid.");
  EXPECT_EQ(error_of(run("get", {{"key", "settings"}})),
            "invalid args `rid` for command `get`: command get missing required key rid");
  EXPECT_EQ(error_of(run("get", {{"rid", -1}, {"key", "settings"}})),
            "invalid args `rid` for command `get`: invalid type: integer `-1`, expected u32");
  ResourceId rid = load();
  EXPECT_EQ(error_of(run("set", {{"rid", rid}, {"key", "k"}})),
            "invalid args `value` for command `set`: command set missing required key value");
  // autoSave takes a boolean or a count of milliseconds, so a string is refused and the error
  // names the option.
  EXPECT_EQ(error_of(run("load", {{"path", "x.json"}, {"options", {{"autoSave", "soon"}}}})),
            "invalid args `options` for command `load`: invalid type: string \"soon\" for autoSave, "
            "expected a boolean or a number of milliseconds");
}

// Defaults given at load seed the store. reset goes back to the defaults alone, and clear empties
// everything, so deleting "a" afterwards answers false. reload reads the file again and replaces
// what is in memory, defaults included.
TEST_F(StoreService, TheOtherQueries) {
  ResourceId rid = load("q.json", {{"autoSave", false}, {"defaults", {{"a", 1}}}});
  run("set", {{"rid", rid}, {"key", "b"}, {"value", "two"}});
  EXPECT_EQ(json_of(run("has", {{"rid", rid}, {"key", "a"}})), true);
  EXPECT_EQ(json_of(run("keys", {{"rid", rid}})), Json::parse(R"(["a", "b"])"));
  EXPECT_EQ(json_of(run("values", {{"rid", rid}})), Json::parse(R"([1, "two"])"));
  EXPECT_EQ(json_of(run("entries", {{"rid", rid}})), Json::parse(R"([["a", 1], ["b", "two"]])"));
  EXPECT_EQ(json_of(run("reset", {{"rid", rid}})), nullptr);
  EXPECT_EQ(json_of(run("keys", {{"rid", rid}})), Json::parse(R"(["a"])"));
  EXPECT_EQ(json_of(run("clear", {{"rid", rid}})), nullptr);
  EXPECT_EQ(json_of(run("length", {{"rid", rid}})), 0);
  EXPECT_EQ(json_of(run("delete", {{"rid", rid}, {"key", "a"}})), false);

  fs::create_directories(app.app_data());
  write_text(app.app_data() + "/q.json", R"({"c": true})");
  EXPECT_EQ(json_of(run("reload", {{"rid", rid}})), nullptr);
  EXPECT_EQ(json_of(run("keys", {{"rid", rid}})), Json::parse(R"(["c"])"));
}

TEST_F(StoreService, AutoSaveWritesAfterAChange) {
  // An autoSave of one millisecond makes the set schedule a write. The loop below polls up to 1000
  // times at 10 ms, about ten seconds in all.
  ResourceId rid = load("auto.json", {{"autoSave", 1}});
  run("set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
  const std::string path = app.app_data() + "/auto.json";
  // Waits for the writer thread; only the content is checked.
  for (int i = 0; i < 1000 && read_text(path) != "{\n  \"k\": 1\n}"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_text(path), "{\n  \"k\": 1\n}");
}

}  // namespace

namespace {

// Sorted so that expected lists compare without depending on the order of the directory listing.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(StoreService, AFileThatCouldNotBeReadIsKeptBeforeItIsReplaced) {
  // A byte-order mark is no reason to lose the settings: that file is read.
  fs::create_directories(app.app_data());
  // A UTF-8 byte-order mark ahead of the JSON is passed over, and the settings read normally.
  write_text(settings_path(), "\xEF\xBB\xBF{\"settings\": {\"jpegQuality\": 80}}");
  EXPECT_EQ(get(load()), Json::parse(R"([{"jpegQuality": 80}, true])"));

  // Valid JSON, but far more than a settings record: refused unread.
  const std::string padding(services::kMaxStoreFileBytes, ' ');
  // Each case pairs a file's text with the reason the load must report. The padding of
  // kMaxStoreFileBytes spaces keeps the JSON valid but pushes the file over the size limit.
  const struct {
    std::string text;
    std::string reason;
  } kUnreadable[] = {
      {"{\"settings\": {\"jpegQuality\": 80},}", "the file is not valid JSON"},  // a trailing comma typed by hand
      {"{\"settings\": {\"jpegQuality\": 80}", "the file is not valid JSON"},    // cut short
      {"[\"not\", \"an object\"]", "the file does not hold a JSON object"},
      // Nested deeper than anything walks safely: once read, it ended every start.
      {"{\"settings\": " + std::string(200000, '[') + std::string(200000, ']') + "}",
       "the file's JSON is nested deeper than 512 levels"},
      {"{\"settings\": {\"jpegQuality\": 80}" + padding + "}", "the file is larger than 4 MiB"},
  };
  // For each unreadable file, a fresh TestApp and service play a new run of the program. The load
  // reports the reason and a keptAs path and gives an empty store, the exit leaves the file alone,
  // and the saves leave the new file beside the original kept under keptAs.
  for (const auto& [text, reason] : kUnreadable) {
    SCOPED_TRACE(text.substr(0, 40));
    // The app data folder is emptied on each round so that the two-entry count below sees only
    // this case's files.
    fs::remove_all(app.app_data());
    fs::create_directories(app.app_data());
    write_text(settings_path(), text);
    TestApp fresh;  // a new run of the program
    auto store = services::make_store_service();
    const std::string path = settings_path();
    // With reportUnreadable the load answers an object holding rid and unreadable rather than a
    // bare id.
    const Json load_call = {{"path", path}, {"options", {{"autoSave", false}, {"reportUnreadable", true}}}};
    auto loaded = json_of(*call(*store, fresh, json_call("store", "load", load_call)));
    const ResourceId rid = loaded["rid"].get<ResourceId>();
    EXPECT_EQ(loaded["unreadable"]["reason"], reason);
    const Json kept_as = loaded["unreadable"]["keptAs"];
    ASSERT_TRUE(kept_as.is_string()) << loaded.dump().substr(0, 200);
    EXPECT_EQ(json_of(*call(*store, fresh, json_call("store", "get", {{"rid", rid}, {"key", "settings"}}))),
              Json::array({nullptr, false}))
        << "an empty store";

    // The store is unchanged, so on_exit writes nothing and the unreadable file stays byte for
    // byte.
    store->on_exit(fresh);  // unchanged: the user's file stays as it is
    EXPECT_TRUE(read_text(path) == text);

    // Two saves follow while stderr is captured. Exactly one line must name the kept copy, so the
    // notice is given once and not once per save.
    call(*store, fresh, json_call("store", "set", {{"rid", rid}, {"key", "settings"}, {"value", kSettings}}));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(json_of(*call(*store, fresh, json_call("store", "save", {{"rid", rid}}))), nullptr);
    EXPECT_EQ(json_of(*call(*store, fresh, json_call("store", "save", {{"rid", rid}}))), nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_text(path), kSettingsFile);
    auto names = names_in(app.app_data());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "settings.json");
    EXPECT_EQ(app.app_data() + "/" + names[1], kept_as.get<std::string>()) << "kept under the name the load said";
    ASSERT_TRUE(names[1].starts_with("settings.json.unreadable-")) << names[1];
    EXPECT_TRUE(read_text(app.app_data() + "/" + names[1]) == text) << "kept byte for byte";
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(app.app_data() + "/" + names[1]), std::string::npos) << said;
    // After a save the file is no longer unreadable: loading again returns the same handle with
    // unreadable null.
    EXPECT_EQ(json_of(*call(*store, fresh, json_call("store", "load", load_call))),
              (Json{{"rid", rid}, {"unreadable", nullptr}}))
        << "once saved, the file is the store's own";
  }
}

// A missing file and a readable file both give unreadable null. Without the option the answer is
// the bare id of the same store, and reportUnreadable must be a boolean.
TEST_F(StoreService, TheLoadSaysNothingOfAFileThatIsMissingOrRead) {
  const Json report = {{"autoSave", false}, {"reportUnreadable", true}};
  ResourceId missing = load("missing.json");
  EXPECT_EQ(json_of(run("load", {{"path", "missing.json"}, {"options", report}})),
            (Json{{"rid", missing}, {"unreadable", nullptr}}));
  fs::create_directories(app.app_data());
  write_text(settings_path(), R"({"settings": {"jpegQuality": 80}})");
  Json read = json_of(run("load", {{"path", "settings.json"}, {"options", report}}));
  EXPECT_EQ(read["unreadable"], nullptr);
  EXPECT_EQ(load(), read["rid"]) << "without the option the answer is the bare id";
  EXPECT_EQ(error_of(run("load", {{"path", "x.json"}, {"options", {{"reportUnreadable", 1}}}})),
            "invalid args `options` for command `load`: invalid type: integer `1` for reportUnreadable, "
            "expected a boolean");
}

// Two TestApps load the same file. The other one changes it and writes it on exit, then this one
// exits unchanged and must not overwrite the file with its stale copy.
TEST_F(StoreService, TheExitWritesOnlyStoresThatChanged) {
  fs::create_directories(app.app_data());
  write_text(settings_path(), R"({"settings": {"jpegQuality": 80}})");
  // Two instances share the file; the second saves, the first exits later.
  TestApp other;
  auto other_service = services::make_store_service();
  ResourceId mine = load(settings_path());
  auto theirs =
      json_of(*call(*other_service, other,
                    json_call("store", "load", {{"path", settings_path()}, {"options", {{"autoSave", false}}}})));
  call(*other_service, other, json_call("store", "set", {{"rid", theirs}, {"key", "settings"}, {"value", kSettings}}));
  other_service->on_exit(other);
  EXPECT_EQ(read_text(settings_path()), kSettingsFile);
  service->on_exit(app);
  EXPECT_EQ(read_text(settings_path()), kSettingsFile) << "an unchanged store wrote its old copy";

  // Saved and unchanged since: nothing more to write either.
  run("set", {{"rid", mine}, {"key", "settings"}, {"value", 1}});
  // After the explicit save nothing is pending, so the outside edit "{\"later\": true}" survives
  // on_exit.
  run("save", {{"rid", mine}});
  write_text(settings_path(), "{\"later\": true}");
  service->on_exit(app);
  EXPECT_EQ(read_text(settings_path()), "{\"later\": true}");
}

// Each delay is large enough that adding it to the current time could overflow. After 200 ms no
// file may exist, because a set must keep waiting instead of saving at once.
TEST_F(StoreService, AHugeAutoSaveDelayWaitsInsteadOfOverflowing) {
  for (const char* delay : {"18446744073709551615", "9223372036854775807", "9223372036854776"}) {
    SCOPED_TRACE(delay);
    const std::string name = std::string("huge-") + delay + ".json";
    ResourceId rid = load(name, Json::parse(std::string(R"({"autoSave": )") + delay + "}"));
    run("set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
    // An overflowed delay would lie in the past and save at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(app.app_data() + "/" + name));
  }
  // on_exit writes what the auto-save is still holding back, and one of the files is checked for
  // its content.
  service->on_exit(app);
  EXPECT_EQ(read_text(app.app_data() + "/huge-9223372036854775807.json"), "{\n  \"k\": 1\n}");
}

}  // namespace
