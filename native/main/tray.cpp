/*
 * Builds the tray menu from the roster and carries out what is chosen in it. build_tray makes the
 * items, then the companions' submenus, then the menu and last the icon, since each step needs
 * handles from the ones before. Handles whose text changes later are kept in items under items_mu,
 * for the put-away hook and the hide item. Item ids tie the two halves together:
 * on_tray_menu_event compares against the same strings that were given at creation.
 */
#include "main/tray.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "arena/arena.h"
#include "bar_place/bar_place.h"
#include "stage/pet_menu.h"
#include "stage/roster.h"

namespace bramble {
namespace {

// Built once at set-up and kept for the process: the "hide" item and each
// companion's put-away item.
struct TrayItems {
  shell::Tray* tray = nullptr;
  shell::MenuHandle hide = -1;
  std::vector<std::pair<std::string, shell::MenuHandle>> pets;  // PetTrayItems
};
std::mutex items_mu;
TrayItems items;

// A tray text of the roster with the companion's name in place of {}.
std::string with_name(std::string_view pattern, std::string_view name) {
  std::string s(pattern);
  // Only the first {} is filled; a pattern without one comes back unchanged.
  if (auto at = s.find("{}"); at != std::string::npos) s.replace(at, 2, name);
  return s;
}

bool in_tray(std::string_view key) {
  for (auto k : roster_table::kNotInTray)
    if (k == key) return false;
  return true;
}

// Makes one submenu per companion, in roster order: its commands, a separator, then the put-away
// item. The first failure ends the whole build. pets receives each companion's id with its
// put-away handle, so that the title can be changed later.
Result<std::vector<shell::MenuHandle>> build_pet_tray_items(shell::Tray& tray,
                                                            std::vector<std::pair<std::string, shell::MenuHandle>>& pets) {
  std::vector<shell::MenuHandle> submenus;
  for (const auto& pet : stage::ROSTER) {
    std::vector<shell::MenuHandle> entries;
    for (const auto& row : stage::pet_command_table(pet.kind)) {
      // The cat's "Come here" needs a pointer on the stage, not in the tray.
      if (!in_tray(row.key)) continue;
      // The id is "stage:", the companion's id, a colon and the row's key. on_tray_menu_event
      // knows it by the prefix and leaves the rest to parse_stage_menu_id.
      auto item = tray.create_menu_item("stage:" + std::string(pet.id) + ":" + std::string(row.key),
                                        std::string(row.label), true);
      if (!item) return fail(item.error());
      entries.push_back(*item);
    }
    auto sep = tray.create_menu_separator();
    if (!sep) return fail(sep.error());
    entries.push_back(*sep);
    auto away = tray.create_menu_item("stage:" + std::string(pet.id) + ":away", with_name(roster_table::kTrayPutAway, pet.name),
                                      true);
    if (!away) return fail(away.error());
    entries.push_back(*away);
    auto sub = tray.create_submenu(std::string(pet.name), entries);
    if (!sub) return fail(sub.error());
    submenus.push_back(*sub);
    pets.emplace_back(std::string(pet.id), *away);
  }
  return submenus;
}

}  // namespace

Status build_tray(App& app) {
  // Having no tray counts as success, so set-up goes on without a menu.
  if (!app.tray) return ok_status();
  shell::Tray& tray = *app.tray;
  auto hide = tray.create_menu_item("hide", "Hide Brambles", true);
  if (!hide) return fail(hide.error());
  auto settings = tray.create_menu_item("settings", "Open Bramble bar", true);
  if (!settings) return fail(settings.error());
  auto sep = tray.create_menu_separator();
  if (!sep) return fail(sep.error());
  auto quit = tray.create_menu_item("quit", "Quit Bramble", true);
  if (!quit) return fail(quit.error());
  // Decided once: a later change of the switch does not rebuild the menu.
  std::optional<shell::MenuHandle> arena;
  if (arena::arena_enabled()) {
    auto a = tray.create_menu_item("arena", "Arena", true);
    if (!a) return fail(a.error());
    arena = *a;
  }
  std::vector<std::pair<std::string, shell::MenuHandle>> pets;
  auto submenus = build_pet_tray_items(tray, pets);
  if (!submenus) return fail(submenus.error());

  std::vector<shell::MenuHandle> order{*hide, *settings};
  order.insert(order.end(), submenus->begin(), submenus->end());
  if (arena) order.push_back(*arena);
  order.push_back(*sep);
  order.push_back(*quit);
  auto menu = tray.create_menu(order);
  if (!menu) return fail(menu.error());

  {
    // Stored before the hook and the icon are set up, so neither can run against empty handles.
    std::lock_guard lock(items_mu);
    items = TrayItems{&tray, *hide, std::move(pets)};
  }
  stage::set_away_retitle([](const stage::RosterEntry& pet, bool away) {
    std::vector<shell::MenuHandle> targets;
    shell::Tray* t = nullptr;
    {
      // Copies the handles under the lock and retitles after releasing it, so the tray is not
      // called with items_mu held.
      std::lock_guard lock(items_mu);
      t = items.tray;
      for (const auto& [id, item] : items.pets)
        if (id == pet.id) targets.push_back(item);
    }
    if (!t) return;
    const std::string text = with_name(away ? roster_table::kTrayBringOut : roster_table::kTrayPutAway, pet.name);
    for (auto item : targets) (void)t->set_menu_item_text(item, text);
  });
  // This hook and the icon's handler below keep a reference to app, so app must live as long as
  // either can be called.
  stage::set_open_bar([&app](std::string_view page) { (void)bar_place::open_team_window(app.shell, page); });

  return tray.create_tray_icon("main", app.config.default_window_icon, std::string(kTrayTooltip), *menu,
                               [&app](std::string_view id) { on_tray_menu_event(app, id); });
}

void on_tray_menu_event(App& app, std::string_view id) {
  if (id == "quit") {
    app.shell.exit_app(0);
    return;
  }
  if (id == "hide") {
    // The item's text names the next action: if the companions are visible, a click sets "Show
    // Brambles" and stores false.
    const bool was = stage::pets_visible.load();
    shell::Tray* t = nullptr;
    shell::MenuHandle hide = -1;
    {
      std::lock_guard lock(items_mu);
      t = items.tray;
      hide = items.hide;
    }
    // A failed retitle still flips the flag.
    if (t) (void)t->set_menu_item_text(hide, was ? "Show Brambles" : "Hide Brambles");
    stage::pets_visible.exchange(!was);
    return;
  }
  // An id with this prefix ends here, even when parse_stage_menu_id finds no action in it.
  if (id.size() >= 6 && id.starts_with("stage:")) {
    if (auto action = stage::parse_stage_menu_id(id)) stage::run_stage_menu_action(app.shell, *action);
    return;
  }
  if (id == "arena") {
    (void)arena::open_arena_window(app.shell);
    return;
  }
  if (id == "settings") {
    (void)bar_place::open_team_window(app.shell, "home");
    return;
  }
}

}  // namespace bramble
