// Paths that are hard on the native side (names that are not UTF-8, names at
// the length limit, ".." below a missing folder, links to nowhere, folders
// the user cannot search), through the real services and the real scope.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "shell/services/services.h"
#include "test_app.h"
#include "unprivileged.h"

namespace {

using namespace shell;
using namespace shell::testing;
namespace fs = std::filesystem;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string answer_text(const InvokeResponse& r) {
  if (!r.ok) return "error: " + std::get<std::string>(r.body);
  if (auto* json = std::get_if<Json>(&r.body)) return json->dump();
  if (auto* bytes = std::get_if<Bytes>(&r.body)) return "bytes: " + std::string(bytes->begin(), bytes->end());
  return std::get<JsonText>(r.body).text;
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class HostilePaths : public ::testing::Test {
 protected:
  TestApp app;
  std::unique_ptr<Service> fs_service = services::make_fs_service();
  TempFolder folder;

  InvokeResponse fs_call(const std::string& action, const std::string& path, std::string_view body = "",
                         const std::string& options = "") {
    if (action == "write_file") {
      Headers headers{{"path", path}};
      if (!options.empty()) headers["options"] = options;
      return *call(*fs_service, app, raw_call("fs", "write_file", bytes_of(body), std::move(headers)));
    }
    return *call(*fs_service, app, json_call("fs", action, {{"path", path}}));
  }

  // Writes 64 KiB to `target` in a child process that is killed part way
  // through: past the size limit the write raises SIGXFSZ, whose handler kills
  // the process outright. True when the child died so.
  bool write_killed_midway(const std::string& target, const std::string& options = "") {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      std::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
      struct rlimit limit {
        4096, 4096
      };
      ::setrlimit(RLIMIT_FSIZE, &limit);
      fs_call("write_file", target, std::string(64 * 1024, 'x'), options);
      ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  struct Case {
    std::string action;
    std::string path;
    std::string expected;  // answer_text of the answer
  };

  void expect_answers(const std::vector<Case>& cases) {
    for (const auto& c : cases)
      EXPECT_EQ(answer_text(fs_call(c.action, c.path, "new")), c.expected) << c.action << " " << c.path;
  }
};

TEST_F(HostilePaths, TheFileServiceGivesTheSystemsOwnAnswer) {
  const std::string longest = std::string(251, 'n') + ".jpg";  // 255 bytes, the longest name there is
  write_text(folder / "a.jpg", "a");
  fs::create_symlink(folder / "nowhere.jpg", folder / "dangling.jpg");
  const std::string up = folder / "missing/../a.jpg";  // the system fails on "missing"
  const std::string enoent = " with error: No such file or directory";
  const std::string too_long = folder / (longest + "x");
  expect_answers({
      {"write_file", folder / longest, "null"},
      // A name the system refuses fails where the file is opened.
      {"write_file", too_long, "error: failed to open file at path: " + too_long + " with error: File name too long"},
      {"write_file", "", "error: failed to open file at path: " + enoent},
      {"read_file", folder / longest, "bytes: new"},
      {"exists", folder / longest, "true"},
      {"exists", up, "false"},
      {"read_file", up, "error: failed to open file at path: " + up + enoent},
      {"read_dir", folder / "missing/..", "error: failed to read directory at path: " + folder / "missing/.." + enoent},
      {"write_file", up, "error: failed to open file at path: " + up + enoent},
      {"exists", folder / "dangling.jpg", "false"},
      {"read_file", folder / "dangling.jpg", "error: failed to open file at path: " + folder / "dangling.jpg" + enoent},
  });
  EXPECT_EQ(read_text(folder / "a.jpg"), "a");
  // Writing through the dangling link creates the file it names.
  EXPECT_EQ(answer_text(fs_call("write_file", folder / "dangling.jpg", "made")), "null");
  EXPECT_EQ(read_text(folder / "nowhere.jpg"), "made");
  EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string>{"a.jpg", "dangling.jpg", longest, "nowhere.jpg"}))
      << "no temporary file is left";
}

TEST_F(HostilePaths, TheScopeStillJudgesWhereAPathLeads) {
  // With a narrower scope, ".." below a missing folder and a dangling link are
  // matched where they would lead.
  fs::create_directory(folder / "allowed");
  app.request_scope.allow = {Json{{"path", folder / "allowed/**"}}};
  fs::create_symlink(folder / "outside.jpg", folder / "allowed/out.jpg");
  fs::create_symlink(folder / "allowed/in.jpg", folder / "allowed/in-link.jpg");
  const std::string climbs = folder / "allowed/missing/../../outside.jpg";
  expect_answers({
      {"write_file", climbs, "error: forbidden path: " + climbs},
      {"write_file", folder / "allowed/out.jpg", "error: forbidden path: " + folder / "allowed/out.jpg"},
      {"write_file", folder / "allowed/in-link.jpg", "null"},
      {"exists", folder / "allowed/missing/../in.jpg", "false"},
  });
  EXPECT_FALSE(fs::exists(folder / "outside.jpg"));
  EXPECT_EQ(read_text(folder / "allowed/in.jpg"), "new");
}

TEST_F(HostilePaths, AFolderTheUserCannotSearch) {
  fs::create_directory(folder / "locked");
  write_text(folder / "locked/a.jpg", "a");
  fs::permissions(folder / "locked", fs::perms::none);
  fs::create_directory(folder / "listable");  // may be listed, not searched
  write_text(folder / "listable/b.jpg", "b");
  fs::permissions(folder / "listable", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string denied = " with error: Permission denied";
  RUN_UNPRIVILEGED({folder.path()}, {
    expect_answers({
        {"exists", folder / "locked/a.jpg", "false"},
        {"exists", folder / "locked/gone/a.jpg", "false"},
        {"exists", folder / "listable/b.jpg", "false"},
        {"read_dir", folder / "locked", "error: failed to read directory at path: " + folder / "locked" + denied},
        {"read_file", folder / "locked/a.jpg",
         "error: failed to open file at path: " + folder / "locked/a.jpg" + denied},
        {"write_file", folder / "locked/a.jpg",
         "error: failed to open file at path: " + folder / "locked/a.jpg" + denied},
        {"write_file", folder / "listable/c.jpg",
         "error: failed to open file at path: " + folder / "listable/c.jpg" + denied},
    });
  });
}

TEST_F(HostilePaths, AKilledWriteLeavesNothingAfterTheNextWrite) {
  const std::string target = folder / "a.jpg";
  write_text(target, "old");
  ASSERT_TRUE(write_killed_midway(target)) << "the writer was not killed mid-write";
  EXPECT_EQ(read_text(target), "old");
  ASSERT_EQ(folder_entries(folder.path()).size(), 2u) << "the killed writer leaves its temporary file";

  EXPECT_EQ(answer_text(fs_call("write_file", target, "new")), "null");
  EXPECT_EQ(read_text(target), "new");
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"a.jpg"});
}

