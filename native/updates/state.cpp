/*
 * Keeps the updater's memory between starts: JSON text becomes an UpdateState, callers change that
 * in memory, and it is written back whole. Reading is lenient field by field, so in a document
 * that parses, one damaged entry does not cost the others. random_bucket and note_boot_start
 * change just the struct and leave the write to the caller, while drop_pending_update also deletes
 * the package and writes the state.
 */
#include "updates/state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <sodium.h>

#include "shell/json.h"

namespace bramble::updates {

namespace {

using nlohmann::json;

// Only a plain non-negative integer literal counts; nlohmann reads anything
// with a fraction or an exponent as a float, and negatives as signed.
std::optional<std::uint64_t> whole_number(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

// Points into `obj`, so the result is valid only while that document lives unchanged.
const std::string* string_at(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}


}  // namespace

UpdatePaths UpdatePaths::in(const std::filesystem::path& app_data) {
  return {app_data / "updates.json", app_data / "update.pkg"};
}

UpdateState parse_update_state(std::string_view text) {
  UpdateState s;
  // The pending record sits two levels down and may itself use the whole limit.
  auto parsed = shell::parse_json(text, shell::kMaxJsonDepth + 2);
  if (!parsed || !parsed->is_object()) return s;
  const json& doc = *parsed;

  if (auto p = doc.find("pending"); p != doc.end() && p->is_object()) {
    const std::string* version = string_at(*p, "version");
    auto rec = p->find("json");
    // A pending record needs both its version and the release object; with either missing it is
    // dropped whole, while a bad `tries` just falls back to 0.
    if (version && rec != p->end() && rec->is_object()) {
      PendingUpdate pending{*version, *rec, 0};
      if (auto tries = whole_number(*p, "tries")) {
        // Clamped before narrowing: a bare cast would turn 4294967296 into 0 and start the count
        // afresh.
        pending.tries = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(*tries, std::numeric_limits<std::uint32_t>::max()));
      }
      s.pending = std::move(pending);
    }
  }
  // An out-of-range bucket stays unset, so random_bucket draws a new one.
  if (auto b = whole_number(doc, "bucket"); b && *b < 100) s.bucket = static_cast<std::uint8_t>(*b);
  if (auto lc = whole_number(doc, "last_check")) s.last_check = *lc;
  if (const std::string* v = string_at(doc, "boot_version")) s.boot_version = *v;
  if (auto n = whole_number(doc, "boot_starts")) {
    s.boot_starts = static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, 1000));
  }
  if (auto g = doc.find("gave_up"); g != doc.end() && g->is_object()) {
    if (const std::string* v = string_at(*g, "version")) s.gave_up_version = *v;
    if (auto at = whole_number(*g, "at")) s.gave_up_at = *at;
  }
  return s;
}

UpdateState read_update_state(const std::filesystem::path& state_path) {
  std::ifstream in(state_path, std::ios::binary);
  // A file that cannot be opened, as on a first start, gives the same defaults as unparseable
  // text.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parse_update_state(text.str());
}

std::string serialize_update_state(const UpdateState& s) {
  // nlohmann's object is an ordered map, so every level comes out sorted.
  json doc = json::object();
  doc["boot_starts"] = s.boot_starts;
  doc["boot_version"] = s.boot_version;
  if (s.bucket) doc["bucket"] = *s.bucket;
  if (!s.gave_up_version.empty()) doc["gave_up"] = {{"at", s.gave_up_at}, {"version", s.gave_up_version}};
  doc["last_check"] = s.last_check;
  if (s.pending) {
    doc["pending"] = {{"json", s.pending->json}, {"tries", s.pending->tries}, {"version", s.pending->version}};
  }
  // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, std::size_t max) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bool good = true;
  struct stat st {};
  // The reported size only sets the reservation. The limit is enforced in the loop on the bytes
  // actually read, since the file may grow meanwhile.
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) <= max) {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  std::vector<std::uint8_t> chunk(1 << 20);
  while (true) {
    ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) { good = false; break; }
    if (n == 0) break;
    // Tested before appending, so a file of exactly `max` bytes passes and one byte more fails. An
    // empty file gives an empty vector, not none.
    if (bytes.size() + static_cast<std::size_t>(n) > max) { good = false; break; }
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  ::close(fd);
  if (!good) return std::nullopt;
  return bytes;
}

void write_update_state(const std::filesystem::path& state_path, const UpdateState& state) {
  (void)write_file_atomically(state_path, serialize_update_state(state));
}

void drop_pending_update(const UpdatePaths& paths, UpdateState& state) {
  state.pending.reset();
  std::error_code ec;
  // With an error code, remove does not throw, and the state is written whether or not the file
  // was there.
  std::filesystem::remove(paths.package, ec);
  write_update_state(paths.state, state);
}

std::uint8_t random_bucket(UpdateState& state) {
  if (!state.bucket) {
    if (sodium_init() < 0) {
      // Without a random source every value is as good as another.
      state.bucket = static_cast<std::uint8_t>(
          std::chrono::system_clock::now().time_since_epoch().count() % 100);
    } else {
      state.bucket = static_cast<std::uint8_t>(randombytes_uniform(100));
    }
  }
  return *state.bucket;
}

bool note_boot_start(UpdateState& state, const std::string& running_version) {
  if (state.boot_version == running_version) {
    // The count before this start decides: for an unchanged version the first two starts return
    // false, and the third finds 2 and returns true. Another version begins again at 1.
    const std::uint32_t before = state.boot_starts;
    if (state.boot_starts != std::numeric_limits<std::uint32_t>::max()) ++state.boot_starts;
    return before >= 2;
  }
  state.boot_version = running_version;
  state.boot_starts = 1;
  return false;
}

std::uint64_t unix_now_secs() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // Cast to unsigned, a negative count would become a time in the far future.
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace bramble::updates
