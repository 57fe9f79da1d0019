// File-system scopes and the path check, on a real temporary folder standing
// in for the user's folders.

#include "shell/acl/fs_scope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using shell::Json;
using shell::acl::check_path;
using shell::acl::FsScope;
using shell::acl::RequestScope;
namespace glob = shell::acl::glob;

// Base folders come from the map alone; a folder not in it resolves to nothing.
class FakeDirs : public shell::BaseDirs {
 public:
  std::map<shell::BaseDirectory, std::string> dirs;
  std::optional<std::string> resolve(shell::BaseDirectory dir) const override {
    auto it = dirs.find(dir);
    if (it == dirs.end()) return std::nullopt;
    return it->second;
  }
};

class FsScopeTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vandrel-scope-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // canonical resolves any link in the temporary path, so root_ and the paths built from it are
    // already in resolved form and match the refusal texts the tests expect.
    root_ = fs::canonical(tmpl).string();
    desktop_ = root_ + "/Desktop";
    // Gives the tests an entry directly in Desktop, one two levels down, and a file beside
    // Desktop, outside it.
    fs::create_directories(desktop_ + "/sub");
    touch(desktop_ + "/photo.jpg");
    touch(desktop_ + "/sub/deep.jpg");
    touch(root_ + "/outside.txt");
    // Only Desktop is set, so $DESKTOP is the one folder variable that resolves in these tests
    // unless a test adds another.
    dirs_.dirs[shell::BaseDirectory::Desktop] = desktop_;
  }
  void TearDown() override { fs::remove_all(root_); }

  static void touch(const std::string& path) { std::ofstream(path) << "x"; }

  // Each pattern becomes {"path": pattern}, the entry form of the request scope's allow and deny
  // lists.
  static RequestScope request(std::vector<std::string> allow, std::vector<std::string> deny = {}) {
    RequestScope r;
    for (auto& p : allow) r.allow.push_back(Json{{"path", p}});
    for (auto& p : deny) r.deny.push_back(Json{{"path", p}});
    return r;
  }

  // Empty text: admitted; otherwise the refusal text.
  std::string check(const FsScope& scope, const RequestScope& req, const std::string& path) {
    auto r = check_path(scope, req, dirs_, path);
    // The message is compared whole, so the tests fix the exact "forbidden path: " text.
    return r.ok() ? "" : r.error().message;
  }

  std::string root_, desktop_;
  FakeDirs dirs_;
};

TEST_F(FsScopeTest, DesktopFormsOnBothRules) {
  struct Case {
    std::vector<std::string> patterns;
    std::string path;  // below root_
    bool admitted_posix;
    bool admitted_windows;
  };
  // plain admits the folder and its direct entries, index the folder alone, and recursive
  // everything below it.
  const std::vector<std::string> plain{"$DESKTOP", "$DESKTOP/*"};
  const std::vector<std::string> index{"$DESKTOP"};
  const std::vector<std::string> recursive{"$DESKTOP", "$DESKTOP/**"};
  for (const Case& c : {
           Case{plain, "/Desktop", true, true},
           Case{plain, "/Desktop/photo.jpg", true, true},
           Case{plain, "/Desktop/new.jpg", true, true},  // not there yet
           Case{plain, "/Desktop/sub/deep.jpg", false, false},
           Case{plain, "/outside.txt", false, false},
           Case{index, "/Desktop", true, true},
           Case{index, "/Desktop/photo.jpg", false, false},
           Case{recursive, "/Desktop/photo.jpg", true, true},
           Case{recursive, "/Desktop/sub/deep.jpg", true, true},
           Case{recursive, "/Desktop/sub/new/dir/file", true, true},
           Case{recursive, "/DesktopX/photo.jpg", false, false},
           // Backslashes and other letter case: the same path under the
           // Windows rule; other names on a Linux file system.
           Case{plain, "/Desktop\\photo.jpg", false, true},
           Case{plain, "\\Desktop\\sub\\deep.jpg", false, false},
           Case{recursive, "\\Desktop\\sub\\deep.jpg", false, true},
           Case{plain, "/DESKTOP/Photo.JPG", false, true},
           Case{plain, "/desktop/SUB/deep.jpg", false, false},
       }) {
    // Each case runs under both rules, told apart by their separators. For example
    // "/Desktop\\photo.jpg" passes only where a backslash separates.
    for (auto options : {glob::kPosixPaths, glob::kWindowsPaths}) {
      const bool windows = options.separators == glob::Separators::SlashOrBackslash;
      const bool expected = windows ? c.admitted_windows : c.admitted_posix;
      // Case paths are relative to root_, so "/Desktop" is the desktop folder itself.
      const std::string path = root_ + c.path;

      // The patterns go first into the runtime scope with an empty request, and a refusal must
      // name the path exactly.
      FsScope runtime(dirs_, options);
      for (const auto& p : c.patterns) runtime.allow(p);
      EXPECT_EQ(check(runtime, {}, path), expected ? "" : "forbidden path: " + path)
          << path << (windows ? " (windows rule)" : " (posix rule)");

      // The same patterns as the request's scope decide the same way.
      FsScope empty(dirs_, options);
      EXPECT_EQ(check(empty, request(c.patterns), path).empty(), expected) << path;
    }
  }
}

