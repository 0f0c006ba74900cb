/*
 * Takes an update from the first question to the started installer. A check asks the service for a
 * release record and wraps it in an Offer; choosing a key rebinds that offer to the embedded key
 * named by its signature; the download then streams the package to disk. Each Offer carries its
 * own copy of the Updater, so later steps find their key, time limit and shared app data in it.
 * The download verifies nothing: the caller must run one of the verify functions before passing
 * bytes to the install step.
 */
#include "updates/updater.h"

#include <fcntl.h>
#include <unistd.h>

#include "shell/json.h"
#include "updates/install.h"
#include "updates/minisign.h"
#include "updates/state.h"

namespace bramble::updates {

namespace {

using nlohmann::json;

std::string percent_encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned so that bytes from 0x80 up stay positive and both halves index hex within 0
  // to 15. For example "1.0+b" becomes "1.0%2Bb".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // Searching resumes behind the inserted text, so a replacement that contains the placeholder is
  // not expanded again. An empty `from` would match for ever.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

RedirectRule redirect_rule(const UpdaterApp& app) {
  // The closure owns a copy of the hosts and so does not depend on how long `app` lives.
  const std::vector<std::string> hosts = app.trust.hosts;
  return [hosts](std::string_view target, std::span<const std::string> requested) {
    return update_redirect_policy(target, requested, hosts);
  };
}

HttpRequest request_for(const Updater& updater, std::string url, std::size_t max_body) {
  HttpRequest r;
  r.url = std::move(url);
  r.total_limit = updater.limit;
  r.max_body = max_body;
  r.follow = redirect_rule(*updater.app);
  return r;
}

bool success(long status) { return status >= 200 && status <= 299; }

}  // namespace

std::optional<Updater> build_updater(std::shared_ptr<const UpdaterApp> app, std::string_view key_text,
                                     unsigned bucket, bool bad, std::chrono::seconds limit) {
  std::string endpoint = update_endpoint(app->trust.service_base, bucket, bad);
  if (!is_valid_url(endpoint)) return std::nullopt;
  // `app` is moved from here, after its last use for the endpoint above.
  return Updater{std::move(app), std::move(endpoint), std::string(key_text), limit};
}

// A field of the wrong type counts as missing, which also keeps the get calls at the end from
// throwing.
std::optional<Release> read_release(const json& record) {
  if (!record.is_object()) return std::nullopt;
  auto version = record.find("version");
  auto platforms = record.find("platforms");
  if (version == record.end() || !version->is_string()) return std::nullopt;
  if (platforms == record.end() || !platforms->is_object()) return std::nullopt;
  auto mine = platforms->find(std::string(kUpdatePlatform));
  if (mine == platforms->end() || !mine->is_object()) return std::nullopt;
  auto url = mine->find("url");
  auto signature = mine->find("signature");
  if (url == mine->end() || !url->is_string() || signature == mine->end() || !signature->is_string()) {
    return std::nullopt;
  }
  return Release{version->get<std::string>(), url->get<std::string>(), signature->get<std::string>()};
}

std::optional<Offer> rebuild_offer(const Updater& updater, const json& record) {
  auto release = read_release(record);
  if (!release || !update_version_differs(updater.app->version, release->version)) return std::nullopt;
  return Offer{std::move(*release), record, updater};
}

CheckResult update_check(const Updater& updater) {
  std::string url = updater.endpoint;
  replace_all(url, "{{target}}", kUpdateTarget);
  replace_all(url, "{{arch}}", kUpdateArch);
  // The version may hold characters such as '+' that mean something else in an address; target and
  // arch are plain constants.
  replace_all(url, "{{current_version}}", percent_encode(updater.app->version));

  std::string body;
  HttpRequest request = request_for(updater, std::move(url), kMaxRecordBytes);
  request.sink = [&body](std::string_view piece) {
    body.append(piece);
    return true;
  };
  auto answer = http_get(updater.app->http, request);
  // An empty result carries the default outcome, Failed.
  if (!answer) return {};
  // Must come before the success test: 204 lies within 200 to 299, and its empty body would then
  // be reported as a failed parse.
  if (answer->status == 204) return {CheckOutcome::Nothing, std::nullopt};
  if (!success(answer->status)) return {};

  auto parsed = shell::parse_json(body);
  if (!parsed) return {};
  json record = std::move(*parsed);
  auto release = read_release(record);
  if (!release) return {};
  if (!update_version_differs(updater.app->version, release->version)) return {CheckOutcome::Nothing, std::nullopt};
  return {CheckOutcome::Offer, Offer{std::move(*release), std::move(record), updater}};
}

std::optional<Offer> choose_update_key(std::shared_ptr<const UpdaterApp> app, const Offer& offer,
                                       unsigned bucket) {
  if (!is_allowed_download_url(offer.release.url, app->trust.hosts)) return std::nullopt;
  auto sig_line = key_text_line(offer.release.signature);
  if (!sig_line) return std::nullopt;
  // A signature may carry either tag, a key just "Ed". The lengths are those of the decoded lines:
  // 2 tag bytes, 8 id bytes, then 64 of signature (74) or 32 of key (42).
  const std::string_view sig_tags[] = {"ED", "Ed"};
  auto sig_id = minisign_key_id(*sig_line, 74, sig_tags);
  if (!sig_id) return std::nullopt;

  const std::string_view key_tags[] = {"Ed"};
  for (const std::string* key : {&app->trust.key1, &app->trust.key2}) {
    auto key_line = key_text_line(*key);
    // An unusable key is passed over so that the other one still gets its turn. Matching ids
    // select a key; they do not prove the signature.
    if (!key_line) continue;
    auto key_id = minisign_key_id(*key_line, 42, key_tags);
    if (!key_id || *key_id != *sig_id) continue;
    auto updater = build_updater(app, *key, bucket, false, std::chrono::seconds(300));
    if (!updater) return std::nullopt;
    return rebuild_offer(*updater, offer.record);
  }
  return std::nullopt;
}

Status update_download(const Offer& offer, const std::filesystem::path& file) {
  // Close-on-exec keeps the descriptor out of programs started meanwhile. On failure the file
  // stays behind for the caller to deal with.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("package file cannot be written");
  bool write_failed = false;
  HttpRequest request = request_for(offer.updater, offer.release.url, kMaxPackageBytes);
  request.sink = [fd, &write_failed](std::string_view piece) {
    // write may take fewer bytes than asked, so the rest is offered again; an interrupted call is
    // simply repeated.
    while (!piece.empty()) {
      ssize_t n = ::write(fd, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        write_failed = true;
        return false;
      }
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };
  auto answer = http_get(offer.updater.app->http, request);
  // Closed whatever the sync says, or every failed download would keep a descriptor.
  const bool synced = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  // Disk errors are reported first, since a sink that stopped the transfer can make the request
  // fail as well.
  if (write_failed || !synced || !closed) return fail("package file cannot be written");
  if (!answer) return fail(answer.error());
  if (!success(answer->status)) return fail("download answered " + std::to_string(answer->status));
  return ok_status();
}

Status verify_update_signature(const Offer& offer, std::span<const std::uint8_t> bytes) {
  // The key is the one the offer is bound to, so an offer has to be rebuilt to be checked against
  // another.
  return verify_minisign(offer.updater.key_text, offer.release.signature, offer.version(), bytes);
}

Status verify_update_file(const Offer& offer, const std::filesystem::path& file) {
  return verify_minisign_file(offer.updater.key_text, offer.release.signature, offer.version(), file);
}

Status update_install(const Offer& offer, std::span<const std::uint8_t> verified) {
  const UpdaterApp& app = *offer.updater.app;
  auto started = start_quiet_installer(verified, app.install_dirs);
  // A failed start returns before the hooks, so the program keeps running.
  if (!started) return started;
  if (app.before_exit) app.before_exit();
  if (app.end_program) app.end_program();
  return ok_status();
}

}  // namespace bramble::updates
