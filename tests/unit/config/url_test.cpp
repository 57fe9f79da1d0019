/*
 * Checks Url::parse and to_string. The scheme is lower-cased, an empty path becomes "/", and
 * percent-escapes are kept as written. Brackets are dropped from an IPv6 host, and each accepted
 * URL is written back byte for byte and reparses to an equal value.
 */
#include "shell/config/url.h"

#include <gtest/gtest.h>

using shell::config::Url;

TEST(Url, ParsesAndNormalises) {
  auto dev = Url::parse("http://localhost:1420");
  ASSERT_TRUE(dev.ok());
  EXPECT_EQ(dev->scheme, "http");
  EXPECT_EQ(dev->host, "localhost");
  EXPECT_EQ(dev->port, 1420);
  EXPECT_EQ(dev->path, "/");
  EXPECT_EQ(dev->to_string(), "http://localhost:1420/");
  EXPECT_EQ(*Url::parse("http://localhost:1420/"), *dev);

  auto full = Url::parse("HTTPS://user@example.org/a/b?q=1#frag");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->to_string(), "https://user@example.org/a/b?q=1#frag");
  EXPECT_EQ(Url::parse("data:text/plain,hi")->to_string(), "data:text/plain,hi");

  // Relative or scheme-less text, a space in the host and a trailing newline are each refused.
  for (const char* text : {"", "index.html", "/abs/path", "http://exa mple.org/", "http://x/\n"}) {
    EXPECT_FALSE(Url::parse(text).ok()) << text;
  }
}

TEST(Url, WritesBackTheUrlItRead) {
  const char* const kUrls[] = {
      "http://localhost:1420/",
      "https://example.org/a%2Fb?q=%26x#frag%23ment",
      "http://[::1]:8080/x",
      "http://[2001:db8::7]/",
      "http://[fe80::1%25eth0]/",
      "http://user%40home:pw@example.org/a%20b/",
      "http://b%C3%BCcher.example/%E2%82%AC?%3D=%3D",
      "ftp://h/%25",
      "file:///tmp/a%20b.jpg",
      "mailto:someone@example.org",
      "data:text/plain,hi%2C%20there",
      "app://localhost/index.html?a=1&b=%2B",
  };
  // Each URL gets two checks: the text round-trips, and parsing the output gives an equal value.
  // So escapes such as %2F, %25 or %40 must come back exactly as read.
  for (const char* text : kUrls) {
    auto url = Url::parse(text);
    ASSERT_TRUE(url.ok()) << text;
    EXPECT_EQ(url->to_string(), text);
    auto again = Url::parse(url->to_string());
    ASSERT_TRUE(again.ok()) << text;
    EXPECT_EQ(*again, *url) << text;
  }
  EXPECT_EQ(Url::parse("http://[::1]:8080/x")->host, "::1");
}
