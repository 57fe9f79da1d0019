/*
 * Checks SemVer::parse, to_string and comparison. Well-formed text must parse into its five fields
 * and print back unchanged, malformed text must give a non-ok result, and ordering must follow the
 * listed ascending sequence.
 */
#include "shell/config/semver.h"

#include <gtest/gtest.h>

#include <vector>

using shell::config::SemVer;

TEST(SemVer, ParsesTheParts) {
  auto plain = SemVer::parse("0.1.0");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, (SemVer{0, 1, 0, "", ""}));
  EXPECT_EQ(plain->to_string(), "0.1.0");

  auto full = SemVer::parse("12.0.345-rc.1+build.7");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(*full, (SemVer{12, 0, 345, "rc.1", "build.7"}));
  EXPECT_EQ(full->to_string(), "12.0.345-rc.1+build.7");
}

TEST(SemVer, RefusesMalformedText) {
  // Each entry breaks one rule: too few or too many numeric parts, a leading zero, a prefix or
  // leading space, an empty or leading-zero pre-release identifier, empty or underscored build
  // metadata, a non-digit, or a twenty-digit major number.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "v1.2.3", "1.2.3-", "1.2.3-a..b", "1.2.3-01",
                           "1.2.3+", "1.2.3+a_b", " 1.2.3", "1.2.x", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(SemVer::parse(text).ok()) << text;
  }
}

TEST(SemVer, Precedence) {
  // Ascending, from the rules' own example list.
  const std::vector<const char*> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                              "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                              "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                                              "1.1.0",       "2.0.0",         "10.0.0"};
  // Only neighbouring pairs are compared, so the whole list counts as ascending only if the
  // comparison is transitive. beta.2 < beta.11 shows that numeric identifiers compare as numbers,
  // not as text.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    auto lower = SemVer::parse(ascending[i]);
    auto higher = SemVer::parse(ascending[i + 1]);
    ASSERT_TRUE(lower.ok() && higher.ok()) << ascending[i];
    EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
  }
  // Differing build metadata alone makes two values unequal, and the three-number brace form
  // leaves pre-release and build empty.
  EXPECT_NE(*SemVer::parse("1.0.0+a"), *SemVer::parse("1.0.0+b"));
  EXPECT_EQ(*SemVer::parse("0.1.0"), (SemVer{0, 1, 0}));
}
