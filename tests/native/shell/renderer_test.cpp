/*
 * Checks that a renderer string is classed as software or hardware from its text, with an empty
 * string counting as hardware.
 */
#include "shell/renderer.h"

#include <gtest/gtest.h>

namespace {

TEST(Renderer, SoftwareByName) {
  struct Row {
    const char* name;
    bool software;
  };
  // One hardware row also contains "LLVM 15.0.6", so matching on LLVM alone would misclass it.
  const Row rows[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"SwiftShader Device (Subzero)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", false},
      {"", false},
  };
  for (const auto& r : rows) EXPECT_EQ(bramble::shell::is_software_renderer(r.name), r.software) << r.name;
}

}  // namespace
