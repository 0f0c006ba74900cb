/*
 * Looks up companions and keeps the list of those put away. Readers take a copy or a single answer
 * under the list's lock; the lists built for callers then walk the roster table, so they follow
 * its order rather than the order of putting away. A change through set_away updates the list
 * before it tells the retitle hook.
 */
#include "stage/roster.h"

#include <algorithm>

namespace bramble::stage {

std::atomic<bool> pets_visible{true};

std::optional<RosterEntry> find_roster_pet(std::string_view id) {
  for (const auto& e : ROSTER) {
    if (e.id == id) return e;
  }
  return std::nullopt;
}

std::vector<std::string> AwayList::copy() const {
  std::lock_guard lock(mu_);
  return ids_;
}

bool AwayList::contains(std::string_view id) const {
  std::lock_guard lock(mu_);
  return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

void AwayList::set(std::string_view id, bool away) {
  std::lock_guard lock(mu_);
  std::erase(ids_, id);
  if (away) ids_.emplace_back(id);
}

void AwayList::clear() {
  std::lock_guard lock(mu_);
  ids_.clear();
}

AwayList& away_list() {
  static AwayList list;
  return list;
}

std::vector<std::string> out_pets() {
  const auto away = away_list().copy();
  std::vector<std::string> out;
  for (const auto& e : ROSTER) {
    if (std::find(away.begin(), away.end(), e.id) == away.end()) out.emplace_back(e.id);
  }
  return out;
}

nlohmann::ordered_json stage_state_payload(bool wanted, const std::vector<std::string>& away) {
  nlohmann::ordered_json reply;
  reply["wanted"] = wanted;
  reply["away"] = nlohmann::ordered_json::array();
  // Walking the roster drops ids it does not know and gives the same order whatever the order of
  // away.
  for (const auto& e : ROSTER) {
    if (std::find(away.begin(), away.end(), e.id) != away.end()) reply["away"].push_back(e.id);
  }
  return reply;
}

nlohmann::ordered_json stage_state_reply() { return stage_state_payload(pets_visible.load(), away_list().copy()); }

namespace {
std::mutex retitle_mu;
AwayRetitle retitle_hook;
}  // namespace

void set_away_retitle(AwayRetitle retitle) {
  std::lock_guard lock(retitle_mu);
  retitle_hook = std::move(retitle);
}

void set_away(std::string_view id, bool away) {
  away_list().set(id, away);
  auto pet = find_roster_pet(id);
  AwayRetitle hook;
  {
    std::lock_guard lock(retitle_mu);
    // The hook runs from this copy after the lock is released, so it may itself call
    // set_away_retitle without deadlock. An id outside the roster is still listed but retitles
    // nothing.
    hook = retitle_hook;
  }
  if (pet && hook) hook(*pet, away);
}

}  // namespace bramble::stage
