#include "arena/arena.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "arena/build_settings.h"
#include "shell/csp.h"

namespace bramble::arena {
namespace {

std::optional<std::string_view> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string_view(v);
}

}  // namespace

bool arena_enabled() { return env("BRAMBLE_ARENA") != std::optional<std::string_view>("0"); }
bool arena_dev_mode() { return env("BRAMBLE_ARENA") == std::optional<std::string_view>("1"); }

bool is_valid_arena_query(std::string_view q) {
  if (q.empty() || q.size() > 200) return false;
  for (char c : q) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '=' ||
                    c == '&' || c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> widen_arena_csp(std::string_view csp) {
  auto policy = shell::CspPolicy::parse(csp);
  if (!policy) return std::nullopt;
  std::vector<std::string> defaults;
  if (const auto* d = policy->find("default-src")) defaults = d->sources;

  const std::string host = BRAMBLE_ARENA_HOST_TEXT;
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

void arena_csp_hook(shell::AssetResponse& response) {
  const std::string* csp = response.header("Content-Security-Policy");
  if (!csp) return;
  if (auto widened = widen_arena_csp(*csp)) response.set_header("Content-Security-Policy", std::move(*widened));
}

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
  if (query && is_valid_arena_query(*query)) spec.page += "?" + std::string(*query);
  spec.title = "Bramble Arena";
  spec.width = 1280;
  spec.height = 720;
  spec.min_width = 960;
  spec.min_height = 540;
  // The window holds its own hook; the shell keeps every window on the app's
  // pages.
  spec.on_response = [](std::string_view, shell::AssetResponse& r) { arena_csp_hook(r); };
  auto opened = shell.open_web_window(spec);
  if (!opened) return fail(opened.error());
  return ok_status();
}

void open_arena_at_start(shell::Shell& shell) {
  if (!arena_enabled() || !arena_dev_mode()) return;
  auto q = env("BRAMBLE_ARENA_OPEN");
  if (!q) return;
  if (auto st = open_arena_window(shell, *q); !st)
    std::fprintf(stderr, "arena window not opened: %s\n", st.error().c_str());
}

}  // namespace bramble::arena