TEST_F(HostilePaths, ACreateNewWriteIsPublishedWholeOrNotAtAll) {
  const std::string target = folder / "a.jpg";
  const std::string create_new = R"({"createNew":true})";
  ASSERT_TRUE(write_killed_midway(target, create_new)) << "the writer was not killed mid-write";
  EXPECT_EQ(answer_text(fs_call("exists", target)), "false") << "a cut-off file under the output's name";
  ASSERT_EQ(folder_entries(folder.path()).size(), 1u) << "the killed writer leaves its temporary file";

  // The name is still free: the next one creates it and takes the leftover away.
  EXPECT_EQ(answer_text(fs_call("write_file", target, "whole", create_new)), "null");
  EXPECT_EQ(read_text(target), "whole");
  // Taken now: refused as an exclusive open is, and the file stays as it was.
  EXPECT_EQ(answer_text(fs_call("write_file", target, "other", create_new)),
            "error: failed to open file at path: " + target + " with error: File exists");
  EXPECT_EQ(read_text(target), "whole");
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"a.jpg"});
}

TEST_F(HostilePaths, AWriteThroughALinkToNothingIsPublishedWholeWhereItLeads) {
  // Links named like the output whose target is not there yet: the file is
  // made in the target's folder through a temporary file there, so a writer
  // killed part way leaves no cut-off file under the target's name.
  fs::create_directory(folder / "sub");
  struct LinkCase {
    std::string link, target;  // target: where the file ends up
    std::string link_text;     // what the link holds
    std::string second_link;   // a link the first one goes through, when not empty
  };
  const std::vector<LinkCase> cases = {
      {"same.jpg", "nowhere.jpg", "nowhere.jpg", ""},
      {"into-sub.jpg", "sub/inside.jpg", "sub/inside.jpg", ""},
      {"absolute.jpg", "sub/absolute-target.jpg", folder / "sub/absolute-target.jpg", ""},
      {"chain.jpg", "sub/end.jpg", "sub/middle.jpg", "sub/middle.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_symlink(c.link_text, folder / c.link);
    if (!c.second_link.empty()) fs::create_symlink("end.jpg", folder / c.second_link);
    ASSERT_TRUE(write_killed_midway(folder / c.link)) << "the writer was not killed mid-write";
    EXPECT_FALSE(fs::exists(folder / c.target)) << "a cut-off file under the target's name";

    EXPECT_EQ(answer_text(fs_call("write_file", folder / c.link, "whole")), "null");
    EXPECT_EQ(read_text(folder / c.target), "whole");
    EXPECT_TRUE(fs::is_symlink(folder / c.link));
  }
  EXPECT_EQ(folder_entries(folder.path()),
            (std::vector<std::string>{"absolute.jpg", "chain.jpg", "into-sub.jpg", "nowhere.jpg", "same.jpg", "sub"}))
      << "no temporary file is left";
  EXPECT_EQ(folder_entries(folder / "sub"),
            (std::vector<std::string>{"absolute-target.jpg", "end.jpg", "inside.jpg", "middle.jpg"}))
      << "no temporary file is left";
  fs::create_symlink("loop.jpg", folder / "loop.jpg");
  EXPECT_EQ(
      answer_text(fs_call("write_file", folder / "loop.jpg", "x")),
      "error: failed to open file at path: " + folder / "loop.jpg" + " with error: Too many levels of symbolic links");
}

// The temporary file of a whole-file write to `name`, as the service names it.
std::string temp_name_for(const std::string& name) {
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a, 64 bits
  for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3ull;
  char text[40];
  std::snprintf(text, sizeof text, ".vandrel-%016llx.tmp", static_cast<unsigned long long>(hash));
  return text;
}

TEST_F(HostilePaths, WhatHoldsTheTemporaryNameIsLeftAloneAndWritesGoAroundIt) {
  // Under the temporary name of 1.jpg: nothing a write of ours leaves there.
  // It neither makes 1.jpg look taken nor is it taken away.
  write_text(folder / "elsewhere.jpg", "theirs");
  const std::string temp = folder / temp_name_for("1.jpg");
  const std::string target = folder / "1.jpg";
  const std::string create_new = R"({"createNew":true})";
  struct HolderCase {
    std::string what;
    std::function<void()> make;
    std::function<bool()> still_there;
  };
  const std::vector<HolderCase> cases = {
      {"a folder", [&] { fs::create_directory(temp); }, [&] { return fs::is_directory(fs::symlink_status(temp)); }},
      {"a link to a file", [&] { fs::create_symlink("elsewhere.jpg", temp); },
       [&] { return fs::is_symlink(temp) && read_text(folder / "elsewhere.jpg") == "theirs"; }},
      {"a link to nothing", [&] { fs::create_symlink("nothing.jpg", temp); }, [&] { return fs::is_symlink(temp); }},
      {"a pipe", [&] { ::mkfifo(temp.c_str(), 0600); }, [&] { return fs::is_fifo(fs::symlink_status(temp)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    EXPECT_EQ(answer_text(fs_call("exists", target)), "false");
    EXPECT_EQ(answer_text(fs_call("write_file", target, "first", create_new)), "null");
    EXPECT_EQ(answer_text(fs_call("write_file", target, "second")), "null");
    EXPECT_EQ(read_text(target), "second");
    EXPECT_TRUE(c.still_there());
    EXPECT_EQ(folder_entries(folder.path()),
              (std::vector<std::string>{temp_name_for("1.jpg"), "1.jpg", "elsewhere.jpg"}))
        << "no temporary file is left";
    fs::remove(target);
    fs::remove(temp);
  }
}

TEST_F(HostilePaths, WhatIsNotARegularFileIsRefusedAtOnce) {
  // A pipe named like an output or a photo: opening it waits for a partner
  // that never comes; a device may never end.
  const std::string pipe = folder / "pipe.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string refused = " with error: Invalid argument";
  struct OpenCase {
    std::string action, path, options, expected;
  };
  const std::vector<OpenCase> cases = {
      {"write_file", pipe, "", "error: failed to open file at path: " + pipe + refused},
      {"write_file", pipe, R"({"append":true})", "error: failed to open file at path: " + pipe + refused},
      {"write_file", pipe, R"({"truncate":false})", "error: failed to open file at path: " + pipe + refused},
      {"write_file", pipe, R"({"createNew":true})",
       "error: failed to open file at path: " + pipe + " with error: File exists"},
      {"read_file", pipe, "", "error: failed to open file at path: " + pipe + refused},
      {"read_file", "/dev/zero", "", "error: failed to open file at path: /dev/zero" + refused},
      {"write_file", "/dev/null", "", "error: failed to open file at path: /dev/null" + refused},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answer_text(fs_call(c.action, c.path, "new", c.options)), c.expected) << c.action << " " << c.options;
  // Should an open have waited after all, give it its partner, so the test ends.
  ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));

  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"pipe.jpg"});
}

