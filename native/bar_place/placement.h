// Where the bar goes: the monitor, its size and position inside the work
// area, and the centre remembered in bar-place.json. Pure arithmetic on
// physical pixels, plus that one file.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace bramble::bar_place {

struct MonitorRect {
  double x = 0, y = 0, w = 0, h = 0, scale = 1;
  bool usable() const { return w > 0 && h > 0; }
};
bool same_monitor(const MonitorRect& a, const MonitorRect& b);  // all five, exact

struct PointF {
  double x = 0, y = 0;
  bool operator==(const PointF&) const = default;
};

struct BarPlacementRequest {
  std::string dock;  // left, right, top or bottom
  double length = 0;  // logical px, 280..682
};

inline constexpr double kCross = 82;
inline constexpr double kLengthMargin = 18;
inline constexpr double kScreenMargin = 24;
inline constexpr double kEdgeDistance = 53;

// Work areas from the shell's monitors, and the index of the primary one.
struct MonitorList {
  std::vector<MonitorRect> monitors;
  std::size_t primary = 0;
};
MonitorList list_monitors(const std::vector<shell::MonitorInfo>& infos);

std::optional<std::size_t> nearest_monitor(const std::vector<MonitorRect>& monitors, PointF p);

// The outcome of the arithmetic: size and top-left, physical px.
struct Placement {
  double width = 0, height = 0, left = 0, top = 0;
};
// Error "no screen" when no monitor is usable.
Result<Placement> compute_placement(const BarPlacementRequest& request, const MonitorList& list,
                                    std::optional<PointF> centre);

// Rounded half away from zero and clamped; not-a-number becomes 0.
int to_position(double v);
int to_size(double v);

// bar-place.json: {"x":…,"y":…} compact, sorted, floats; none unless both are
// finite numbers.
std::optional<PointF> read_saved_centre(const std::filesystem::path& file);
void write_saved_centre(const std::filesystem::path& file, PointF centre);
std::string saved_centre_json(PointF centre);

// The process-wide records of the bar, each behind its own lock.
class BarRecords {
 public:
  std::optional<BarPlacementRequest> request() const;
  void set_request(BarPlacementRequest r);
  std::optional<PointF> last_position() const;
  void set_last_position(PointF p);
  // The saved centre, read from `file` once on first need.
  std::optional<PointF> saved_centre(const std::optional<std::filesystem::path>& file);
  void set_saved_centre(PointF p);
  void reset();  // tests

 private:
  mutable std::mutex request_mu_, last_mu_, saved_mu_;
  std::optional<BarPlacementRequest> request_;
  std::optional<PointF> last_;
  enum class Saved { NotRead, None, Known } saved_state_ = Saved::NotRead;
  PointF saved_;
};
BarRecords& bar_records();

// Sizes and moves the bar window; the one placement operation.
Status place_bar_window(shell::Shell& shell, shell::WindowId bar, std::optional<PointF> centre, bool save,
                        const std::optional<std::filesystem::path>& data_dir);

}  // namespace bramble::bar_place
