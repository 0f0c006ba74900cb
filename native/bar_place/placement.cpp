/*
 * Turns a dock request, the monitors and an optional centre into a size and top-left corner, and
 * applies them to the window. place_bar_window runs the whole path: stored request, monitor list,
 * given or saved centre, arithmetic, records, then the two window calls. Without a stored request
 * it does nothing and reports success. BarRecords carries the state from one call to the next
 * behind separate locks, since watcher threads and commands share it.
 */
#include "bar_place/placement.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "shell/files.h"
#include "shell/json.h"
#include "shell/numbers.h"

namespace bramble::bar_place {
namespace {

// min/max that give the other operand when one is not a number.
double nan_min(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double nan_max(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// Keeps whole numbers recognisable as floats: 12 is written as 12.0, while 0.5 and 1e+30 already
// show it. Infinity and not-a-number have no JSON form and become null, which the reader turns
// down.
std::string json_float(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest text that reads back the same
  std::string s(buf, r.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

bool same_monitor(const MonitorRect& a, const MonitorRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.scale == b.scale;
}

MonitorList list_monitors(const std::vector<shell::MonitorInfo>& infos) {
  MonitorList out;
  std::optional<MonitorRect> primary;
  for (const auto& m : infos) {
    // The arithmetic divides by the scale, so zero, negative and non-finite values are replaced by
    // 1.
    const double s = std::isfinite(m.scale) && m.scale > 0 ? m.scale : 1;
    MonitorRect r{static_cast<double>(m.work.x), static_cast<double>(m.work.y), static_cast<double>(m.work.width),
                  static_cast<double>(m.work.height), s};
    if (m.primary && !primary) primary = r;
    out.monitors.push_back(r);
  }
  // Finds the index by comparing values. Of two identical rectangles the first is chosen, which
  // gives the same placement; with no primary flagged, the index stays 0.
  if (primary) {
    for (std::size_t i = 0; i < out.monitors.size(); ++i) {
      if (same_monitor(out.monitors[i], *primary)) {
        out.primary = i;
        break;
      }
    }
  }
  return out;
}

// Measures the squared distance from the point to each rectangle, zero inside it. For a point at
// 2000, 500 and a monitor spanning 0 to 1920 by 0 to 1040, dx is 80, dy is 0 and d is 6400. On a
// tie the earlier monitor stays, and without a usable one the result is empty.
std::optional<std::size_t> nearest_monitor(const std::vector<MonitorRect>& monitors, PointF p) {
  std::optional<std::size_t> best;
  double best_d = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    if (!m.usable()) continue;
    const double dx = std::max({0.0, m.x - p.x, p.x - (m.x + m.w)});
    const double dy = std::max({0.0, m.y - p.y, p.y - (m.y + m.h)});
    const double d = dx * dx + dy * dy;
    if (!best || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

Result<Placement> compute_placement(const BarPlacementRequest& request, const MonitorList& list,
                                    std::optional<PointF> centre) {
  std::optional<std::size_t> mi;
  const bool primary_usable = list.primary < list.monitors.size() && list.monitors[list.primary].usable();
  // A centre outranks the primary monitor, so a bar dragged to another screen stays there. With
  // neither, the monitor nearest the origin serves.
  if (primary_usable && !centre) {
    mi = list.primary;
  } else {
    mi = nearest_monitor(list.monitors, centre.value_or(PointF{0, 0}));
  }
  if (!mi) return fail("no screen");
  const MonitorRect& m = list.monitors[*mi];
  const double s = m.scale;
  // Lengths are compared in logical pixels and scaled at the end. For length 600 docked at the top
  // of a 1920 wide monitor at scale 1.5, len is 618, the room is 1280 - 24 = 1256, and the bar
  // becomes 927 by 123 physical pixels.
  const double len = request.length + kLengthMargin;
  const bool upright = request.dock == "left" || request.dock == "right";
  Placement p;
  if (upright) {
    p.width = kCross * s;
    p.height = std::min(len, std::max(m.h / s - kScreenMargin, kCross)) * s;
  } else {
    p.width = std::min(len, std::max(m.w / s - kScreenMargin, kCross)) * s;
    p.height = kCross * s;
  }
  PointF c;
  // A given centre replaces the dock's position only; the dock has already decided whether the bar
  // stands upright.
  if (centre) {
    c = *centre;
  } else if (request.dock == "left") {
    c = {m.x + kEdgeDistance * s, m.y + m.h / 2};
  } else if (request.dock == "right") {
    c = {m.x + m.w - kEdgeDistance * s, m.y + m.h / 2};
  } else if (request.dock == "top") {
    c = {m.x + m.w / 2, m.y + kEdgeDistance * s};
  } else {
    c = {m.x + m.w / 2, m.y + m.h - kEdgeDistance * s};
  }
  // The far edge is applied first and the near edge last, so a bar larger than the work area
  // starts at its left or top and overhangs the other side. With x 0, width 100 and a bar of 123,
  // the inner limit is -23 and the result 0.
  p.left = nan_max(m.x, nan_min(c.x - p.width / 2, m.x + m.w - p.width));
  p.top = nan_max(m.y, nan_min(c.y - p.height / 2, m.y + m.h - p.height));
  return p;
}

int to_position(double v) { return shell::saturate_round<int>(v); }

int to_size(double v) {
  // The shell takes sizes as int; beyond that no window is real anyway.
  return v <= 0 ? 0 : shell::saturate_round<int>(v);
}

std::string saved_centre_json(PointF c) { return "{\"x\":" + json_float(c.x) + ",\"y\":" + json_float(c.y) + "}"; }

std::optional<PointF> read_saved_centre(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  auto parsed = shell::parse_json(ss.str());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& j = *parsed;
  // A missing key, a string or null all yield nothing, and one bad coordinate discards both.
  auto num = [&](const char* k) -> std::optional<double> {
    auto it = j.find(k);
    if (it == j.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  };
  auto x = num("x"), y = num("y");
  if (!x || !y) return std::nullopt;
  return PointF{*x, *y};
}

void write_saved_centre(const std::filesystem::path& file, PointF centre) {
  // Errors are dropped: the centre still holds in memory for this run, and only remembering it for
  // the next one is lost.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  (void)shell::write_file_atomically(file, saved_centre_json(centre), 0666);
}

std::optional<BarPlacementRequest> BarRecords::request() const {
  std::lock_guard lock(request_mu_);
  return request_;
}
void BarRecords::set_request(BarPlacementRequest r) {
  std::lock_guard lock(request_mu_);
  request_ = std::move(r);
}
std::optional<PointF> BarRecords::last_position() const {
  std::lock_guard lock(last_mu_);
  return last_;
}
void BarRecords::set_last_position(PointF p) {
  std::lock_guard lock(last_mu_);
  last_ = p;
}
// The first call settles the answer, and finding nothing is remembered too, so a missing file is
// not tried again on each placement. The lock is held during the read, which keeps two threads
// from both reading.
std::optional<PointF> BarRecords::saved_centre(const std::optional<std::filesystem::path>& file) {
  std::lock_guard lock(saved_mu_);
  if (saved_state_ == Saved::NotRead) {
    auto c = file ? read_saved_centre(*file) : std::nullopt;
    saved_state_ = c ? Saved::Known : Saved::None;
    if (c) saved_ = *c;
  }
  if (saved_state_ == Saved::Known) return saved_;
  return std::nullopt;
}
void BarRecords::set_saved_centre(PointF p) {
  std::lock_guard lock(saved_mu_);
  // Marking it known also stops a later first read of the file from replacing this newer value.
  saved_state_ = Saved::Known;
  saved_ = p;
}
// Takes the locks one after another, never two together. The old saved_ value may stay, as it is
// not returned until the state is Known again.
void BarRecords::reset() {
  {
    std::lock_guard lock(request_mu_);
    request_.reset();
  }
  {
    std::lock_guard lock(last_mu_);
    last_.reset();
  }
  std::lock_guard lock(saved_mu_);
  saved_state_ = Saved::NotRead;
}

BarRecords& bar_records() {
  static BarRecords r;
  return r;
}

Status place_bar_window(shell::Shell& shell, shell::WindowId bar, std::optional<PointF> centre, bool save,
                        const std::optional<std::filesystem::path>& data_dir) {
  BarRecords& rec = bar_records();
  const auto request = rec.request();
  if (!request) return ok_status();
  const MonitorList list = list_monitors(shell.query_monitors());
  const auto file = data_dir ? std::optional(*data_dir / "bar-place.json") : std::nullopt;
  // Order of preference: the caller's centre, then the saved one, then the dock's own position.
  std::optional<PointF> c = centre ? centre : rec.saved_centre(file);
  auto placed = compute_placement(*request, list, c);
  if (!placed) return fail(placed.error());
  const Placement& p = *placed;
  if (save) {
    // The middle after clamping is saved, not the centre asked for, so a bar dropped past an edge
    // is remembered where it really ended up.
    const PointF middle{p.left + p.width / 2, p.top + p.height / 2};
    rec.set_saved_centre(middle);
    if (file) write_saved_centre(*file, middle);
  }
  // Must come before the window calls: team_window_event compares the move they cause with this
  // record to tell it from an outside one.
  rec.set_last_position({p.left, p.top});
  if (auto st = shell.set_window_size(bar, to_size(p.width), to_size(p.height)); !st) return st;
  return shell.set_window_position(bar, {to_position(p.left), to_position(p.top)});
}

}  // namespace bramble::bar_place
