#include "stage/stage_csp.h"

#include <array>
#include <utility>
#include <vector>

namespace bramble::stage {
namespace {

constexpr std::string_view kHeader = "Content-Security-Policy";

bool header_byte(unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); }

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

std::vector<std::string> words(std::string_view part) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < part.size()) {
    while (i < part.size() && is_space(part[i])) ++i;
    std::size_t j = i;
    while (j < part.size() && !is_space(part[j])) ++j;
    if (j > i) out.emplace_back(part.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

std::optional<std::string> widen_stage_csp(std::string_view policy) {
  for (unsigned char c : policy) {
    if (!header_byte(c)) return std::nullopt;
  }
  std::vector<Directive> dirs;
  std::size_t start = 0;
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    auto w = words(policy.substr(start, end - start));
    if (!w.empty()) dirs.push_back({w.front(), {w.begin() + 1, w.end()}});
    start = end + 1;
  }
  std::optional<std::vector<std::string>> default_src;
  for (const Directive& d : dirs) {
    if (d.name == "default-src") {
      default_src = d.sources;
      break;
    }
  }

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kAdd = {{
      {"script-src", "'wasm-unsafe-eval'"},
      {"connect-src", "blob:"},
      {"img-src", "blob:"},
  }};
  for (const auto& [name, source] : kAdd) {
    Directive* d = nullptr;
    for (Directive& x : dirs) {
      if (x.name == name) {
        d = &x;
        break;
      }
    }
    if (d == nullptr) {
      if (!default_src) continue;
      dirs.push_back({std::string(name), *default_src});
      d = &dirs.back();
    }
    std::erase(d->sources, std::string("'none'"));
    bool has = false;
    for (const std::string& s : d->sources) has = has || ascii_iequal(s, source);
    if (!has) d->sources.emplace_back(source);
  }

  std::string out;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    if (i > 0) out += "; ";
    out += dirs[i].name;
    for (const std::string& s : dirs[i].sources) {
      out += ' ';
      out += s;
    }
  }
  for (unsigned char c : out) {
    if (!header_byte(c)) return std::nullopt;
  }
  return out;
}

void stage_csp_hook(shell::AssetResponse& response) {
  const std::string* value = response.header(kHeader);
  if (value == nullptr) return;
  if (auto widened = widen_stage_csp(*value)) response.set_header(kHeader, std::move(*widened));
}

}  // namespace bramble::stage
