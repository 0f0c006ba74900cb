/*
 * Turns JSON text into a tree through a SAX handler that counts open containers and passes events
 * on to the library's tree builder. A container past the limit makes the handler return false,
 * which ends the parse. parse_json then reads the handler's flag to tell excess depth from bad
 * syntax.
 */
#include "shell/json.h"

#include <string>

namespace bramble::shell {
namespace {

using json = nlohmann::json;

// The library's own tree builder, stopped at the first container past the
// limit: the parse ends there, so the deep part is never built.
class DepthLimitedSax final : public nlohmann::json_sax<json> {
 public:
  // With exceptions off, a syntax error makes the builder return false instead of throwing, so
  // parse_json can report it as a Result.
  DepthLimitedSax(json& out, std::size_t max_depth) : dom_(out, /*allow_exceptions=*/false), max_(max_depth) {}

  bool too_deep() const { return too_deep_; }

  bool null() override { return dom_.null(); }
  bool boolean(bool v) override { return dom_.boolean(v); }
  bool number_integer(number_integer_t v) override { return dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) override { return dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) override { return dom_.number_float(v, s); }
  bool string(string_t& v) override { return dom_.string(v); }
  bool binary(binary_t& v) override { return dom_.binary(v); }
  bool start_object(std::size_t n) override { return deeper() && dom_.start_object(n); }
  bool key(string_t& v) override { return dom_.key(v); }
  bool end_object() override {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) override { return deeper() && dom_.start_array(n); }
  bool end_array() override {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t pos, const std::string& token, const nlohmann::detail::exception& e) override {
    return dom_.parse_error(pos, token, e);
  }

 private:
  bool deeper() {
    // The count rises before the test: with a limit of 2, "[[1]]" reaches 2 and passes, while the
    // third bracket of "[[[1]]]" makes it 3 and the builder is not called.
    if (++depth_ <= max_) return true;
    too_deep_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::size_t max_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

std::string json_too_deep_text(std::size_t max_depth) {
  return "JSON nested deeper than " + std::to_string(max_depth) + " levels";
}

Result<json> parse_json(std::string_view text, std::size_t max_depth) {
  json out;
  DepthLimitedSax sax(out, max_depth);
  const bool ok = json::sax_parse(text, &sax, json::input_format_t::json, /*strict=*/true);
  // Tested first, because a depth stop also makes sax_parse return false and would otherwise be
  // reported as bad syntax.
  if (sax.too_deep()) return fail(json_too_deep_text(max_depth));
  if (!ok || out.is_discarded()) return fail("not valid JSON");
  return out;
}

}  // namespace bramble::shell
