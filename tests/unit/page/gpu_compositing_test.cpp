/*
 * Checks use_gpu_compositing against a table of GL facts, given in order as whether a render node
 * exists, the software-GL switch value and the named driver. The table shows that a missing render
 * node always means no GPU compositing, and that a software switch only counts when it reads as
 * yes.
 */
#include "shell/page/gpu_compositing.h"

#include <gtest/gtest.h>

namespace {

TEST(GpuCompositing, OnlyWhereGlIsHardware) {
  struct Case {
    const char* what;
    shell::GlFacts facts;
    bool expected;
  };
  // "1", "TRUE", "y" and "Yes" turn software GL on; "no", "0", "on" and the empty string leave GPU
  // compositing in place, as does any driver name other than llvmpipe, softpipe and swr.
  const Case cases[] = {
      {"no render node (Xvfb, no GPU)", {false, std::nullopt, std::nullopt}, false},
      {"no render node, a hardware driver named", {false, std::nullopt, "radeonsi"}, false},
      {"a render node", {true, std::nullopt, std::nullopt}, true},
      {"software GL forced", {true, "1", std::nullopt}, false},
      {"software GL forced, in words", {true, "TRUE", std::nullopt}, false},
      {"software GL forced as y", {true, "y", std::nullopt}, false},
      {"software GL forced as Yes", {true, "Yes", std::nullopt}, false},
      {"software switch no", {true, "no", std::nullopt}, true},
      {"software switch a word Mesa does not take", {true, "on", std::nullopt}, true},
      {"software switch off", {true, "0", std::nullopt}, true},
      {"software switch empty", {true, "", std::nullopt}, true},
      {"llvmpipe named", {true, std::nullopt, "llvmpipe"}, false},
      {"softpipe named", {true, std::nullopt, "softpipe"}, false},
      {"swr named", {true, std::nullopt, "swr"}, false},
      {"a hardware driver named", {true, std::nullopt, "iris"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::use_gpu_compositing(c.facts), c.expected) << c.what;
}

}  // namespace