// With "**" in the request any path passes, even a relative one or /etc/hostname outside the
// temporary tree.
TEST_F(FsScopeTest, AnyPathUnderDoubleStar) {
  FsScope runtime(dirs_);
  const auto everything = request({"**"});
  for (const std::string& path : {root_ + "/outside.txt", root_ + "/.hidden/never/picked", std::string("/etc/hostname"),
                                  desktop_ + "/sub", std::string("relative/file.txt")}) {
    EXPECT_EQ(check(runtime, everything, path), "") << path;
  }
  // The same path with an empty request and an empty runtime scope is refused.
  EXPECT_EQ(check(runtime, {}, root_ + "/outside.txt"), "forbidden path: " + root_ + "/outside.txt");
}

// A deny in either scope beats an allow in either. The runtime deny of sub holds against the
// request's "**".
TEST_F(FsScopeTest, DenyWins) {
  FsScope runtime(dirs_);
  runtime.allow("$DESKTOP/**");
  runtime.deny("$DESKTOP/sub/**");
  EXPECT_EQ(check(runtime, {}, desktop_ + "/photo.jpg"), "");
  EXPECT_NE(check(runtime, {}, desktop_ + "/sub/deep.jpg"), "");
  EXPECT_NE(check(runtime, request({"**"}), desktop_ + "/sub/deep.jpg"), "");

  FsScope allow_all(dirs_);
  allow_all.allow("**");
  EXPECT_NE(check(allow_all, request({}, {"$DESKTOP/*"}), desktop_ + "/photo.jpg"), "");
  EXPECT_EQ(check(allow_all, request({}, {"$DESKTOP/*"}), desktop_ + "/sub/deep.jpg"), "");
}

TEST_F(FsScopeTest, CanonicalForms) {
  fs::create_symlink(root_ + "/outside.txt", desktop_ + "/link-out");
  fs::create_symlink(desktop_, root_ + "/desk-link");
  fs::create_symlink(root_ + "/nowhere", desktop_ + "/dangling");
  fs::create_symlink(desktop_ + "/sub/new.jpg", desktop_ + "/dangling-in");
  // Two links naming each other, so resolving either never ends.
  fs::create_symlink("loop-b", desktop_ + "/loop-a");
  fs::create_symlink("loop-a", desktop_ + "/loop-b");
  FsScope runtime(dirs_);
  runtime.allow("$DESKTOP/**");
  struct Case {
    std::string path;
    bool admitted;
  };
  // Each case pairs a path with whether the check must admit it, under a recursive Desktop allow.
  for (const Case& c : {
           Case{desktop_ + "/link-out", false},         // leads outside
           Case{root_ + "/desk-link/photo.jpg", true},  // leads inside
           Case{root_ + "/desk-link/new.jpg", true},    // new file through a link to inside
           Case{desktop_ + "/dangling", false},         // leads nowhere, outside
           Case{desktop_ + "/dangling-in", true},       // leads nowhere, inside: a write lands there
           Case{desktop_ + "/loop-a", true},            // leads nowhere at all: the system refuses it
           Case{desktop_ + "/../outside.txt", false},
           Case{desktop_ + "/sub/../photo.jpg", true},
           Case{desktop_ + "/missing/../photo.jpg", true},  // the system fails on "missing" itself
           Case{desktop_ + "/missing/../../outside.txt", false},
           Case{desktop_ + "/photo.jpg/../../outside.txt", false},
           Case{desktop_ + "//sub///deep.jpg", true},
       }) {
    // A refusal carries the path as given, not its resolved form.
    EXPECT_EQ(check(runtime, {}, c.path), c.admitted ? "" : "forbidden path: " + c.path) << c.path;
  }
}

