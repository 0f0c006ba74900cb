// Prints how long checking a 100 MiB package's signature takes and the peak
// memory of each way of checking it: streamed from the file (prehashed
// signatures, as after a download), the whole file read in (legacy
// signatures), and read into memory then checked (as before an install).
// Each way runs in a child process of its own so that its peak is its own.
// Needs the minisign tool; key and signatures are made in a temporary folder.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include <sodium.h>

#include "updates/minisign.h"
#include "updates/state.h"

namespace fs = std::filesystem;
using namespace bramble::updates;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string base64_of(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

void must(const std::string& cmd) {
  if (std::system((cmd + " >/dev/null 2>&1 </dev/null").c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
}

// Runs `work` in a child; prints its time and the child's peak resident size.
void measure(const char* name, const std::function<bool()>& work) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = work();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-34s %9.1f ms", name, ms);
    std::fflush(stdout);
    _exit(ok ? 0 : 2);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  std::printf("   peak RSS %7.1f MiB   %s\n", usage.ru_maxrss / 1024.0,
              WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "verified" : "NOT VERIFIED");
}

}  // namespace

int main() {
  if (sodium_init() < 0) return 1;
  char templ[] = "/tmp/bramble-verify-bench-XXXXXX";
  if (!mkdtemp(templ)) return 1;
  const fs::path dir = templ;
  const fs::path pkg = dir / "update.pkg";
  constexpr std::size_t kSize = 100u << 20;
  {
    std::ofstream out(pkg, std::ios::binary);
    std::mt19937_64 rng(7);
    std::string chunk(1 << 20, '\0');
    for (std::size_t done = 0; done < kSize; done += chunk.size()) {
      for (auto& c : chunk) c = static_cast<char>(rng());
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
  }
  const std::string q = "'" + dir.string() + "'";
  must("cd " + q + " && minisign -G -W -f -p k.pub -s k.sec");
  must("cd " + q + " && minisign -S -s k.sec -m update.pkg -x ed.sig -t 'version:0.7.26'");
  must("cd " + q + " && minisign -S -l -s k.sec -m update.pkg -x legacy.sig -t 'version:0.7.26'");
  const std::string key = base64_of(read_all(dir / "k.pub"));
  const std::string prehashed = base64_of(read_all(dir / "ed.sig"));
  const std::string legacy = base64_of(read_all(dir / "legacy.sig"));

  std::printf("package: 100 MiB\n");
  measure("prehashed, streamed from the file", [&] {
    return verify_minisign_file(key, prehashed, "0.7.26", pkg).ok();
  });
  measure("legacy, whole file read in", [&] {
    return verify_minisign_file(key, legacy, "0.7.26", pkg).ok();
  });
  measure("prehashed, in memory (install)", [&] {
    auto bytes = read_file_bytes(pkg, kMaxPackageBytes);
    return bytes && verify_minisign(key, prehashed, "0.7.26", *bytes).ok();
  });
  measure("legacy, in memory (install)", [&] {
    auto bytes = read_file_bytes(pkg, kMaxPackageBytes);
    return bytes && verify_minisign(key, legacy, "0.7.26", *bytes).ok();
  });
  fs::remove_all(dir);
  return 0;
}
