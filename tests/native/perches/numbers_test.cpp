#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "perches/numbers.h"

namespace bramble::perches {
namespace {

TEST(FormatPoint, OneDecimalOfTheExactValueTiesToEven) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {1536, "1536.0"}, {47.5, "47.5"},   {-12.3, "-12.3"}, {47.25, "47.2"}, {47.75, "47.8"},
      {0.05, "0.1"},  // 0.05 is a little above the tie in binary
      {0.25, "0.2"},    {0.35, "0.3"},    // 0.35 is a little below
      {-0.04, "-0.0"},  {1e15 + 0.5, "1000000000000000.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_point(c.v).value_or("none"), c.text) << c.v;
  EXPECT_EQ(format_point(1e300)->size(), 303u);
  for (double bad : {NAN, INFINITY, -INFINITY}) EXPECT_FALSE(format_point(bad));
}

TEST(FormatPoint, RowsFailAsAWhole) {
  EXPECT_EQ(format_points({1, 2.25, -3}).value_or("none"), "1.0,2.2,-3.0");
  EXPECT_EQ(format_points({}).value_or("none"), "");
  EXPECT_FALSE(format_points({1, NAN, 3}));
}

TEST(SaturateRound, RoundsHalfAwayAndSaturates) {
  using L = std::numeric_limits<std::int64_t>;
  struct Case {
    double v;
    std::int64_t want;
  };
  const Case cases[] = {
      {1.5, 2},       {-1.5, -2},      {2.5, 3},          {1499.9999, 1500},       {NAN, 0},
      {1e30, L::max()}, {-1e30, L::min()}, {INFINITY, L::max()}, {-INFINITY, L::min()}, {9.2233720368547758e18, L::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(saturate_round<std::int64_t>(c.v), c.want) << c.v;
  EXPECT_EQ(saturate_round<int>(3e9), std::numeric_limits<int>::max());
  EXPECT_EQ(saturate_round<int>(-3e9), std::numeric_limits<int>::min());
  EXPECT_EQ(saturate_round<int>(1280.0 / 1.5 * 1.5), 1280);
}

}  // namespace
}  // namespace bramble::perches
