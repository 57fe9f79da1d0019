/*
 * Calls the fs service directly through a TestApp, one invocation at a time, and checks read_dir,
 * read_file, exists and write_file against real files in a temporary folder. Each answer is
 * checked by its exact error text, JSON value or bytes, so wording changes show up here. Scope
 * denials go through app.fs_scope(), and permission cases run inside RUN_UNPRIVILEGED, because a
 * privileged process is not refused by file permissions. The last test uses the app's scope-test
 * hook to hold one read back and show that other requests are still answered.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "shell/services/services.h"
#include "test_app.h"
#include "unprivileged.h"

namespace {

using namespace shell;
using namespace shell::testing;
namespace fs = std::filesystem;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One read_dir entry, with its members in the order the service writes them.
Json entry(const std::string& name, bool dir, bool file, bool link) {
  return {{"name", name}, {"isDirectory", dir}, {"isFile", file}, {"isSymlink", link}};
}

class FsService : public ::testing::Test {
 protected:
  TestApp app;
  std::unique_ptr<Service> service = services::make_fs_service();
  TempFolder folder;

  // A command the service does not take fails the test but yields an error answer, so the checks
  // that follow fail on content instead of dereferencing nothing.
  InvokeResponse run(const std::string& action, Json args) {
    auto answer = call(*service, app, json_call("fs", action, std::move(args)));
    EXPECT_TRUE(answer) << action;
    return answer ? *answer : InvokeResponse::error("<not found>");
  }

  // The body travels raw, as the page sends file bytes; path and options come in headers. The
  // answer is dereferenced without a check, so this is only for write_file, which the service
  // takes.
  InvokeResponse write(Bytes body, Headers headers) {
    return *call(*service, app, raw_call("fs", "write_file", std::move(body), std::move(headers)));
  }

  InvokeResponse write_to(const std::string& path, std::string_view text) {
    return write(bytes_of(text), {{"path", path}});
  }
};

TEST_F(FsService, ReadDirListsEntriesWithoutFollowingLinks) {
  for (const char* name : {"a.JPG", "b.Jpeg", "c.png", "d.gif", "e.jpg.txt"}) write_text(folder / name, "x");
  fs::create_directory(folder / "f.jpg");
  fs::create_symlink(folder / "a.JPG", folder / "g.jpg");
  fs::create_symlink(folder / "missing.jpg", folder / "h.jpg");
  // A name that is not valid UTF-8 is absent from the expected list: the listing skips it rather
  // than failing.
  write_text(folder / "\xff\xfe.jpg", "not UTF-8");  // left out

  // Symlinks are reported as links only, both g.jpg, which points at a file, and the dangling
  // h.jpg. There is no filtering by extension: c.png, d.gif and e.jpg.txt are all listed.
  Json listed = json_of(run("read_dir", {{"path", folder.path()}}));
  ASSERT_TRUE(listed.is_array());
  std::vector<Json> got(listed.begin(), listed.end());
  std::vector<Json> expected = {
      entry("a.JPG", false, true, false), entry("b.Jpeg", false, true, false),    entry("c.png", false, true, false),
      entry("d.gif", false, true, false), entry("e.jpg.txt", false, true, false), entry("f.jpg", true, false, false),
      entry("g.jpg", false, false, true), entry("h.jpg", false, false, true),
  };
  auto by_name = [](const Json& a, const Json& b) { return a["name"] < b["name"]; };
  // The service gives no listing order, so both sides are compared sorted by name.
  std::sort(got.begin(), got.end(), by_name);
  EXPECT_EQ(Json(got), Json(expected));
}

TEST_F(FsService, ReadDirEntriesKeepTheirMemberOrderAndOnlyRegularFilesAreFiles) {
  write_text(folder / "a.jpg", "x");
  ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
  // The answer's JSON text is searched as written, so this also pins the member order name,
  // isDirectory, isFile, isSymlink.
  auto answer = run("read_dir", {{"path", folder.path()}});
  auto* text = std::get_if<JsonText>(&answer.body);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->text.find(R"({"name":"a.jpg","isDirectory":false,"isFile":true,"isSymlink":false})"),
            std::string::npos)
      << text->text;
  // A FIFO named like a photo would block whoever reads it.
  EXPECT_NE(text->text.find(R"({"name":"pipe.jpg","isDirectory":false,"isFile":false,"isSymlink":false})"),
            std::string::npos)
      << text->text;
}

TEST_F(FsService, ReadDirNamesComeBackAsTheyAreOnDisk) {
  // Quotes, backslashes, control bytes, DEL and multi-byte UTF-8 must all survive the JSON
  // encoding and decode back to the same bytes.
  const std::vector<std::string> names = {
      "quote \" in.jpg",           "back\\slash.jpg", "tab\tand\nnewline.jpg",
      "ctrl\x01\x1f.jpg",          "del\x7f.jpg",     "Gr\xc3\xbc\xc3\x9f \xe5\x90\x8d.jpg",
      "emoji \xf0\x9f\x98\x80.png"};
  for (const auto& name : names) write_text(folder / name, "x");
  std::vector<std::string> expected = names;
  Json listed = json_of(run("read_dir", {{"path", folder.path()}}));
  std::vector<std::string> got;
  for (const auto& item : listed) got.push_back(item["name"].get<std::string>());
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

TEST_F(FsService, ReadDirFailuresNameThePathAndTheSystemError) {
  std::string missing = folder / "gone";
  EXPECT_EQ(error_of(run("read_dir", {{"path", missing}})),
            "failed to read directory at path: " + missing + " with error: No such file or directory");
  fs::create_directory(folder / "secret");
  // Denied by the scope: the answer is "forbidden path" even though the folder exists and could be
  // read.
  app.fs_scope().deny(folder / "secret");
  EXPECT_EQ(error_of(run("read_dir", {{"path", folder / "secret"}})), "forbidden path: " + folder / "secret");
  EXPECT_EQ(error_of(run("read_dir", {{"path", 7}})),
            "invalid args `path` for command `read_dir`: invalid type: integer `7`, expected a string");

  fs::create_directory(folder / "locked");
  // With no permissions at all, only an unprivileged process is refused, which gives the
  // "Permission denied" text.
  fs::permissions(folder / "locked", fs::perms::none);
  RUN_UNPRIVILEGED({folder.path()}, {
    EXPECT_EQ(error_of(run("read_dir", {{"path", folder / "locked"}})),
              "failed to read directory at path: " + folder / "locked" + " with error: Permission denied");
  });
}

TEST_F(FsService, ReadFileAnswersRawBytes) {
  // The length argument keeps the NUL byte, so all 8 bytes, NUL and 0xFF among them, must come
  // back unchanged.
  const std::string content("\x00\xff\xd8 jpeg", 8);
  write_text(folder / "a.jpg", content);
  auto answer = run("read_file", {{"path", folder / "a.jpg"}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(std::get<Bytes>(answer.body), bytes_of(content));

  EXPECT_EQ(error_of(run("read_file", {{"path", folder / "b.jpg"}})),
            "failed to open file at path: " + folder / "b.jpg" + " with error: No such file or directory");
  // Opening a folder succeeds; the failure comes at the read, hence the "read file as text"
  // wording and "Is a directory".
  EXPECT_EQ(error_of(run("read_file", {{"path", folder.path()}})),
            "failed to read file as text at path: " + folder.path() + " with error: Is a directory");
}

TEST_F(FsService, ReadFileBoundsAnswerTheFirstBytesOrRefuseALargeFileUnread) {
  write_text(folder / "a.jpg", "0123456789");
  struct Case {
    Json limit, max_size;
    std::string bytes;  // empty: refused
  };
  // limit cuts the answer to the first bytes (4 gives "0123", 64 gives all 10, 0 gives none), and
  // maxSize 10 equals the file's size, so it admits the file; every case must be an ok answer.
  for (const Case& c : std::vector<Case>{{4, nullptr, "0123"},
                                         {64, nullptr, "0123456789"},
                                         {0, nullptr, ""},
                                         {nullptr, 10, "0123456789"},
                                         {4, 10, "0123"},
                                         {nullptr, nullptr, "0123456789"}}) {
    // A null limit or maxSize counts as not given.
    Json args = {{"path", folder / "a.jpg"}, {"limit", c.limit}, {"maxSize", c.max_size}};
    auto answer = run("read_file", args);
    ASSERT_TRUE(answer.ok) << args.dump();
    EXPECT_EQ(std::get<Bytes>(answer.body), bytes_of(c.bytes)) << args.dump();
  }
  // Refused by its size alone, also when only its first bytes were asked for.
  for (Json limit : {Json(nullptr), Json(4)}) {
    // The file's 10 bytes exceed maxSize 9, so it is refused with EFBIG's text before any byte is
    // read, even when limit 4 asks for less than the bound.
    EXPECT_EQ(error_of(run("read_file", {{"path", folder / "a.jpg"}, {"maxSize", 9}, {"limit", limit}})),
              "failed to open file at path: " + folder / "a.jpg" + " with error: File too large");
  }
  EXPECT_EQ(error_of(run("read_file", {{"path", folder / "a.jpg"}, {"limit", -1}})),
            "invalid args `limit` for command `read_file`: invalid type: integer `-1`, expected u64");
  EXPECT_EQ(error_of(run("read_file", {{"path", folder / "a.jpg"}, {"maxSize", "9"}})),
            "invalid args `maxSize` for command `read_file`: invalid type: string \"9\", expected u64");
}

TEST_F(FsService, ExistsFollowsLinksAndTurnsEveryErrorIntoFalse) {
  write_text(folder / "a.jpg", "x");
  fs::create_symlink(folder / "a.jpg", folder / "link.jpg");
  fs::create_symlink(folder / "gone.jpg", folder / "dangling.jpg");
  // The baseDir 21 case below resolves in-home.txt against this folder, the $HOME the case's
  // comment names.
  fs::create_directories(app.root() / "home");
  write_text(app.root() / "home/in-home.txt", "x");
  struct Case {
    Json args;
    bool expected;
  };
  const Case cases[] = {
      {{{"path", folder / "a.jpg"}}, true},
      {{{"path", folder.path()}}, true},
      {{{"path", folder / "link.jpg"}}, true},
      {{{"path", folder / "dangling.jpg"}}, false},
      {{{"path", folder / "b.jpg"}}, false},
      {{{"path", folder / "no-folder/a.jpg"}}, false},
      {{{"path", folder / "a.jpg/inside"}}, false},
      {{{"path", "in-home.txt"}, {"options", {{"baseDir", 21}}}}, true},  // $HOME
  };
  for (const auto& c : cases) EXPECT_EQ(json_of(run("exists", c.args)), c.expected) << c.args.dump();

  fs::create_directory(folder / "locked");
  write_text(folder / "locked/a.jpg", "x");
  fs::permissions(folder / "locked", fs::perms::none);
  // An unreadable folder makes exists answer false, not an error.
  RUN_UNPRIVILEGED({folder.path()}, { EXPECT_EQ(json_of(run("exists", {{"path", folder / "locked/a.jpg"}})), false); });
}

TEST_F(FsService, APathWithANulNamesNoFile) {
  // The system would see the path only up to the NUL, here a file and a
  // folder that exist.
  write_text(folder / "a.jpg", "x");
  // The length arguments keep the NUL inside the strings. Cut at the NUL, the file path would name
  // a.jpg and the folder path would name the test folder, both existing, yet neither may be found.
  const std::string file = folder / "a.jpg" + std::string("\0.txt", 5);
  const std::string dir = folder.path() + std::string("\0/sub", 5);
  EXPECT_EQ(json_of(run("exists", {{"path", file}})), false);
  EXPECT_EQ(error_of(run("read_file", {{"path", file}})),
            "failed to open file at path: " + file + " with error: Invalid argument");
  EXPECT_EQ(error_of(run("read_dir", {{"path", dir}})),
            "failed to read directory at path: " + dir + " with error: Invalid argument");
}

TEST_F(FsService, ExistsChecksTheScopeFirst) {
  // The path does not exist either, so "forbidden path" instead of false shows the scope is tested
  // before the disk is looked at.
  app.fs_scope().deny(folder / "**");
  EXPECT_EQ(error_of(run("exists", {{"path", folder / "a.jpg"}})), "forbidden path: " + folder / "a.jpg");
}

TEST_F(FsService, WriteFileReplacesTheWholeFile) {
  std::string target = folder / "a.jpg";
  write_text(target, "an old and longer content");
  ::chmod(target.c_str(), 0640);
  EXPECT_EQ(json_of(write_to(target, "new")), nullptr);
  EXPECT_EQ(read_text(target), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The new content has replaced the old, yet the 0640 mode set above is still the file's.
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replacement keeps the permissions";
  // Nothing but the target is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST_F(FsService, AFileTheUserMayNotWriteIsNotReplaced) {
  std::string target = folder / "read-only.jpg";
  write_text(target, "kept");
  ::chmod(target.c_str(), 0444);
  // Only an unprivileged process is refused writing a 0444 file; the old content must survive the
  // refusal.
  RUN_UNPRIVILEGED({folder.path()}, {
    EXPECT_EQ(error_of(write_to(target, "new")),
              "failed to open file at path: " + target + " with error: Permission denied");
  });
  EXPECT_EQ(read_text(target), "kept");
}

TEST_F(FsService, WriteFileThroughALinkReplacesTheLinkedFile) {
  write_text(folder / "real.jpg", "old");
  fs::create_symlink(folder / "real.jpg", folder / "link.jpg");
  EXPECT_EQ(json_of(write_to(folder / "link.jpg", "new")), nullptr);
  // The link itself is left a link; only the file it points to gets the new content.
  EXPECT_TRUE(fs::is_symlink(folder / "link.jpg"));
  EXPECT_EQ(read_text(folder / "real.jpg"), "new");
}

TEST_F(FsService, WriteFileNeverCreatesFolders) {
  std::string target = folder / "missing/a.jpg";
  EXPECT_EQ(error_of(write_to(target, "x")),
            "failed to open file at path: " + target + " with error: No such file or directory");
  // The missing parent folder is not created as a side effect of the failed write.
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(FsService, AFailedWriteKeepsTheOldFile) {
  std::string target = folder / "a.jpg";
  write_text(target, "precious");
  // A real short write: the file size limit makes write() fail with EFBIG.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // SIGXFSZ is ignored so that passing the 4096-byte soft limit makes write() fail with EFBIG
  // instead of ending the process.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // A 64 KiB body is well past the 4096-byte limit. The limit and handler are put back right
  // after, before any assertion can end the test.
  auto answer = write(Bytes(64 * 1024, 0xAB), {{"path", target}});
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(error_of(answer), "failed to write bytes to file at path: " + target + " with error: File too large");
  // The old bytes survive, so the write does not go into the target file in place.
  EXPECT_EQ(read_text(target), "precious");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
      << "the partial new file is removed";
}

TEST_F(FsService, WriteFileReadsThePathHeaderPercentEncoded) {
  const std::string name = "Ärger (1)!.jpg";
  std::string encoded;
  // Every byte of the full path is escaped except letters, digits and -_.!~*'(). So slashes become
  // %2F, the space %20, and each of the two UTF-8 bytes of Ä its own %XX.
  for (unsigned char c : folder / name) {
    bool plain = std::isalnum(c) || std::string_view("-_.!~*'()").find(c) != std::string_view::npos;
    char escape[4];
    std::snprintf(escape, sizeof escape, "%%%02X", c);
    encoded += plain ? std::string(1, static_cast<char>(c)) : std::string(escape);
  }
  EXPECT_EQ(json_of(write_to(encoded, "x")), nullptr);
  EXPECT_EQ(read_text(folder / name), "x");

  // %FF decodes to a byte that is not UTF-8, and %00 to a NUL; both are refused with the same
  // text.
  EXPECT_EQ(error_of(write_to(folder / "%FF.jpg", "x")), "path is not a valid UTF-8");
  EXPECT_EQ(error_of(write_to(folder / "a%00b.jpg", "x")), "path is not a valid UTF-8");
  EXPECT_EQ(error_of(write(bytes_of("x"), {})), "missing file path");
}

TEST_F(FsService, WriteFileBodiesAndOptions) {
  std::string target = folder / "a.bin";
  // A JSON list of byte values is a body too; anything else is not.
  Invocation list = json_call("fs", "write_file", Json::array({1, 2, 255}));
  list.headers = {{"path", target}};
  EXPECT_EQ(json_of(*call(*service, app, list)), nullptr);
  EXPECT_EQ(read_text(target), "\x01\x02\xff");
  Invocation object = json_call("fs", "write_file", {{"data", "x"}});
  object.headers = {{"path", target}};
  EXPECT_EQ(error_of(*call(*service, app, object)), "unexpected invoke body");

  write_text(target, "ab");
  EXPECT_EQ(json_of(write(bytes_of("cd"), {{"path", target}, {"options", R"({"append":true})"}})), nullptr);
  EXPECT_EQ(read_text(target), "abcd");
  // Options that are not write options give the defaults.
  EXPECT_EQ(json_of(write(bytes_of("x"), {{"path", target}, {"options", "not json"}})), nullptr);
  EXPECT_EQ(read_text(target), "x");
  EXPECT_EQ(json_of(write(bytes_of("y"), {{"path", target}, {"options", R"({"append":"yes"})"}})), nullptr);
  EXPECT_EQ(read_text(target), "y");
  // 200000 nested brackets must still give the defaults, with no failure on the depth.
  const std::string deep = R"({"baseDir":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
  EXPECT_EQ(json_of(write(bytes_of("w"), {{"path", target}, {"options", deep}})), nullptr);
  EXPECT_EQ(read_text(target), "w");
  EXPECT_EQ(error_of(write(bytes_of("z"), {{"path", target}, {"options", R"({"createNew":true})"}})),
            "failed to open file at path: " + target + " with error: File exists");
  EXPECT_EQ(error_of(write(bytes_of("z"), {{"path", folder / "new"}, {"options", R"({"create":false})"}})),
            "failed to open file at path: " + folder / "new" + " with error: No such file or directory");

  // A scope pattern covering the folder's entries refuses the write, and the file keeps its last
  // content, "w".
  app.fs_scope().deny(folder / "*");
  EXPECT_EQ(error_of(write_to(target, "x")), "forbidden path: " + target);
  EXPECT_EQ(read_text(target), "w");
}

TEST_F(FsService, UnknownCommandsAreNotTaken) {
  // An action the service does not know yields no answer at all, not an error answer.
  EXPECT_FALSE(call(*service, app, json_call("fs", "remove", {{"path", folder.path()}})));
}

}  // namespace

namespace {

TEST_F(FsService, FileSystemWorkStaysOffTheMainThread) {
  write_text(folder / "a.jpg", "x");
  json_of(run("read_dir", {{"path", folder.path()}}));
  json_of(run("exists", {{"path", folder / "a.jpg"}}));
  EXPECT_TRUE(run("read_file", {{"path", folder / "a.jpg"}}).ok);
  json_of(write_to(folder / "b.jpg", "y"));
  // The four actions above ran their scope tests on workers, since the count on the main thread
  // stays at zero.
  EXPECT_EQ(app.scope_tests_on_main_thread(), 0) << "the scope test looks at the disk: a worker's job";

  // A read held up (a path on a slow mount) leaves the main thread free to
  // take and answer other requests.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The scope-test hook blocks only for slow.jpg, holding that read on its worker until release is
  // set.
  app.on_scope_test = [&](const std::string& path) {
    if (path == folder / "slow.jpg") released.wait();
  };
  write_text(folder / "slow.jpg", "slow");
  std::promise<InvokeResponse> held;
  // invoke returns true right away, and the answer arrives later through the settler.
  ASSERT_TRUE(service->invoke(app, json_call("fs", "read_file", {{"path", folder / "slow.jpg"}}),
                              [&](InvokeResponse r) { held.set_value(std::move(r)); }));
  // While slow.jpg is held, an exists request is still answered.
  EXPECT_EQ(json_of(run("exists", {{"path", folder / "a.jpg"}})), true);
  auto pending = held.get_future();
  // The held read is still unanswered at this point; once released, it answers the file's bytes.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  release.set_value();
  InvokeResponse answer = pending.get();
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(std::get<Bytes>(answer.body), bytes_of("slow"));
}

}  // namespace
