/*
 * Carries calls and events between the pages and the shell. The scripts built here run in a page
 * and post JSON messages; Bridge::handle checks the page's origin, parses the message and
 * dispatches on its op, testing the grants of the window's label before it acts. Listen and
 * unlisten calls maintain listening_, which listeners() reads to find the windows for an event,
 * and event_delivery_script makes the text that hands an event to the page's handlers. mu_ guards
 * listening_ only, so the command handler has to be set before calls arrive.
 */
#include "shell/bridge.h"

#include "shell/command_args.h"
#include "shell/json.h"
#include "shell/text.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace bramble::shell {

// The slash that ends the prefix matters: without it a longer host name that merely begins with
// localhost would pass. The comparison is exact in letter case, and a shorter url simply compares
// unequal.
bool is_app_url(std::string_view url) {
  constexpr std::string_view prefix = "bramble://localhost/";
  return url.substr(0, prefix.size()) == prefix;
}

// The pointer leads into headers and is good only until that list changes. With duplicate names
// the first one wins.
const std::string* AssetResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (ascii_iequals(k, name)) return &v;
  }
  return nullptr;
}

void AssetResponse::set_header(std::string_view name, std::string value) {
  // The cast is sound because this method is not const, so the string found belongs to a
  // modifiable object. The existing entry keeps its place and the spelling of its name.
  if (auto* existing = const_cast<std::string*>(header(name))) {
    *existing = std::move(value);
    return;
  }
  headers.emplace_back(std::string(name), std::move(value));
}

std::string not_allowed_text(std::string_view what) {
  return "not allowed: " + std::string(what);
}

// The script does nothing when the page already has the bridge, so running it twice keeps the
// first set of listeners. The shell hears only of the first handler for an event name and of the
// removal of the last: two handlers cost one listen and one unlisten. If the shell refuses the
// listen, the name is forgotten, so a later attempt asks again. _deliver walks a copy of the set,
// so handlers may remove themselves, and rethrows a handler's error from a timer so that the
// remaining handlers still run.
const std::string& page_bridge_script() {
  // Replies travel as JSON text; rejections reach the page as plain text.
  static const std::string script = R"JS((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__SHELL__')) return;
  const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell;
  const listeners = new Map();
  const call = (msg) => {
    if (!port) return Promise.reject('the shell is not reachable');
    return port.postMessage(JSON.stringify(msg)).then(
      (r) => (typeof r === 'string' && r.length > 0 ? JSON.parse(r) : null),
      (e) => { throw (typeof e === 'string' ? e : (e && e.message) || String(e)); });
  };
  const orNull = (v) => (v === undefined ? null : v);
  const api = {
    invoke: (command, args) => call({ op: 'invoke', cmd: String(command), args: args === undefined ? {} : args }),
    listen: (event, handler) => {
      const name = String(event);
      let set = listeners.get(name);
      const first = !set;
      if (first) { set = new Set(); listeners.set(name, set); }
      set.add(handler);
      const stop = () => {
        const s = listeners.get(name);
        if (!s || !s.delete(handler)) return Promise.resolve();
        if (s.size > 0) return Promise.resolve();
        listeners.delete(name);
        return call({ op: 'unlisten', event: name });
      };
      if (!first) return Promise.resolve(stop);
      return call({ op: 'listen', event: name }).then(() => stop, (e) => {
        listeners.delete(name);
        throw e;
      });
    },
    emit: (event, payload) => call({ op: 'emit', event: String(event), payload: orNull(payload) }),
    emitTo: (target, event, payload) =>
      call({ op: 'emit_to', target: String(target), event: String(event), payload: orNull(payload) }),
    closeWindow: () => call({ op: 'close' }),
    views: (list) => call({ op: 'views', views: list }),
    getName: () => call({ op: 'app', what: 'name' }),
    getVersion: () => call({ op: 'app', what: 'version' }),
    getIdentifier: () => call({ op: 'app', what: 'identifier' }),
    _deliver: (event, payload) => {
      const set = listeners.get(event);
      if (!set) return;
      for (const h of Array.from(set)) {
        try { h({ event, payload }); } catch (e) { setTimeout(() => { throw e; }); }
      }
    },
  };
  Object.defineProperty(window, '__SHELL__', { value: Object.freeze(api), writable: false, configurable: false });
})();
)JS";
  return script;
}

std::optional<std::string> seeded_random_script(const char* seed) {
  if (seed == nullptr || *seed == '\0') return std::nullopt;
  // Any text names a seed: FNV-1a folds it to the generator's 32 bits.
  std::uint32_t h = 2166136261u;
  // The unsigned product wraps modulo 2^32, as the hash needs, and the cast keeps bytes above 0x7F
  // from being sign-extended. The seed "a" gives 3826002220, which becomes the script's starting
  // s.
  for (const char* c = seed; *c != '\0'; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
  // mulberry32: small, and its stream is uniform enough for the pages' picks.
  return "(() => {\n  let s = " + std::to_string(h) + R"JS(;
  Math.random = function random() {
    s = (s + 0x6D2B79F5) >>> 0;
    let t = Math.imul(s ^ (s >>> 15), s | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
})();
)JS";
}