TEST_F(FsScopeTest, DesktopFolderReachedThroughALink) {
  fs::create_symlink(desktop_, root_ + "/desktop-link");
  dirs_.dirs[shell::BaseDirectory::Desktop] = root_ + "/desktop-link";
  FsScope runtime(dirs_);
  runtime.allow("$DESKTOP/*");
  EXPECT_EQ(check(runtime, {}, desktop_ + "/photo.jpg"), "");
  EXPECT_EQ(check(runtime, {}, root_ + "/desktop-link/photo.jpg"), "");
}

// The alias resolves to outside.txt, which "**" admits. Only the deny on the link's own path
// refuses it, so deny is matched against the path as written too.
TEST_F(FsScopeTest, DenyAlsoSeesThePathAsWritten) {
  fs::create_symlink(root_ + "/outside.txt", desktop_ + "/alias");
  FsScope runtime(dirs_);
  runtime.allow("**");
  runtime.deny(desktop_ + "/alias");
  EXPECT_NE(check(runtime, {}, desktop_ + "/alias"), "");
}

TEST_F(FsScopeTest, PathVariables) {
  FsScope scope(dirs_);
  scope.allow("$LOG/**");      // not a recognised variable: literal text
  scope.allow("$RUNTIME/**");  // recognised, but this system has no such folder
  scope.allow("$desktop/**");  // variables are upper case only
  EXPECT_TRUE(scope.is_allowed("$LOG/app.log"));
  EXPECT_FALSE(scope.is_allowed("$RUNTIME/x"));
  // No pattern yet names the resolved Desktop folder, so its entry is refused.
  EXPECT_FALSE(scope.is_allowed(desktop_ + "/photo.jpg"));
  // The lower-case pattern is literal text, so the same literal path matches it.
  EXPECT_TRUE(scope.is_allowed("$desktop/photo.jpg"));
  // A bare $DESKTOP admits the folder alone, not its entries.
  scope.allow("$DESKTOP");
  EXPECT_TRUE(scope.is_allowed(desktop_));
  EXPECT_FALSE(scope.is_allowed(desktop_ + "/photo.jpg"));
}

// allow_directory takes the folder name literally. With false it admits the folder and its direct
// entries, with true everything below.
TEST_F(FsScopeTest, AllowDirectory) {
  const std::string odd = root_ + "/a*b";
  fs::create_directories(odd + "/in");
  fs::create_directories(root_ + "/aXb");
  FsScope scope(dirs_);
  scope.allow_directory(odd, false);
  EXPECT_TRUE(scope.is_allowed(odd));
  EXPECT_TRUE(scope.is_allowed(odd + "/in"));
  // "in" is a direct entry of the folder, but "in/file" is two levels down, beyond the
  // non-recursive allow.
  EXPECT_FALSE(scope.is_allowed(odd + "/in/file"));
  EXPECT_FALSE(scope.is_allowed(root_ + "/aXb/file"));  // the name is not a pattern
  // Calling again with true widens the same folder to any depth.
  scope.allow_directory(odd, true);
  EXPECT_TRUE(scope.is_allowed(odd + "/in/file"));
}

}  // namespace
