// Reading JSON that comes from outside the program: a page, a file, the
// network. The library's parser and its destructor recurse once per level of
// nesting, so a value nested a hundred thousand deep would exhaust the stack;
// this parse refuses anything deeper than a limit before it builds it.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/result.h"

namespace bramble::shell {

// Deep enough for every value the program and its pages exchange.
inline constexpr std::size_t kMaxJsonDepth = 64;

// The error text of a value nested deeper than allowed.
std::string json_too_deep_text(std::size_t max_depth = kMaxJsonDepth);

// One JSON text; an array or object counts one level, so "[[1]]" is two deep.
// Fails on bad syntax or nesting beyond `max_depth`, with a short text.
Result<nlohmann::json> parse_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

}  // namespace bramble::shell