TEST_F(HostilePaths, AReadAnswersAtMostWhatARequestMayCarry) {
  // Sparse: a file just over 1 GiB that takes no room.
  const std::string large = folder / "large.jpg";
  {
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, (off_t{1} << 30) + 1), 0);
    ::close(fd);
  }
  // Judged before the answer is compared: a read let through holds a
  // gigabyte, which a failure message would print.
  const InvokeResponse whole = fs_call("read_file", large);
  ASSERT_FALSE(whole.ok) << "the whole file was read";
  EXPECT_EQ(answer_text(whole), "error: failed to open file at path: " + large + " with error: File too large");
  auto first = *call(*fs_service, app, json_call("fs", "read_file", {{"path", large}, {"limit", 4}}));
  EXPECT_EQ(answer_text(first), "bytes: " + std::string(4, '\0'));
}

TEST_F(HostilePaths, AnOutputWhosePathTheSystemTakesCanBeWritten) {
  // A destination folder so deep that the output's path just fits: the
  // temporary file's longer name would not.
  const std::string name = "a.jpg";
  const std::size_t folder_length = 4094 - 1 - name.size();
  std::string dir = folder.path();
  while (dir.size() < folder_length) {
    const std::size_t room = folder_length - dir.size() - 1;
    const std::size_t length = room <= 200 ? room : room - 200 >= 2 ? 200 : 100;
    dir += "/" + std::string(length, 'd');
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << std::strerror(errno);
  }
  const std::string target = dir + "/" + name, fresh = dir + "/b.jpg";
  ASSERT_EQ(target.size(), 4094u);
  expect_answers({
      {"write_file", target, "null"},
      {"write_file", target, "null"},
      {"read_file", target, "bytes: new"},
      {"exists", target, "true"},
  });
  EXPECT_EQ(answer_text(fs_call("write_file", fresh, "made", R"({"createNew":true})")), "null");
  EXPECT_EQ(read_text(fresh), "made");
  EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST_F(HostilePaths, WritesToOneTargetAtOnceTakeTurns) {
  const std::string target = folder / "a.jpg";
  const std::string first(256 * 1024, '1'), second(256 * 1024, '2');
  // Requests are taken on the main thread, as the page's are; each round's
  // eight writes then run on workers side by side.
  int failures = 0;
  for (int round = 0; round < 10; ++round) {
    std::vector<std::future<InvokeResponse>> writes;
    for (int i = 0; i < 8; ++i) {
      Headers headers{{"path", target}};
      writes.push_back(*start_call(*fs_service, app,
                                   raw_call("fs", "write_file", bytes_of(i % 2 ? first : second), std::move(headers))));
    }
    for (auto& write : writes)
      if (!app.test_runtime().wait(std::move(write)).ok) ++failures;
  }
  EXPECT_EQ(failures, 0);
  const std::string content = read_text(target);
  EXPECT_TRUE(content == first || content == second) << "a whole file from one writer";
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"a.jpg"});
}

