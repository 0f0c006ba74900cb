/*
 * Loosens a response's Content-Security-Policy by three extra sources: the hook reads the header,
 * has the parsed policy widened and writes the result back. A response without the header, or with
 * one that does not parse, stays as it came.
 */
#include "stage/stage_csp.h"

#include <array>
#include <utility>

#include "shell/csp.h"

namespace bramble::stage {
namespace {

constexpr std::string_view kHeader = "Content-Security-Policy";

}  // namespace

std::optional<std::string> widen_stage_csp(std::string_view value) {
  auto policy = shell::CspPolicy::parse(value);
  if (!policy) return std::nullopt;
  std::optional<std::vector<std::string>> default_src;
  if (const auto* d = policy->find("default-src")) default_src = d->sources;

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kAdd = {{
      {"script-src", "'wasm-unsafe-eval'"},
      {"connect-src", "blob:"},
      {"img-src", "blob:"},
  }};
  for (const auto& [name, source] : kAdd) {
    shell::CspDirective* d = policy->find(name);
    // Without the directive and without default-src, nothing is restricted.
    if (d == nullptr && !default_src) continue;
    // A missing directive falls back to default-src, so the new one starts from those sources:
    // default-src 'self' gives connect-src 'self' blob:, where blob: alone would shut out 'self'.
    if (d == nullptr) d = &policy->add(std::string(name), *default_src);
    shell::CspPolicy::allow(*d, source);
  }
  return policy->str();
}

void stage_csp_hook(shell::AssetResponse& response) {
  const std::string* value = response.header(kHeader);
  if (value == nullptr) return;
  if (auto widened = widen_stage_csp(*value)) response.set_header(kHeader, std::move(*widened));
}

}  // namespace bramble::stage
