/*
 * Applies one message from the stage page to shared state and answers with nothing or a usage
 * text. The two lease messages run under the lease's own lock and return at once; the others run
 * under the stage state's lock. Work that takes another lock or calls into the shell is only noted
 * there, in after, action and line, and is done once that lock is released. The stage loop picks
 * up the changed state when a tick next reads it.
 */
#include "stage/messages.h"

#include "stage/pet_menu.h"
#include "stage/roster.h"
#include "stage/stage_log.h"
#include "stage/state.h"

namespace bramble::stage {
namespace {

// A JSON integer as written: not a fraction, not a float that happens to be whole.
bool is_json_integer(const nlohmann::json& v) { return v.is_number_integer(); }

}  // namespace

std::optional<std::string> apply_tag(TagLease& lease, const nlohmann::json& v, std::uint64_t t) {
  static const std::string usage = "tag: [1, n] or [0]";
  if (!v.is_array() || v.empty() || !is_json_integer(v[0])) return usage;
  if (v.size() == 1 && v[0] == 0) {
    lease = TagLease{};
    return std::nullopt;
  }
  // n must be a non-negative integer but is not kept: [1, 7] and [1, 0] do the same, while [1, -1]
  // and [1, 2.0] are refused.
  const bool start = v.size() == 2 && v[0] == 1 && is_json_integer(v[1]) &&
                     (v[1].is_number_unsigned() || v[1].get<std::int64_t>() >= 0);
  if (!start) return usage;
  // The flag outlasts the round it ended, so a page that keeps renewing is refused until it sends
  // [0] or ready.
  if (lease.over) return std::string("tag: the five minutes are over");
  if (!lease.active) {
    lease.active = true;
    lease.start_ms = t;
    lease.app_seen = false;
    lease.deadline_ms = t + kLeaseGraceMs;
    lease.last_renew_ms = t;
  } else {
    // A t before the last renewal counts as no time passed, since the unsigned difference would
    // wrap to a huge value. A renewal sooner than kLeaseRenewMs succeeds without moving the
    // deadline, and start_ms stays, so renewing cannot stretch a round past its cap.
    const std::uint64_t since = t >= lease.last_renew_ms ? t - lease.last_renew_ms : 0;
    if (since >= kLeaseRenewMs) {
      lease.deadline_ms = t + kLeaseGraceMs;
      lease.last_renew_ms = t;
    }
  }
  return std::nullopt;
}

std::optional<std::string> handle_stage_post(shell::Shell& shell, std::string_view name, const nlohmann::json& v) {
  if (name == "tag") {
    return tag_lease().with([&](TagLease& lease) { return apply_tag(lease, v, now_ms()); });
  }
  if (name == "tagzones") {
    return tag_lease().with([&](TagLease& lease) -> std::optional<std::string> {
      if (!v.is_array() || v.size() > kMaxTagZones) return "tagzones: a list of at most 48";
      auto zones = parse_box_list(v);
      if (!zones) return "tagzones: each four numbers, x0 <= x1, y0 <= y1";
      lease.zones = std::move(*zones);
      return std::nullopt;
    });
  }

  // What a message leaves to do once the stage state's lock is released.
  enum class After { Nothing, ClearLease, Choose, Log } after = After::Nothing;
  std::optional<StageMenuAction> action;
  std::string line;

  auto error = stage_state().with([&](StageState& s) -> std::optional<std::string> {
    if (name == "rects") {
      if (!v.is_array() || v.size() > kMaxRects) return "rects: a list of at most eight";
      auto rects = parse_box_list(v);
      if (!rects) return "rects: each four numbers, x0 <= x1, y0 <= y1";
      s.rects = std::move(*rects);
      return std::nullopt;
    }
    if (name == "grab" || name == "poll") {
      if (!v.is_boolean()) return "a yes or no";
      (name == "grab" ? s.grab : s.poll) = v.get<bool>();
      return std::nullopt;
    }
    if (name == "ready") {
      s.ready = true;
      // Counting lets the loop notice a reload even when ready was already true.
      ++s.ready_count;
      s.menu_shown = false;
      after = After::ClearLease;
      return std::nullopt;
    }
    if (name == "menubox") {
      if (v.is_null()) {
        s.menu_shown = false;
        return std::nullopt;
      }
      auto box = parse_box(v);
      if (!box) return "menubox: four numbers, x0 <= x1, y0 <= y1, or null";
      s.menu_shown = true;
      s.menu_box = *box;
      // A new serial marks a newly opened menu even at the same place; menumove leaves it alone.
      ++s.menu_serial;
      return std::nullopt;
    }
    if (name == "menumove") {
      auto box = parse_box(v);
      if (!box) return "menumove: four numbers, x0 <= x1, y0 <= y1";
      if (s.menu_shown) s.menu_box = *box;
      return std::nullopt;
    }
    if (name == "choose") {
      if (!v.is_string()) return "choose: a menu item of a stage character";
      action = parse_stage_menu_id(v.get_ref<const std::string&>());
      if (!action) return "choose: a menu item of a stage character";
      // These parse as valid ids but are refused before menu_shown changes, so the menu still
      // counts as open.
      if (action->kind == StageMenuAction::Away || action->kind == StageMenuAction::Out) {
        return "choose: not a pet menu item";
      }
      s.menu_shown = false;
      after = After::Choose;
      return std::nullopt;
    }
    if (name == "log") {
      if (!v.is_string()) return "log: text";
      // Sanitized first, so the limit applies to the text that is really appended.
      line = std::string(cut_utf8(sanitize_log_text(v.get_ref<const std::string&>()), kLogLineMax));
      after = After::Log;
      return std::nullopt;
    }
    return "not a stage message: " + std::string(name);
  });
  if (error) return error;

  switch (after) {
    case After::ClearLease:
      tag_lease().replace(TagLease{});
      break;
    case After::Choose:
      run_stage_menu_action(shell, *action);
      break;
    case After::Log:
      append_stage_log(line);
      break;
    case After::Nothing:
      break;
  }
  return std::nullopt;
}

}  // namespace bramble::stage
