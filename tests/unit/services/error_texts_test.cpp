// The error texts under a user's language that is not English: GTK sets the
// process's locale from the environment, and the answers' wording must not
// change with it. The German locale is generated into a temporary folder
// (LOCPATH), so the machine needs no locale of its own; its messages come
// from the C library's and GLib's translations (packages libc-l10n and
// libglib2.0-data).

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "shell/services/services.h"
#include "shell/text/error_text.h"
#include "test_app.h"

namespace {

using namespace shell;
using namespace shell::testing;
namespace fs = std::filesystem;

// The process runs under de_DE.UTF-8 while this lives; "C" again after.
class GermanLocale {
 public:
  GermanLocale() {
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (folder_ / "de_DE.UTF-8") + "' 2>&1";
    made_ = std::system(command.c_str()) == 0;
    ::setenv("LOCPATH", folder_.path().c_str(), 1);
    made_ = made_ && ::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanLocale() {
    ::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
  }
  bool made() const { return made_; }

 private:
  TempFolder folder_;
  bool made_ = false;
};

std::string glib_message(GError* error) { return error ? error->message : ""; }

TEST(ErrorTexts, StayEnglishUnderAnotherLanguage) {
  GermanLocale german;
  ASSERT_TRUE(german.made()) << "localedef could not make de_DE.UTF-8 (package locales)";
  // The locale is in force: the system's own texts are German now.
  ASSERT_STRNE(std::strerror(EEXIST), "File exists") << "no German texts of the C library (package libc-l10n)";

  struct Case {
    int code;
    const char* text;
  };
  for (const Case& c :
       {Case{ENOENT, "No such file or directory"}, Case{EEXIST, "File exists"}, Case{EFBIG, "File too large"},
        Case{EIO, "Input/output error"}, Case{1234, "Unknown error 1234"}})
    EXPECT_EQ(system_error_text(c.code), c.text) << c.code;

  // GLib's messages are translated too; the text leaves them out.
  GFile* missing = g_file_new_for_path("/nonexistent-vandrel-test/a.jpg");
  GError* error = nullptr;
  gchar* contents = nullptr;
  EXPECT_FALSE(g_file_load_contents(missing, nullptr, &contents, nullptr, nullptr, &error));
  g_free(contents);
  g_object_unref(missing);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::string(glib_message(error)).find("No such file"), std::string::npos)
      << "no German texts of GLib (package libglib2.0-data): " << glib_message(error);
  EXPECT_EQ(glib_error_text(error), "not found");
  g_clear_error(&error);
  g_set_error_literal(&error, g_quark_from_static_string("vandrel-test-error"), 3, "übersetzt");
  EXPECT_EQ(glib_error_text(error), "vandrel-test-error 3");
  g_clear_error(&error);

  // And so the file service's answers, which the page tells apart by them.
  TestApp app;
  TempFolder folder;
  auto service = services::make_fs_service();
  const std::string gone = folder / "gone", taken = folder / "1.jpg";
  write_text(taken, "kept");
  EXPECT_EQ(error_of(*call(*service, app, json_call("fs", "read_dir", {{"path", gone}}))),
            "failed to read directory at path: " + gone + " with error: No such file or directory");
  EXPECT_EQ(
      error_of(*call(*service, app,
                     raw_call("fs", "write_file", Bytes{1}, {{"path", taken}, {"options", R"({"createNew":true})"}}))),
      "failed to open file at path: " + taken + " with error: File exists");
}

}  // namespace
