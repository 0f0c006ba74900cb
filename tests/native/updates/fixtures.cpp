/*
 * Backs the updater tests with real outside programs: minisign makes keys and signatures, openssl
 * makes a private certificate authority, and node runs the update service. Constructing
 * UpdateService creates the certificates, starts the service and waits for its port. From then on
 * the tests steer it through files in one temporary folder, with routes.json going in and
 * requests.log coming back. A setup step that fails aborts the whole run, since later results
 * would mean nothing.
 */
#include "fixtures.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <sodium.h>

extern char** environ;

namespace bramble::updates::testing {

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "bramble-updates-XXXXXX").string();
  if (!::mkdtemp(templ.data())) {
    std::cerr << "no temporary folder\n";
    std::abort();
  }
  path = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// A missing file reads as an empty string, and callers rely on it: no request log means no
// requests, and no port file ends as port 0.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string base64_of(const std::string& bytes) {
  // The length macro counts the closing zero byte, so 3 bytes give 5 here, and the resize below
  // cuts that to the 4 characters of text.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

void run_or_die(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0) {
    std::cerr << "fixture command failed: " << command << "\n";
    std::abort();
  }
}

// Inside single quotes the shell takes everything literally, so only a quote needs care: it's
// becomes 'it'\''s', which closes, adds one and opens again.
static std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

TestKey make_key(const fs::path& dir, const std::string& name) {
  const fs::path pub = dir / (name + ".pub"), sec = dir / (name + ".sec");
  run_or_die("minisign -G -W -f -p " + quoted(pub) + " -s " + quoted(sec));
  return {base64_of(read_text(pub)), sec};
}

std::string sign_file(const TestKey& key, const fs::path& file, const std::string& trusted_comment, bool legacy) {
  const fs::path sig = fs::path(file.string() + ".sig");
  run_or_die("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(key.secret) + " -m " +
             quoted(file) + " -x " + quoted(sig) + " -t " + quoted(trusted_comment));
  return base64_of(read_text(sig));
}

UpdateTrust test_trust(const TestKey& key1, const TestKey& key2) {
  return {std::string("https://") + kHost, {kHost, kWwwHost, kDownloadHost}, key1.text, key2.text};
}

UpdateService& UpdateService::get() {
  static UpdateService service;
  return service;
}

UpdateService::UpdateService() {
  const fs::path d = dir_.path;
  const std::string q = quoted(d.string());
  // A CA of the test's own and a server certificate for every host the tests use.
  run_or_die("cd " + q +
             " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key"
             " -out ca.crt -days 2 -subj '/CN=Bramble update test CA'"
             " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
  // The foreign host is in the certificate but not in test_trust, so a refusal to talk to it comes
  // from the host rules and not from TLS.
  write_text(d / "server.ext", std::string("subjectAltName=DNS:") + kHost + ",DNS:" + kWwwHost + ",DNS:" +
                                   kDownloadHost + ",DNS:" + kForeignHost + "\n");
  run_or_die("cd " + q +
             " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key"
             " -out server.csr -subj '/CN=" + kHost + "'"
             " && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2"
             " -extfile server.ext -out server.crt");

  const std::string script = std::string(UPDATES_TEST_SOURCE_DIR) + "/update_service.mjs";
  const std::string dir_text = d.string();
  const char* argv[] = {"node", script.c_str(), dir_text.c_str(), nullptr};
  if (posix_spawnp(&pid_, "node", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    std::cerr << "update service not started\n";
    std::abort();
  }
  // Waits up to 200 times 50 ms, about 10 s, for the service to write its port. If it never does,
  // the text is empty, atoi gives 0 and the run stops.
  for (int i = 0; i < 200 && !fs::exists(d / "port"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  port_ = std::atoi(read_text(d / "port").c_str());
  if (port_ <= 0) {
    std::cerr << "update service gave no port\n";
    std::abort();
  }
}

UpdateService::~UpdateService() {
  // Waiting for the child matters: dir_ is removed after this body, and the service must be done
  // with it by then.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

void UpdateService::set_routes(const nlohmann::json& routes) {
  // Writing aside and renaming means the service sees the old table or the new one, never half of
  // one.
  write_text(dir_.path / "routes.json.tmp", routes.dump());
  fs::rename(dir_.path / "routes.json.tmp", dir_.path / "routes.json");
}

std::vector<LoggedRequest> UpdateService::requests() const {
  std::vector<LoggedRequest> out;
  std::istringstream lines(read_text(dir_.path / "requests.log"));
  for (std::string line; std::getline(lines, line);) {
    auto j = nlohmann::json::parse(line);
    out.push_back({j["host"], j["url"]});
  }
  return out;
}

void UpdateService::clear_log() {
  std::error_code ec;
  fs::remove(dir_.path / "requests.log", ec);
}

HttpOptions UpdateService::http() const {
  HttpOptions o;
  o.ca_file = (dir_.path / "ca.crt").string();
  // Each entry sends port 443 of a test host to the local service, while URLs and the certificate
  // check keep the real name.
  for (const char* host : {kHost, kWwwHost, kDownloadHost, kForeignHost}) {
    o.connect_to.push_back(std::string(host) + ":443:127.0.0.1:" + std::to_string(port_));
  }
  return o;
}

nlohmann::json release_record(const std::string& version, const std::string& url, const std::string& signature) {
  return {{"version", version},
          {"notes", "Fixes."},
          {"pub_date", "2026-12-01T00:00:00Z"},
          {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
}

}  // namespace bramble::updates::testing
