/*
 * Checks that ResourceTable gives each added object its own id, returns it by id, and that take
 * removes it, so later get and take give null.
 */
#include "shell/app/resources.h"

#include <gtest/gtest.h>

namespace {

struct Thing : shell::Resource {
  int value;
  explicit Thing(int v) : value(v) {}
};

TEST(ResourceTable, HandsOutDistinctIdsAndTakesThemBack) {
  shell::ResourceTable table;
  auto a = table.add(std::make_shared<Thing>(1));
  auto b = table.add(std::make_shared<Thing>(2));
  EXPECT_NE(a, b);
  EXPECT_EQ(table.get_as<Thing>(b)->value, 2);
  EXPECT_NE(table.take(a), nullptr);
  EXPECT_EQ(table.get(a), nullptr);
  EXPECT_EQ(table.take(a), nullptr);
}

}  // namespace
