/*
 * Checks that windows_app_folders appends the identifier to the roaming and local folders, with a
 * single backslash whether or not the base path already ends in one.
 */
#include "shell/folders/windows_app_folders.h"

#include <gtest/gtest.h>

namespace {

TEST(AppFolders, WindowsJoinsTheKnownFoldersWithTheIdentifier) {
  auto f = shell::windows_app_folders("C:\\Users\\anna\\AppData\\Roaming", "C:\\Users\\anna\\AppData\\Local\\",
                                      "dev.tolvane.vandrel");
  EXPECT_EQ(f.data, "C:\\Users\\anna\\AppData\\Roaming\\dev.tolvane.vandrel");
  EXPECT_EQ(f.profile, "C:\\Users\\anna\\AppData\\Local\\dev.tolvane.vandrel");
}

}  // namespace
