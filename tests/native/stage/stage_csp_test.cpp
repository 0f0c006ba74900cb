/*
 * Checks how a content security policy is widened for the stage page and how the response hook
 * applies that. Scripts gain 'wasm-unsafe-eval', connections and images gain blob:, and a missing
 * directive is built from default-src when there is one. A policy that cannot be handled yields no
 * value, and the hook then leaves the header as it was.
 */
#include <gtest/gtest.h>

#include "stage/stage_csp.h"

namespace bramble::stage {
namespace {

TEST(StageCsp, WidensScriptsConnectionsAndImages) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  // A 'none' is dropped when a source is added, since it has no meaning beside others. IMG-SRC is
  // not taken for img-src, so a separate img-src is appended from default-src.
  const Case cases[] = {
      {"default-src fills the missing ones, 'none' goes", "default-src 'self'; img-src 'none'",
       "default-src 'self'; img-src blob:; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self' blob:"},
      {"without default-src only what is there", "img-src 'self'", "img-src 'self' blob:"},
      {"a source already there in capitals", "img-src BLOB:; script-src 'WASM-unsafe-eval'",
       "img-src BLOB:; script-src 'WASM-unsafe-eval'"},
      {"white space and empty parts", "style-src  'self';; ;upgrade-insecure-requests",
       "style-src 'self'; upgrade-insecure-requests"},
      {"names are case-sensitive", "IMG-SRC 'self'; default-src 'none'",
       "IMG-SRC 'self'; default-src 'none'; script-src 'wasm-unsafe-eval'; connect-src blob:; img-src blob:"},
      {"the first of two directives", "img-src a; img-src b", "img-src a blob:; img-src b"},
      {"tabs are white space", "img-src\t'self'", "img-src 'self' blob:"},
  };
  for (const Case& c : cases) EXPECT_EQ(widen_stage_csp(c.in).value_or("unchanged"), c.out) << c.name;
  // Line breaks and non-ASCII bytes refuse the whole policy instead of being stripped.
  EXPECT_FALSE(widen_stage_csp("img-src 'self'\r\nX-Evil: 1"));
  EXPECT_FALSE(widen_stage_csp("img-src caf\xc3\xa9"));
}

TEST(StageCsp, HookRewritesOnlyThePolicyHeader) {
  shell::AssetResponse plain{200, "text/html", "<p>", {{"X-Other", "1"}}};
  auto before = plain.headers;
  stage_csp_hook(plain);
  EXPECT_EQ(plain.headers, before);

  // The header name is in lower case here and must still be found.
  shell::AssetResponse page{200, "text/html", "<p>", {{"content-security-policy", "default-src 'self'"}, {"X", "y"}}};
  stage_csp_hook(page);
  ASSERT_EQ(page.headers.size(), 2u);
  EXPECT_EQ(page.headers[0].second,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self' blob:; img-src 'self' blob:");

  shell::AssetResponse odd{200, "text/html", "", {{"Content-Security-Policy", "img-src \x01"}}};
  stage_csp_hook(odd);
  EXPECT_EQ(odd.headers[0].second, "img-src \x01");
}

}  // namespace
}  // namespace bramble::stage
