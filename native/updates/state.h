// What the update thread remembers across starts: updates.json (the record
// below, compact JSON with sorted keys) and update.pkg (a verified package).
// Only the update thread touches these files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/files.h"

namespace bramble::updates {

struct UpdatePaths {
  std::filesystem::path state;    // <app data>/updates.json
  std::filesystem::path package;  // <app data>/update.pkg

  static UpdatePaths in(const std::filesystem::path& app_data);
};

struct PendingUpdate {
  std::string version;
  nlohmann::json json;  // the service's release record, as received
  std::uint32_t tries = 0;
  bool operator==(const PendingUpdate&) const = default;
};

struct UpdateState {
  std::uint64_t last_check = 0;
  std::string boot_version;
  std::uint32_t boot_starts = 0;
  std::optional<std::uint8_t> bucket;
  std::optional<PendingUpdate> pending;
  std::string gave_up_version;
  std::uint64_t gave_up_at = 0;
  bool operator==(const UpdateState&) const = default;
};

// Never fails: whatever cannot be read takes its default.
UpdateState read_update_state(const std::filesystem::path& state_path);
UpdateState parse_update_state(std::string_view text);
// The exact text written: one line, keys sorted at every level.
std::string serialize_update_state(const UpdateState& state);
// Through "<name>.tmp" and a rename; failures are silent (the next write retries).
void write_update_state(const std::filesystem::path& state_path, const UpdateState& state);

// Forgets the staged package, deletes update.pkg and writes the state.
void drop_pending_update(const UpdatePaths& paths, UpdateState& state);

// The rollout bucket, 0 to 99, drawn on first use; the caller writes the state.
std::uint8_t random_bucket(UpdateState& state);

// Counts this start of `running_version`; true when the running version is
// bad: the two starts before this one each ended before 60 s of running.
bool note_boot_start(UpdateState& state, const std::string& running_version);

// Whole seconds since 1970 from the system clock; 0 before 1970.
std::uint64_t unix_now_secs();

// Packages larger than this are neither downloaded nor read.
inline constexpr std::size_t kMaxPackageBytes = 256u << 20;
// Release records (and so the stored copy) larger than this are refused.
inline constexpr std::size_t kMaxRecordBytes = 1u << 20;

// The whole file, or none when it cannot be read or is larger than `max`.
std::optional<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, std::size_t max);

using shell::tmp_sibling;
using shell::write_file_atomically;

}  // namespace bramble::updates
