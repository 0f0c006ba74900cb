/*
 * Turns the desktop's window stack into the page call that tells the stage where other windows
 * are. read_perch_windows runs the first two steps: the enumeration passes each window through
 * perch_window_filter, which collects the usable ones in a PerchContext, and to_perch_windows then
 * maps their pixels to page points. stage_windows_call writes the result as JSON in a separate
 * step. The context lives for one enumeration, so nothing is kept between readings.
 */
#include "perches/perches.h"

#include <algorithm>
#include <cmath>

#include "bramble_gen/stage_calls.h"
#include "perches/numbers.h"

namespace bramble::perches {

bool perch_window_filter(const shell::WindowReading& window, PerchContext& ctx) {
  const auto& info = window.info;
  const shell::NativeWindow id = window.id;
  if (!info) return true;  // gone meanwhile
  if (!info->visible || info->minimized || info->title_length == 0 || info->tool) return true;
  // A pid of 0 is not compared, otherwise such a window would count as ours whenever own_pid is
  // still at its default of 0.
  if (ctx.own_windows.count(id) != 0 || (info->pid != 0 && info->pid == ctx.own_pid)) return true;
  if (info->cloaked || info->shell) return true;
  const auto& frame = window.frame;
  if (!frame) return true;
  // An empty or inverted frame is not listed, but the enumeration still goes on.
  if (frame->left < frame->right && frame->top < frame->bottom) {
    ctx.list.push_back({static_cast<std::int64_t>(id), frame->left, frame->top, frame->right, frame->bottom});
  }
  // The call that appends candidate 200 already returns false; rejected windows return true above,
  // so true does not mean that the window was kept.
  return ctx.list.size() < kMaxCandidates;
}

std::vector<PerchCandidate> enumerate_perch_candidates(shell::Desktop& desktop, std::uint32_t own_pid,
                                                       std::unordered_set<shell::NativeWindow> own_windows) {
  PerchContext ctx{own_pid, std::move(own_windows), {}};
  const auto stack = desktop.window_stack();
  // Read in batches no larger than the candidates still missing, so that no
  // window behind the last one kept is ever looked at.
  std::size_t next = 0;
  while (next < stack.size()) {
    // Never 0 here, since the loop below returns as soon as the list is full, so each round
    // advances. With 190 kept, room is 10 and the batch holds at most 10 windows.
    const std::size_t room = kMaxCandidates - ctx.list.size();
    const std::size_t n = std::min({room, std::size_t{32}, stack.size() - next});
    const std::vector<shell::NativeWindow> batch(stack.begin() + next, stack.begin() + next + n);
    next += n;
    for (const auto& w : desktop.read_windows(batch)) {
      if (!perch_window_filter(w, ctx)) return std::move(ctx.list);
    }
  }
  return std::move(ctx.list);
}

std::vector<PerchWindow> to_perch_windows(const std::vector<PerchCandidate>& candidates, const StageFrame& stage) {
  std::vector<PerchWindow> out;
  const double s = stage.s;
  for (const PerchCandidate& c : candidates) {
    const double x0 = (static_cast<double>(c.left) - stage.win_x) / s;
    const double x1 = (static_cast<double>(c.right) - stage.win_x) / s;
    const double ya = (static_cast<double>(c.top) - stage.win_y) / s;
    const double yb = (static_cast<double>(c.bottom) - stage.win_y) / s;
    // The size test takes the whole window, not just its part on the stage, and the edges are
    // inclusive. With win_x 100 and s 2, a window from 300 to 700 spans 100 to 300 points, 200
    // wide, and passes the width test.
    const bool kept = x1 - x0 >= 120 && yb - ya >= 80 && yb >= 0 && ya <= stage.h && x0 <= stage.w && x1 >= 0;
    if (!kept) continue;
    // Flips y, so top is the larger number: with h 900, ya 100 and yb 400 become top 800 and
    // bottom 500.
    out.push_back(PerchWindow{c.hwnd, x0, x1, stage.h - ya, stage.h - yb, ""});
  }
  return out;
}

std::optional<std::string> perch_window_text(const PerchWindow& w) {
  auto x0 = format_point(w.x0), x1 = format_point(w.x1), top = format_point(w.top), bottom = format_point(w.bottom);
  if (!x0 || !x1 || !top || !bottom) return std::nullopt;
  return "{\"id\":" + std::to_string(w.id) + ",\"x0\":" + *x0 + ",\"x1\":" + *x1 + ",\"top\":" + *top +
         ",\"bottom\":" + *bottom + ",\"app\":\"\"}";
}

PerchReading read_perch_windows(shell::Desktop& desktop, const StageFrame& stage, std::uint32_t own_pid,
                                std::unordered_set<shell::NativeWindow> own_windows) {
  auto candidates = enumerate_perch_candidates(desktop, own_pid, std::move(own_windows));
  return PerchReading{!candidates.empty(), to_perch_windows(candidates, stage)};
}

std::string stage_windows_call(const std::vector<PerchWindow>& windows) {
  std::string items;
  for (const PerchWindow& w : windows) {
    auto text = perch_window_text(w);
    // One unwritable window is left out instead of spoiling the call. The comma depends on what
    // has been written, not on the index, so a skipped first window leaves no leading comma.
    if (!text) continue;
    if (!items.empty()) items += ',';
    items += *text;
  }
  return stage::calls::stageWindows("[" + items + "]");
}

}  // namespace bramble::perches