TEST_F(HostilePaths, AFullDiskKeepsTheOldFileAndSaysSo) {
  const std::string disk = folder / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "no small disk to fill: mounting a 256 KiB tmpfs failed (" << std::strerror(errno)
                 << "); needs root with CAP_SYS_ADMIN";
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const std::string target = disk + "/a.jpg";
  write_text(target, "precious");
  InvokeResponse answer = fs_call("write_file", target, std::string(1024 * 1024, 'x'));
  EXPECT_EQ(answer_text(answer),
            "error: failed to write bytes to file at path: " + target + " with error: No space left on device");
  EXPECT_EQ(read_text(target), "precious");
  EXPECT_EQ(folder_entries(disk), std::vector<std::string>{"a.jpg"});
}

// The page takes paths as JSON text: a path that is not UTF-8 is refused with
// a clear error instead of ending the process when the answer is written.
TEST(NonUtf8Paths, AreRefusedByEveryServiceThatAnswersAPath) {
  const std::string odd = "\xff\xfe-archive";
  {
    TestApp app;
    auto dialog = services::make_dialog_service();
    app.scripted_dialogs().answer = app.root() / odd;
    auto answer = call(*dialog, app, json_call("dialog", "open", {{"options", {{"directory", true}}}}));
    EXPECT_EQ(error_of(*answer), "path is not a valid UTF-8: " + app.root().path() + "/\\xFF\\xFE-archive");
    EXPECT_FALSE(app.fs_scope().is_allowed(app.root() / odd + "/a.jpg")) << "a refused folder is not admitted";
  }
  {
    TestApp app(odd);  // the home folder
    auto path = services::make_path_service();
    auto store = services::make_store_service();
    const std::string home = app.root().path() + "/\\xFF\\xFE-archive";
    EXPECT_EQ(error_of(*call(*path, app, json_call("path", "resolve_directory", {{"directory", 21}}))),
              "path is not a valid UTF-8: " + home);
    EXPECT_EQ(error_of(*call(*path, app, json_call("path", "resolve_directory", {{"directory", 14}, {"path", "x"}}))),
              "path is not a valid UTF-8: " + home + "/.local/share/dev.example.services-test/x");
    EXPECT_EQ(
        error_of(*call(*store, app,
                       json_call("store", "load", {{"path", "settings.json"}, {"options", {{"autoSave", false}}}}))),
        "path is not a valid UTF-8: " + home + "/.local/share/dev.example.services-test/settings.json");
    EXPECT_TRUE(app.events().empty());

    fs::create_directories(app.root() / odd);
    const fs::path before = fs::current_path();
    fs::current_path(app.root() / odd);
    auto answer = call(*path, app, json_call("path", "resolve", {{"paths", {"a.jpg"}}}));
    fs::current_path(before);
    EXPECT_EQ(error_of(*answer), "path is not a valid UTF-8: " + home + "/a.jpg");
  }
}

TEST(NonUtf8Paths, ReadDirLeavesSuchEntriesOut) {
  TestApp app;
  TempFolder folder;
  write_text(folder / "\xff.jpg", "x");
  write_text(folder / "ok.jpg", "x");
  auto fs_service = services::make_fs_service();
  Json listed = json_of(*call(*fs_service, app, json_call("fs", "read_dir", {{"path", folder.path()}})));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "ok.jpg");
}

}  // namespace
