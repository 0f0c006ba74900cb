/*
 * Opens the arena's single window, widens the content policy of its responses and, in dev mode,
 * can run a replay self-test in its page. For the self-test, the page load handler injects a
 * script that replays the fixture and sends its report back through the document title. The title
 * handler joins the pieces, and the finished report goes to a JSON file in the app data folder.
 * Both handlers share one GoldenRun, which holds the fixture, the pieces so far and the flag that
 * stops a second run. Environment variables switch these paths on and off.
 */
#include "arena/arena.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "arena/build_settings.h"
#include "shell/csp.h"
#include "shell/json.h"
#include "shell/paths.h"

namespace bramble::arena {
namespace {

// Keeps an unset variable (nullopt) apart from one set to an empty value. The view points into the
// environment itself, so it must not outlive a change to that variable.
std::optional<std::string_view> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string_view(v);
}

// A file that cannot be opened, a failed read and text that does not parse all give nullopt, so
// the caller cannot tell them apart.
std::optional<nlohmann::json> read_fixture(std::string_view path) {
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  auto parsed = shell::parse_json(text.str());
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// The simulation's scripts in their load order, for a page that has none.
constexpr const char* kSimScripts[] = {
    "sim/world.js",   "sim/kits.js",     "sim/courses.js", "sim/view.js",   "modes/perchrun.js", "modes/sandbox.js",
    "modes/raid.js", "modes/hill.js", "modes/relay.js", "modes/dance.js", "sim/index.js",
};

}  // namespace

// On unless the variable is exactly "0": unset compares as nullopt, which differs from "0". Dev
// mode needs exactly "1", so any other value leaves the arena on without it.
bool arena_enabled() { return env("BRAMBLE_ARENA") != std::optional<std::string_view>("0"); }
bool arena_dev_mode() { return env("BRAMBLE_ARENA") == std::optional<std::string_view>("1"); }

// The query is pasted unescaped into the page address, so only characters that need no escaping
// there pass. "mode=hill&seed=4" is accepted; a '%', '#', '/' or space rejects the whole string,
// as does a length over 200.
bool is_valid_arena_query(std::string_view q) {
  if (q.empty() || q.size() > 200) return false;
  for (char c : q) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '=' ||
                    c == '&' || c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Given "default-src 'self'", the result gains a connect-src with the arena host, an img-src of
// 'self' blob: and a script-src of 'self' 'wasm-unsafe-eval'. A policy that does not parse gives
// nullopt.
std::optional<std::string> widen_arena_csp(std::string_view csp) {
  auto policy = shell::CspPolicy::parse(csp);
  if (!policy) return std::nullopt;
  // Under CSP a directive that is present replaces default-src for its kind. One added below must
  // therefore start from these sources, or the page would lose what it could load before.
  std::vector<std::string> defaults;
  if (const auto* d = policy->find("default-src")) defaults = d->sources;

  const std::string host = BRAMBLE_ARENA_HOST_TEXT;
  // This list replaces an existing connect-src rather than adding to it, so sources the page's
  // policy named there are dropped.
  std::vector<std::string> connect{"'self'", "blob:", "https://" + host + ":8443", "wss://" + host + ":8443"};
  if (auto* d = policy->find("connect-src"))
    d->sources = connect;
  else
    policy->add("connect-src", connect);

  for (auto [name, source] : {std::pair<std::string_view, std::string_view>{"img-src", "blob:"},
                              {"script-src", "'wasm-unsafe-eval'"}}) {
    shell::CspDirective* d = policy->find(name);
    if (!d) d = &policy->add(std::string(name), defaults);
    shell::CspPolicy::allow(*d, source);
  }
  return policy->str();
}

// A response without the header stays without one, and a policy that cannot be widened is left as
// it was.
void arena_csp_hook(shell::AssetResponse& response) {
  const std::string* csp = response.header("Content-Security-Policy");
  if (!csp) return;
  if (auto widened = widen_arena_csp(*csp)) response.set_header("Content-Security-Policy", std::move(*widened));
}

// The label "arena" keeps this to one window: a second call brings the existing one forward and
// ignores its query. Only a failure to show it is reported; restoring and focusing are best
// effort.
Status open_arena_window(shell::Shell& shell, std::optional<std::string_view> query) {
  if (!arena_enabled()) return fail("arena is off");
  if (auto id = shell.find_window("arena")) {
    (void)shell.unminimize_window(*id);
    if (auto st = shell.show_window(*id); !st) return st;
    (void)shell.focus_window(*id);
    return ok_status();
  }
  shell::WebWindowSpec spec;
  spec.label = "arena";
  spec.page = "arena/arena.html";
  // A query that fails the check is dropped and the window opens on the plain page.
  if (query && is_valid_arena_query(*query)) spec.page += "?" + std::string(*query);
  spec.title = "Bramble Arena";
  spec.width = 1280;
  spec.height = 720;
  spec.min_width = 960;
  spec.min_height = 540;
  // The window holds its own hook; the shell keeps every window on the app's
  // pages.
  spec.on_response = [](std::string_view, shell::AssetResponse& r) { arena_csp_hook(r); };
  // An unreadable fixture is reported but does not stop the window from opening. A readable one is
  // ignored outside dev mode.
  if (auto path = env("BRAMBLE_ARENA_GOLDEN")) {
    auto fixture = read_fixture(*path);
    if (!fixture) {
      std::fprintf(stderr, "arena golden fixture not read: %.*s\n", int(path->size()), path->data());
    } else if (arena_dev_mode()) {
      // The handlers outlive this call, so they own the run jointly. The shell is held as a bare
      // pointer and must outlive them.
      auto run = std::make_shared<GoldenRun>();
      run->fixture = std::move(*fixture);
      shell::Shell* s = &shell;
      spec.on_page_load = [s, run](shell::WindowId id, std::string_view) { arena_golden_inject(*s, id, *run); };
      spec.on_title = [s, run](shell::WindowId id, std::string_view title) {
        if (auto whole = run->take_title(title)) {
          // Set before collecting, so that a page load from here on does not start the self-test
          // again.
          run->done = true;
          arena_golden_collect(*s, id, *whole);
        }
      };
    }
  }
  auto opened = shell.open_web_window(spec);
  if (!opened) return fail(opened.error());
  return ok_status();
}

// The variable's value serves as the query. Even a value that is no valid query opens the window,
// only without one.
void open_arena_at_start(shell::Shell& shell) {
  if (!arena_enabled() || !arena_dev_mode()) return;
  auto q = env("BRAMBLE_ARENA_OPEN");
  if (!q) return;
  if (auto st = open_arena_window(shell, *q); !st)
    std::fprintf(stderr, "arena window not opened: %s\n", st.error().c_str());
}

// The script loads the simulation only if the page lacks it, one file at a time because later
// files may need earlier ones. It waits up to 100 times 200 ms for a pending shot. Errors caught
// during the replays become a report too. The text is cut every 900 characters: 2000 go out as two
// pieces and a final title of 200, while exactly 900 go in the final title alone.
std::string arena_golden_script(const nlohmann::json& fixture) {
  // Re-serialised with every non-ASCII character escaped, then quoted again:
  // a JS string literal of plain ASCII that only JSON.parse reads.
  const std::string literal = nlohmann::json(fixture.dump(-1, ' ', true)).dump(-1, ' ', true);
  nlohmann::json files = nlohmann::json::array();
  for (const char* f : kSimScripts) files.push_back(f);
  return "(async () => {\n"
         "  const fixture = JSON.parse(" + literal + ");\n"
         "  const files = " + files.dump() + ";\n"
         "  const load = (src) => new Promise((ok, bad) => {\n"
         "    const el = document.createElement('script');\n"
         "    el.src = src;\n"
         "    el.onload = () => ok();\n"
         "    el.onerror = () => bad(new Error('load ' + src));\n"
         "    document.head.appendChild(el);\n"
         "  });\n"
         "  const wait = (ms) => new Promise((ok) => setTimeout(ok, ms));\n"
         "  let report;\n"
         "  try {\n"
         "    if (typeof globalThis.BrambleArena === 'undefined') for (const f of files) await load(f);\n"
         "    const sim = globalThis.BrambleArena;\n"
         "    const rows = fixture.replays.map((e) => {\n"
         "      const r = sim.replay(e.replay);\n"
         "      return { name: e.name, want: e.hash, got: r.finalHash, wantTicks: e.ticks, ticks: r.ticks,\n"
         "               same: r.finalHash === e.hash && r.ticks === e.ticks };\n"
         "    });\n"
         "    for (let i = 0; i < 100 && globalThis.__arenaShot === 'loading'; i++) await wait(200);\n"
         "    const shot = globalThis.__arenaShot;\n"
         "    report = { engine: navigator.userAgent, replays: rows.length,\n"
         "               ok: rows.length > 0 && rows.every((r) => r.same),\n"
         "               shot: shot === undefined || shot === null ? null : String(shot).slice(0, 400), rows };\n"
         "  } catch (e) {\n"
         "    report = { ok: false, error: e && e.stack ? String(e.stack) : String(e) };\n"
         "  }\n"
         // Titles lose runs of white space and anything past 1000 characters:
         // the text goes as printable ASCII without spaces, in pieces.
         "  const text = JSON.stringify(report).replace(/[^\\x21-\\x7e]/g,\n"
         "    (c) => '\\\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));\n"
         "  let at = 0;\n"
         "  for (; at + 900 < text.length; at += 900) {\n"
         "    document.title = '" + std::string(kGoldenPiecePrefix) + "' + text.slice(at, at + 900);\n"
         "    await wait(50);\n"
         "  }\n"
         "  document.title = '" + std::string(kGoldenTitlePrefix) + "' + text.slice(at);\n"
         "})();\n";
}

// Returns nothing until the final title arrives, then the joined text with the final prefix put
// back in front, since arena_golden_collect checks for it and strips it. Taking the pieces also
// empties them for a later report.
std::optional<std::string> GoldenRun::take_title(std::string_view title) {
  if (title.starts_with(kGoldenPiecePrefix)) {
    pieces.append(title.substr(kGoldenPiecePrefix.size()));
    return std::nullopt;
  }
  if (!title.starts_with(kGoldenTitlePrefix)) return std::nullopt;
  std::string whole = std::string(kGoldenTitlePrefix) + std::exchange(pieces, {});
  whole.append(title.substr(kGoldenTitlePrefix.size()));
  return whole;
}

void arena_golden_inject(shell::Shell& shell, shell::WindowId window, GoldenRun& run) {
  // A page loaded again before its report (its web process died) runs the
  // self-test anew; the pieces of a report it left are dropped.
  if (run.done.load()) return;
  run.pieces.clear();
  (void)shell.eval_in_window(window, arena_golden_script(run.fixture));
}

// The result is a record even for bad input, because the caller adds a "reopen" member and
// indexing an array or string by name would throw.
nlohmann::ordered_json arena_golden_report(std::string_view text) {
  auto parsed = shell::parse_json(text);
  if (!parsed) return {{"ok", false}, {"error", "unreadable report"}};
  // Only a record can carry the reopen check; anything else is a broken page.
  if (!parsed->is_object()) return {{"ok", false}, {"error", "report is not a record"}, {"report", *parsed}};
  // The first parse yields a type that sorts its keys, so the text is parsed again into one that
  // keeps their order.
  return nlohmann::ordered_json::parse(text);  // the page's member order
}

void arena_golden_collect(shell::Shell& shell, shell::WindowId window, std::string_view title) {
  if (!title.starts_with(kGoldenTitlePrefix)) return;
  auto report = arena_golden_report(title.substr(kGoldenTitlePrefix.size()));
  // The reporting window is still open, so this call should take the existing-window path, and the
  // count below shows whether a second one appeared.
  const bool reopened = static_cast<bool>(open_arena_window(shell));
  int count = 0;
  for (const auto& [id, label] : shell.list_windows()) count += label == "arena";
  report["reopen"] = {{"ok", reopened}, {"arena_windows", count}};
  (void)shell.eval_in_window(window, "document.title = 'Bramble Arena'");

  const auto dir = shell::app_data_dir();
  if (!dir) {
    std::fprintf(stderr, "arena golden result not written: no app data folder\n");
    return;
  }
  const auto path = *dir / "arena-golden-result.json";
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Without the replace handler, dump throws on text that is not valid UTF-8.
  out << report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
  // Closing first flushes the buffer, so a failed write shows in the check below, as does a folder
  // or file that could not be created.
  out.close();
  if (!out) {
    std::fprintf(stderr, "arena golden result not written: cannot write %s\n", path.c_str());
    return;
  }
  std::fprintf(stderr, "arena golden result: %s\n", path.c_str());
}

}  // namespace bramble::arena