// Does nothing in a page without the bridge script. Writing the name as JSON quotes and escapes
// it, so a quote mark in it cannot end the string literal. dump() throws on invalid UTF-8, so name
// and payload must be valid.
std::string event_delivery_script(std::string_view name, const nlohmann::json& payload) {
  return "window.__SHELL__ && window.__SHELL__._deliver(" + nlohmann::json(std::string(name)).dump() + ", " +
         payload.dump() + ");";
}

// Finds the view parameter in the query: "?x=1&view=left#top" gives "left". The first one decides,
// so a bad value gives an empty name even if a good one follows. Nothing is percent-decoded; a "%"
// makes the name invalid.
std::string child_view_name(std::string_view url) {
  const auto q = url.find('?');
  if (q == std::string_view::npos) return "";
  std::string_view query = url.substr(q + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    if (part.substr(0, 5) == "view=") {
      // Names are plain: letters, digits and - _ . ~, 1 to 64 of them.
      const std::string_view v = part.substr(5);
      if (v.empty() || v.size() > 64) return "";
      for (char c : v) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~';
        if (!plain) return "";
      }
      return std::string(v);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return "";
}

// All or nothing: the first bad entry fails the whole list, so the caller never places part of a
// layout. An empty list is valid and gives no views.
Result<std::vector<ChildView>> child_views_of(const nlohmann::json& list) {
  if (!list.is_array()) return fail("views: not a list");
  if (list.size() > kMaxChildViews) return fail("views: more than " + std::to_string(kMaxChildViews));
  constexpr double kMaxSide = 16384;
  std::vector<ChildView> out;
  for (const auto& v : list) {
    if (!v.is_object()) return fail("views: not a view");
    auto num = [&](const char* key) -> std::optional<double> {
      auto it = v.find(key);
      if (it == v.end() || !it->is_number()) return std::nullopt;
      const double d = it->get<double>();
      // The bound, which holds for positions as well as sizes and in both directions, is tested
      // before the casts to int below, so those cannot overflow.
      if (!std::isfinite(d) || std::abs(d) > kMaxSide) return std::nullopt;
      return std::round(d);
    };
    auto name = v.find("name");
    auto input = v.find("input");
    const auto x = num("x"), y = num("y"), w = num("w"), h = num("h");
    // The name is checked first because the later errors quote it.
    if (name == v.end() || !name->is_string() || name->get_ref<const std::string&>().empty() ||
        name->get_ref<const std::string&>().size() > 64)
      return fail("views: a view needs a name");
    // Sizes are tested after rounding: a width of 0.5 becomes 1 and passes, while 0.4 becomes 0
    // and is refused.
    if (!x || !y || !w || !h || *w < 1 || *h < 1) return fail("views: " + name->get<std::string>() + " has no box");
    if (input == v.end() || !input->is_boolean()) return fail("views: " + name->get<std::string>() + " has no input");
    out.push_back({name->get<std::string>(),
                   Rect{static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*w), static_cast<int>(*h)},
                   input->get<bool>()});
  }
  return out;
}

Bridge::Bridge(Shell& shell, const ShellOptions& options) : shell_(shell), options_(options) {}

void Bridge::set_command_handler(std::function<CommandReply(const CommandCall&)> handler) {
  handler_ = std::move(handler);
}

// With no check installed in the options, nothing is granted.
bool Bridge::granted(std::string_view label, std::string_view permission) const {
  return options_.check_command_grant && options_.check_command_grant(label, permission);
}

