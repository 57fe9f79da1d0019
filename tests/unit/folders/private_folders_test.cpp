// The private folders a run makes when its data folder cannot be written to,
// and which of them a later run may remove: only real folders of this user
// whose maker has certainly ended, on real folders and real processes.
#include "shell/folders/private_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "../services/test_app.h"

namespace {

namespace fs = std::filesystem;
using shell::ProcessProbe;
using shell::ProcessStamp;
using shell::testing::TempFolder;

constexpr const char* kPrefix = "dev.example.app-filters";

TEST(PrivateFolders, TheNameCarriesItsMaker) {
  const ProcessStamp maker{4242, 987654};
  const std::string stem = shell::private_folder_stem(kPrefix, maker);
  EXPECT_EQ(stem, "dev.example.app-filters-4242-987654-");
  struct Case {
    std::string name;
    std::optional<ProcessStamp> maker;
  };
  const std::vector<Case> cases = {
      {stem + "aB3xYz", maker},
      {stem + "aB3xY", std::nullopt},    // not what the folder maker puts in
      {stem + "aB3xYz7", std::nullopt},  //
      {stem, std::nullopt},
      {std::string(kPrefix) + "-aB3xYz", std::nullopt},  // an older run's name: no maker to ask
      {"dev.example.app-filtersX-4242-987654-aB3xYz", std::nullopt},
      {"dev.example.other-filters-4242-987654-aB3xYz", std::nullopt},
      {std::string(kPrefix) + "-42x-987654-aB3xYz", std::nullopt},
      {std::string(kPrefix) + "--987654-aB3xYz", std::nullopt},
      {std::string(kPrefix) + "-0-987654-aB3xYz", std::nullopt},
      {std::string(kPrefix) + "-4242--aB3xYz", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell::private_folder_maker(kPrefix, c.name), c.maker);
  }
}

TEST(PrivateFolders, AMakerHasEndedOnlyWhenThatIsCertain) {
  const ProcessStamp maker{4242, 1000};
  struct Case {
    ProcessProbe now;
    bool ended;
  };
  const std::vector<Case> cases = {
      {{ProcessProbe::Gone}, true},
      {{ProcessProbe::Running, 1000}, false},
      {{ProcessProbe::Running, 2000}, true},  // the pid belongs to a later process now
      {{ProcessProbe::Unknown}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::maker_has_ended(maker, c.now), c.ended) << c.now.kind;
}

// A child that has exited: reaped (no process), or still a zombie.
pid_t ended_child(bool reap) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (reap) {
    waitpid(child, nullptr, 0);
  } else {
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);  // exited, left unreaped
  }
  return child;
}

TEST(PrivateFolders, TheSystemTellsRunningFromEnded) {
  auto self = shell::own_process_stamp();
  ASSERT_TRUE(self);
  EXPECT_EQ(self->pid, getpid());
  ProcessProbe now = shell::probe_process(getpid());
  EXPECT_EQ(now.kind, ProcessProbe::Running);
  EXPECT_EQ(now.start, self->start);

  const pid_t zombie = ended_child(false);
  EXPECT_EQ(shell::probe_process(zombie).kind, ProcessProbe::Gone);
  waitpid(zombie, nullptr, 0);
  const pid_t reaped = ended_child(true);
  ProcessProbe after = shell::probe_process(reaped);
  // Gone, unless the pid went to another process since.
  EXPECT_TRUE(shell::maker_has_ended({reaped, 1}, after)) << after.kind;
}

TEST(PrivateFolders, OnlyOwnFoldersOfEndedRunsAreRemovedAndLinksAreNotFollowed) {
  TempFolder base;
  TempFolder outside;
  shell::testing::write_text(outside / "keep.txt", "kept");
  const auto self = shell::own_process_stamp();
  ASSERT_TRUE(self);
  const pid_t gone = ended_child(true);
  auto name = [](const ProcessStamp& maker, const char* suffix) {
    return shell::private_folder_stem(kPrefix, maker) + suffix;
  };
  const std::string stale = name({gone, 77}, "AAAAAA");
  const std::string reused = name({self->pid, self->start + 1}, "BBBBBB");  // our pid, another start
  const std::string running = name(*self, "CCCCCC");
  const std::string link = name({gone, 77}, "DDDDDD");
  const std::string file = name({gone, 77}, "EEEEEE");
  const std::string other = std::string("dev.example.other-filters-") + std::to_string(gone) + "-77-FFFFFF";
  const std::string foreign = name({gone, 77}, "GGGGGG");
  for (const auto& dir : {stale, reused, running, other, foreign}) fs::create_directory(base / dir);
  // Inside a stale folder: a link to a folder and one to a file outside.
  fs::create_directory_symlink(outside.path(), base / stale + "/to-folder");
  fs::create_symlink(outside / "keep.txt", base / stale + "/to-file");
  shell::testing::write_text(base / stale + "/ContentRuleList-local-only", "rules");
  fs::create_directory_symlink(outside.path(), base / link);
  shell::testing::write_text(base / file, "not a folder");
  const bool can_give_away = chown((base / foreign).c_str(), 65534, 65534) == 0;

  auto removed = shell::remove_left_behind_folders(base.path(), kPrefix);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{base / reused, base / stale}));
  for (const auto& kept : {running, link, file, other}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(base / kept))) << kept;
  }
  if (can_give_away) {
    EXPECT_TRUE(fs::exists(base / foreign));
  }
  EXPECT_EQ(shell::testing::read_text(outside / "keep.txt"), "kept");
  EXPECT_TRUE(fs::is_directory(outside.path()));
}

TEST(PrivateFolders, AFolderIsWritableOnlyWhenAFileCanBeMadeInIt) {
  TempFolder root;
  EXPECT_TRUE(shell::ensure_writable_folder(root / "a/b/filters"));
  EXPECT_TRUE(fs::is_directory(root / "a/b/filters"));
  EXPECT_TRUE(fs::is_empty(root / "a/b/filters")) << "the probe file was left";

  shell::testing::write_text(root / "webview", "");
  auto under_a_file = shell::ensure_writable_folder(root / "webview/filters");
  ASSERT_FALSE(under_a_file);
  EXPECT_EQ(under_a_file.error().message, "Not a directory");

  // A folder that exists but takes no new file (not for root, who may write anywhere).
  fs::create_directory(root / "read-only");
  fs::permissions(root / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
  if (geteuid() != 0) {
    auto read_only = shell::ensure_writable_folder(root / "read-only");
    ASSERT_FALSE(read_only);
    EXPECT_EQ(read_only.error().message, "Permission denied");
  }
}

}  // namespace
