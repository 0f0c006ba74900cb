// Real parts for the update tests: temporary folders, minisign keys and
// signatures made with the minisign tool, a test CA made with openssl, and
// the HTTPS update service double (update_service.mjs) on 127.0.0.1.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "updates/http.h"
#include "updates/trust.h"

namespace bramble::updates::testing {

namespace fs = std::filesystem;

struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  fs::path path;
};

std::string read_text(const fs::path& p);
void write_text(const fs::path& p, const std::string& text);
std::string base64_of(const std::string& bytes);

// Runs a shell command; a failure fails the test run.
void run_or_die(const std::string& command);

struct TestKey {
  std::string text;  // base64 of the public key file
  fs::path secret;
};
TestKey make_key(const fs::path& dir, const std::string& name);

// The signature text (base64 of the .sig file); legacy gives "Ed", else "ED".
std::string sign_file(const TestKey& key, const fs::path& file, const std::string& trusted_comment,
                      bool legacy = false);

inline constexpr const char* kHost = "updates.test";
inline constexpr const char* kWwwHost = "www.updates.test";
inline constexpr const char* kDownloadHost = "dl.updates.test";
inline constexpr const char* kForeignHost = "elsewhere.test";

UpdateTrust test_trust(const TestKey& key1, const TestKey& key2);

struct LoggedRequest {
  std::string host;
  std::string url;  // path and query
};

// One service for a whole test program; routes are replaced per test.
class UpdateService {
 public:
  static UpdateService& get();
  ~UpdateService();

  void set_routes(const nlohmann::json& routes);
  std::vector<LoggedRequest> requests() const;
  void clear_log();
  // The HTTPS settings that reach this service: its CA and loopback ports.
  HttpOptions http() const;
  const fs::path& dir() const { return dir_.path; }

 private:
  UpdateService();
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A release record offering `version` from `url`.
nlohmann::json release_record(const std::string& version, const std::string& url, const std::string& signature);

}  // namespace bramble::updates::testing
