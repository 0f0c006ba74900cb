// A Content-Security-Policy header value as directives, for the response
// hooks that widen a window's policy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramble::shell {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

class CspPolicy {
 public:
  // Split at ";" and white space, empty parts dropped; none when the value
  // holds a byte that is neither a tab nor visible ASCII.
  static std::optional<CspPolicy> parse(std::string_view value);

  // The first directive of exactly that name.
  CspDirective* find(std::string_view name);
  // Appends a directive; returns it.
  CspDirective& add(std::string name, std::vector<std::string> sources);
  // Drops 'none' from `d` and appends `source` unless it is there already
  // (ASCII case-insensitive).
  static void allow(CspDirective& d, std::string_view source);

  // "name src src; name …"; none when that is not a valid header value.
  std::optional<std::string> str() const;

  std::vector<CspDirective> directives;
};

}  // namespace bramble::shell
