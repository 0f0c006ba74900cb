/*
 * Turns menu ids of the form stage:pet:key into actions and runs them against a fake shell. A key
 * from the table of the pet's kind becomes a command word for the stage page, while away, hide,
 * out and bar are actions of their own. Away and hide work on the global away_list and the global
 * retitle callback, so the test that uses them cleans up both.
 */
#include <gtest/gtest.h>

#include "shell/fake.h"
#include "stage/pet_menu.h"

namespace bramble::stage {
namespace {

using A = StageMenuAction;

TEST(PetMenu, TablesHaveTheirRows) {
  EXPECT_EQ(pet_command_table("jolter").size(), 13u);
  EXPECT_EQ(pet_command_table("corvan").size(), 9u);
  EXPECT_EQ(pet_command_table("cat").size(), 9u);
  EXPECT_EQ(pet_command_table("bird").size(), 6u);
  EXPECT_TRUE(pet_command_table("dog").empty());
  // A roster entry whose kind has no table would have no command words at all.
  for (const auto& e : ROSTER) EXPECT_FALSE(pet_command_table(e.kind).empty()) << e.id;
}

TEST(PetMenu, ParsingMenuIds) {
  // The key and the word can differ: come is sent as "follow" and coat-bw as "coat bw_photo".
  // Matching is case-sensitive, and an extra part after the key refuses the id.
  const std::pair<const char*, std::optional<A>> rows[] = {
      {"stage:hero-jolter:jump-down", A{A::Word, "hero-jolter", "jump down"}},
      {"stage:hero-corvan:step-up", A{A::Word, "hero-corvan", "step up"}},
      {"stage:cat-toffee:come", A{A::Word, "cat-toffee", "follow"}},
      {"stage:cat-toffee:coat-bw", A{A::Word, "cat-toffee", "coat bw_photo"}},
      {"stage:bluebird:window", A{A::Word, "bluebird", "bird win"}},
      {"stage:bluebird:away", A{A::Away, "bluebird", {}}},
      {"stage:bluebird:hide", A{A::Hide, "bluebird", {}}},
      {"stage:bluebird:out", A{A::Out, "bluebird", {}}},
      {"stage:bluebird:bar", A{A::Bar, "bluebird", {}}},
      {"stage:nobody:wave", std::nullopt},
      {"stage:hero-jolter:", std::nullopt},
      {"stage:hero-jolter:wave:x", std::nullopt},
      {"stage:hero-jolter:feed", std::nullopt},  // a cat's key
      {"stage:Hero-Jolter:wave", std::nullopt},
      {"stage:", std::nullopt},
      {"stage", std::nullopt},
      {"stag:hero-jolter:wave", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [id, want] : rows) EXPECT_EQ(parse_stage_menu_id(id), want) << id;
}

TEST(PetMenu, AwayTogglesAndHideKeepsOneCopy) {
  shell::FakeShell shell{shell::ShellOptions{}};
  away_list().clear();
  std::vector<std::string> titles;
  set_away_retitle([&](const RosterEntry& e, bool away) {
    titles.push_back(std::string(away ? "Bring " : "Put ") + std::string(e.name) + (away ? " out" : " away"));
  });
  run_stage_menu_action(shell, *parse_stage_menu_id("stage:bluebird:away"));
  run_stage_menu_action(shell, *parse_stage_menu_id("stage:bluebird:away"));
  // The title names what the next choice will do, so putting Pipa away yields "Bring Pipa out".
  EXPECT_EQ(titles, (std::vector<std::string>{"Bring Pipa out", "Put Pipa away"}));
  run_stage_menu_action(shell, *parse_stage_menu_id("stage:hero-jolter:hide"));
  run_stage_menu_action(shell, *parse_stage_menu_id("stage:hero-jolter:hide"));
  // Unlike away, hide does not toggle: a second one leaves the pet away and listed once.
  EXPECT_EQ(away_list().copy(), std::vector<std::string>{"hero-jolter"});
  set_away_retitle(nullptr);
  away_list().clear();

  // With no stage window a command word is dropped.
  run_stage_menu_action(shell, *parse_stage_menu_id("stage:hero-jolter:wave"));
  // The dropped word must not open a stage window either.
  EXPECT_TRUE(shell.list_windows().empty());
}

}  // namespace
}  // namespace bramble::stage
