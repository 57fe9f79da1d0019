/*
 * Checks that ascii_lower changes only ASCII letters, leaving other bytes and punctuation alone,
 * and that hex_digit_value reads either case and gives -1 otherwise.
 */
#include "shell/text/ascii.h"

#include <gtest/gtest.h>

TEST(Ascii, LowersOnlyAsciiLetters) {
  EXPECT_EQ(shell::ascii_lower("Shell-Invoke-KEY"), "shell-invoke-key");
  EXPECT_EQ(shell::ascii_lower("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");
  EXPECT_EQ(shell::ascii_lower('['), '[');
}

TEST(Ascii, ReadsHexDigitsOfEitherCase) {
  EXPECT_EQ(shell::hex_digit_value('0'), 0);
  EXPECT_EQ(shell::hex_digit_value('9'), 9);
  EXPECT_EQ(shell::hex_digit_value('a'), 10);
  EXPECT_EQ(shell::hex_digit_value('F'), 15);
  EXPECT_EQ(shell::hex_digit_value('g'), -1);
  EXPECT_EQ(shell::hex_digit_value('%'), -1);
}
