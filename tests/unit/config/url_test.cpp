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

  for (const char* text : {"", "index.html", "/abs/path", "http://exa mple.org/", "http://x/\n"}) {
    EXPECT_FALSE(Url::parse(text).ok()) << text;
  }
}