// Window, label and page_url come from the caller and not from the message, so a page cannot claim
// another window's grants by what it writes. Each path returns one reply, and nothing in the
// message is looked at before the origin test.
CommandReply Bridge::handle(WindowId window, std::string_view label, std::string_view page_url,
                            std::string_view message) {
  // A page of any other origin is granted nothing, whatever its window.
  if (!is_app_url(page_url)) return CommandReply::reject(std::string(kNotFromAppOrigin));

  auto parsed = parse_json(message);
  if (!parsed) {
    // Only the depth error is passed on to the page; other parse errors get the general text.
    if (parsed.error() == json_too_deep_text()) return CommandReply::reject("not a bridge call: " + parsed.error());
    return CommandReply::reject("not a bridge call");
  }
  nlohmann::json& msg = *parsed;
  // The contains test has to come before the indexing, since operator[] on a mutable object would
  // insert a null for a missing key.
  if (!msg.is_object() || !msg.contains("op") || !msg["op"].is_string()) {
    return CommandReply::reject("not a bridge call");
  }
  const std::string op = msg["op"];
  auto text_field = [&](const char* key) -> std::optional<std::string> {
    auto it = msg.find(key);
    if (it == msg.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };

  if (op == "invoke") {
    auto cmd = text_field("cmd");
    if (!cmd) return CommandReply::reject("not a bridge call");
    // For invoke the command's own name is the permission. It is tested before the arguments and
    // the handler, so a page without the grant gets the same answer whether or not the command
    // exists.
    if (!granted(label, *cmd)) return CommandReply::reject(not_allowed_text(*cmd));
    auto args = msg.find("args");
    if (args == msg.end() || !args->is_object()) {
      return CommandReply::reject("invalid args for command " + *cmd + ": not an object");
    }
    if (!handler_) return CommandReply::reject(unknown_command_text(*cmd));
    // Moves the arguments out of the parsed message, so msg["args"] must not be read after this.
    return handler_(CommandCall{*cmd, std::move(*args), std::string(label), window});
  }

  if (op == "listen" || op == "unlisten") {
    const auto perm = op == "listen" ? service::kEventListen : service::kEventUnlisten;
    if (!granted(label, perm)) return CommandReply::reject(not_allowed_text(perm));
    auto event = text_field("event");
    if (!event || event->empty()) return CommandReply::reject("invalid event name");
    std::lock_guard lock(mu_);
    // Creates the window's entry when there is none, even for an unlisten; its empty set then
    // matches no event in listeners(). The label is refreshed on each call because target lookups
    // compare against it.
    auto& entry = listening_[window];
    entry.first = std::string(label);
    if (op == "listen") {
      entry.second.insert(*event);
    } else {
      entry.second.erase(*event);
    }
    return CommandReply::resolve(nullptr);
  }

  if (op == "emit" || op == "emit_to") {
    const auto perm = op == "emit" ? service::kEventEmit : service::kEventEmitTo;
    if (!granted(label, perm)) return CommandReply::reject(not_allowed_text(perm));
    auto event = text_field("event");
    if (!event || event->empty()) return CommandReply::reject("invalid event name");
    std::optional<std::string> target;
    if (op == "emit_to") {
      target = text_field("target");
      // A missing target is refused and not passed on as none, because none is what a plain emit
      // sends, and listeners() reads it as no restriction by label.
      if (!target) return CommandReply::reject("invalid event target");
    }
    auto payload = msg.contains("payload") ? msg["payload"] : nlohmann::json(nullptr);
    // mu_ is not held here, so the shell is free to call listeners() while it emits.
    shell_.emit_event(*event, payload, target);
    return CommandReply::resolve(nullptr);
  }

  if (op == "close") {
    if (!granted(label, service::kWindowClose)) return CommandReply::reject(not_allowed_text(service::kWindowClose));
    // After the reply: the page's promise settles before its window goes.
    shell_.run_on_main_thread([this, window] { (void)shell_.close_window(window); });
    return CommandReply::resolve(nullptr);
  }

  if (op == "views") {
    if (!granted(label, service::kWindowViews)) return CommandReply::reject(not_allowed_text(service::kWindowViews));
    auto it = msg.find("views");
    // A missing list is passed as null, which child_views_of refuses as not a list.
    auto views = child_views_of(it == msg.end() ? nlohmann::json() : *it);
    if (!views) return CommandReply::reject(views.error());
    if (auto st = shell_.place_child_views(window, std::move(*views)); !st) return CommandReply::reject(st.error());
    return CommandReply::resolve(nullptr);
  }

  if (op == "app") {
    auto what = text_field("what");
    // An absent field equals none of the three, so inside this branch what can be dereferenced,
    // and the last arm of each choice below can only mean the identifier.
    if (what == "name" || what == "version" || what == "identifier") {
      const auto perm = *what == "name"      ? service::kAppName
                        : *what == "version" ? service::kAppVersion
                                             : service::kAppIdentifier;
      if (!granted(label, perm)) return CommandReply::reject(not_allowed_text(perm));
      const std::string& v = *what == "name"      ? options_.product_name
                             : *what == "version" ? options_.version
                                                  : options_.identifier;
      return CommandReply::resolve(v);
    }
    return CommandReply::reject("not a bridge call");
  }

  return CommandReply::reject("not a bridge call");
}

// Returns a copy of the ids made under the lock, so the caller can go through them without holding
// it. A window in the result may have stopped listening by then.
std::vector<WindowId> Bridge::listeners(std::string_view name, const std::optional<std::string>& target_label) const {
  std::vector<WindowId> out;
  std::lock_guard lock(mu_);
  for (const auto& [id, entry] : listening_) {
    if (target_label && entry.first != *target_label) continue;
    if (entry.second.find(name) != entry.second.end()) out.push_back(id);
  }
  return out;
}

// To be called when a window goes away; otherwise its entry would stay and listeners() would keep
// returning its id. An unknown window is no error.
void Bridge::forget_window(WindowId window) {
  std::lock_guard lock(mu_);
  listening_.erase(window);
}

}  // namespace bramble::shell
