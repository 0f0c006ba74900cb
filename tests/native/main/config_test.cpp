/*
 * Checks the configuration that build_app_context returns: its identity and content policy, its
 * grants by window label, and the updater block that add_updater_settings writes into it. Each
 * test builds its own value, so the settings one of them changes do not show up in another. The
 * grants are looked at from two sides, by asking check_command_grant about a label and a
 * permission, and by walking the rows for the set they name.
 */
#include <gtest/gtest.h>

#include "main/config.h"

namespace bramble {
namespace {

TEST(Config, IdentityAndPolicyAsCompiledIn) {
  const AppConfig c = build_app_context();
  EXPECT_EQ(c.product_name, "Bramble");
  EXPECT_EQ(c.version, "0.7.25");
  EXPECT_EQ(c.identifier, "com.bramble.app");
  EXPECT_EQ(csp_text(c.csp),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "connect-src 'self' wss://chat.bramble.invalid");
  EXPECT_TRUE(c.page_bridge);
  EXPECT_TRUE(c.per_page_policy);
  EXPECT_FALSE(c.isolation_page.has_value());
  EXPECT_TRUE(c.windows.empty());
  EXPECT_TRUE(c.plugin_settings.empty());
  EXPECT_EQ(c.bundle_source, "../dist");
  ASSERT_NE(c.bundle, nullptr);
  ASSERT_TRUE(c.default_window_icon.has_value());
  EXPECT_EQ(c.default_window_icon->width, 32);
  // Four bytes for each pixel of a 32 by 32 icon, 4096 in all.
  EXPECT_EQ(c.default_window_icon->pixels.size(), 32u * 32u * 4u);
}

TEST(Config, GrantTable) {
  const AppConfig c = build_app_context();
  struct Row {
    const char* label;
    const char* permission;
    bool granted;
  };
  const Row rows[] = {
      {"stage", "stage_post", true},
      {"stage", "stage_state", false},   // the stage may call nothing else
      {"stage", "event:listen", false},  // and no built-in service
      {"stage", "window:close", false},
      {"stage", "window:views", true},  // but placing its companions' views
      {"team", "window:views", false},
      {"arena", "window:views", false},
      {"team", "stage_state", true},
      {"team", "stage_away", true},
      {"team", "team_place", true},
      {"team", "team_drag", true},
      {"team", "get_autostart", true},
      {"team", "set_autostart", true},
      {"team", "stage_post", false},
      {"team", "event:listen", true},
      {"team", "event:emit", true},
      {"team", "window:close", true},
      {"team", "app:version", true},
      {"arena", "stage_post", false},
      {"arena", "event:emit", false},
      {"arena", "window:close", false},
      {"Team", "stage_state", false},  // labels match exactly
      {"team ", "stage_state", false},
      {"", "stage_post", false},
      {"updater", "stage_post", false},
      {"team", "updater:check", false},  // no window reaches the update facility
      {"team", "", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.label) + " / " + r.permission);
    EXPECT_EQ(check_command_grant(c, r.label, r.permission), r.granted);
  }
}

TEST(Config, GrantRowsNameTheirSets) {
  const AppConfig c = build_app_context();
  for (const auto& g : c.grants) {
    SCOPED_TRACE(g.label + " " + g.permission);
    if (g.label == "stage") EXPECT_EQ(g.set, "stage-commands");
    // A permission with a colon is a built-in service and one without is a command, so the team's
    // services are not held to this set name.
    if (g.permission.find(':') == std::string::npos && g.label == "team") EXPECT_EQ(g.set, "team-commands");
    // The arena is refused by having no row at all, not by a row that says no.
    EXPECT_NE(g.label, "arena");
  }
}

TEST(Config, UpdaterSettingsReplaceAnEarlierEntry) {
  AppConfig c = build_app_context();
  // The old endpoints are missing from the result below, so the entry is replaced whole and not
  // merged, while its neighbour stays.
  c.plugin_settings["updater"] = {{"endpoints", {"https://elsewhere"}}, {"pubkey", "old"}};
  c.plugin_settings["other"] = 1;
  add_updater_settings(c, "KEY");
  // The JSON library keeps object keys sorted, so the text does not depend on the order in which
  // the entries were added.
  EXPECT_EQ(c.plugin_settings.dump(),
            R"({"other":1,"updater":{"pubkey":"KEY","requireSignedVersion":true,"windows":{"installMode":"quiet"}}})");
}

}  // namespace
}  // namespace bramble
