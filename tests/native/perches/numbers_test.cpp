#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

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

// A locale whose decimal point is a comma: an installed one, else one built
// with localedef in a scratch folder. Empty when neither works here.
std::string comma_locale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name)) return name;
  }
  const auto dir = std::filesystem::temp_directory_path() / ("bramble-locale-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  (void)std::system(cmd.c_str());
  ::setenv("LOCPATH", dir.c_str(), 1);
  const bool ok = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  // A loaded locale stays mapped; its files can go.
  std::filesystem::remove_all(dir);
  return ok ? "de_DE.UTF-8" : "";
}

// The toolkit takes the user's locale at start; the page reads a point.
TEST(FormatPoint, KeepsThePointUnderADecimalCommaLocale) {
  const std::string name = comma_locale();
  if (name.empty()) GTEST_SKIP() << "no decimal-comma locale can be had here";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");
  EXPECT_EQ(format_point(47.25).value_or("none"), "47.2");
  EXPECT_EQ(format_point(-12.3).value_or("none"), "-12.3");
  EXPECT_EQ(format_point(1e300).value_or("none").find(','), std::string::npos);
  EXPECT_EQ(format_points({1920, 1080, 48}).value_or("none"), "1920.0,1080.0,48.0");
  std::setlocale(LC_NUMERIC, "C");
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
