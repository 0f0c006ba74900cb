// The companions the stage can show, who is put away, and whether they are
// shown at all. Shared between the UI thread and the stage thread.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bramble_gen/roster_table.h"

namespace bramble::stage {

using RosterEntry = roster_table::Pet;

// Roster order rules the stage's frames, stageCast, the tray's pet submenus
// and the away list of a reply. Written in src/roster.json.
inline constexpr const auto& ROSTER = roster_table::kPets;

// Exact comparison of the whole text.
std::optional<RosterEntry> find_roster_pet(std::string_view id);

// Initially true; the tray's hide item is its only writer.
extern std::atomic<bool> pets_visible;

// The ids put away, each at most once, the latest last. Behind its own lock;
// held only to search, edit or copy the list.
class AwayList {
 public:
  std::vector<std::string> copy() const;
  bool contains(std::string_view id) const;
  // Removes every copy of id; appends it again when away.
  void set(std::string_view id, bool away);
  void clear();

 private:
  mutable std::mutex mu_;
  std::vector<std::string> ids_;
};

AwayList& away_list();

// The roster ids, in roster order, that are not put away.
std::vector<std::string> out_pets();

// {"wanted": pets_visible, "away": roster ids in roster order that are away}.
nlohmann::ordered_json stage_state_payload(bool wanted, const std::vector<std::string>& away);
nlohmann::ordered_json stage_state_reply();

// Retitles a companion's put-away tray item; filled in by the tray. Called on
// the UI thread with no lock held.
using AwayRetitle = std::function<void(const RosterEntry& pet, bool away)>;
void set_away_retitle(AwayRetitle retitle);

// Puts a companion away or brings it out, then retitles its tray item.
void set_away(std::string_view id, bool away);

}  // namespace bramble::stage
