// The update facility: an updater per ask or install, bound to one
// verification key and one time limit. It asks the service for an offer,
// downloads the package, verifies it and starts the quiet installer.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/result.h"
#include "updates/http.h"
#include "updates/trust.h"

namespace bramble::updates {

inline constexpr std::string_view kUpdateTarget = "linux";
inline constexpr std::string_view kUpdateArch = "x86_64";
// Where a release record lists this build's package.
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";
inline constexpr std::string_view kQuietInstallArg = "--quiet";

// What updaters need from the program.
struct UpdaterApp {
  std::string version;  // the running version
  UpdateTrust trust;
  HttpOptions http;
  // Folders for the private copy of the installer, tried in turn; an empty
  // path is the system's temp folder.
  std::vector<std::filesystem::path> install_dirs{std::filesystem::path()};
  // The shell's clean-up before exit, then the end of the program (exit code 0).
  std::function<void()> before_exit;
  std::function<void()> end_program;
};

struct Updater {
  std::shared_ptr<const UpdaterApp> app;
  std::string endpoint;  // placeholders still in it
  std::string key_text;
  std::chrono::seconds limit{300};
};

// None when the endpoint is not a valid address.
std::optional<Updater> build_updater(std::shared_ptr<const UpdaterApp> app, std::string_view key_text,
                                     unsigned bucket, bool bad, std::chrono::seconds limit);

// The fields of a release record this program uses.
struct Release {
  std::string version;
  std::string url;
  std::string signature;
};
std::optional<Release> read_release(const nlohmann::json& record);

struct Offer {
  Release release;
  nlohmann::json record;  // as received
  Updater updater;
  const std::string& version() const { return release.version; }
};

// An offer bound to `updater`; none when the record is not a release or
// offers the running version.
std::optional<Offer> rebuild_offer(const Updater& updater, const nlohmann::json& record);

enum class CheckOutcome { Offer, Nothing, Failed };
struct CheckResult {
  CheckOutcome outcome = CheckOutcome::Failed;
  std::optional<Offer> offer;
};
CheckResult update_check(const Updater& updater);

// The offer bound to the embedded key whose id signed it; none for a download
// address that is not allowed, a malformed signature or an unknown key id.
std::optional<Offer> choose_update_key(std::shared_ptr<const UpdaterApp> app, const Offer& offer,
                                       unsigned bucket);

// Streams the package into `file` (truncated first).
Status update_download(const Offer& offer, const std::filesystem::path& file);

Status verify_update_signature(const Offer& offer, std::span<const std::uint8_t> bytes);
Status verify_update_file(const Offer& offer, const std::filesystem::path& file);

// Starts the installer made of exactly `verified` in quiet mode, then runs the
// before-exit hook and ends the program. Success means the program is ending.
Status update_install(const Offer& offer, std::span<const std::uint8_t> verified);

}  // namespace bramble::updates
