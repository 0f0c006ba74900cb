/*
 * Splits a policy header into directives that hooks can edit in place, then joins them again. The
 * value is checked for header-safe bytes on the way in and on the way out, because the directives
 * are open to change in between.
 */
#include "shell/csp.h"

#include "shell/text.h"

namespace bramble::shell {
namespace {

bool header_text(std::string_view v) {
  for (unsigned char c : v)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<CspPolicy> CspPolicy::parse(std::string_view value) {
  if (!header_text(value)) return std::nullopt;
  CspPolicy policy;
  // An empty value takes one pass and gives a policy without directives. The last part ends at
  // size(), so start becomes size() + 1 and the loop stops.
  for (std::size_t start = 0; start <= value.size();) {
    std::size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view part = value.substr(start, end - start);
    CspDirective d;
    for (std::size_t i = 0; i < part.size();) {
      while (i < part.size() && is_space(part[i])) ++i;
      std::size_t j = i;
      while (j < part.size() && !is_space(part[j])) ++j;
      if (j > i) {
        if (d.name.empty())
          d.name = std::string(part.substr(i, j - i));
        else
          d.sources.emplace_back(part.substr(i, j - i));
      }
      i = j;
    }
    if (!d.name.empty()) policy.directives.push_back(std::move(d));
    start = end + 1;
  }
  return policy;
}

// The pointer goes into the directives vector, so a later add may leave it dangling.
CspDirective* CspPolicy::find(std::string_view name) {
  for (auto& d : directives)
    if (d.name == name) return &d;
  return nullptr;
}

CspDirective& CspPolicy::add(std::string name, std::vector<std::string> sources) {
  directives.push_back({std::move(name), std::move(sources)});
  return directives.back();
}

void CspPolicy::allow(CspDirective& d, std::string_view source) {
  // 'none' only has a meaning alone: "'none'" plus "https:" must become just "https:".
  std::erase(d.sources, std::string("'none'"));
  for (const auto& s : d.sources)
    if (ascii_iequals(s, source)) return;
  d.sources.emplace_back(source);
}

std::optional<std::string> CspPolicy::str() const {
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  // An edit may have brought in a line break, which would otherwise end the header early.
  if (!header_text(out)) return std::nullopt;
  return out;
}

}  // namespace bramble::shell
