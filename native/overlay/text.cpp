#include "overlay/text.h"


namespace bramble::overlay {
namespace {

// Looks at the sequence at the front of `s`: `valid` is its length when it is
// a whole valid sequence, else 0; `span` is how many bytes it covers either
// way (an invalid one covers its longest prefix that could have been valid,
// at least one byte: one replacement character stands for that much).
struct Sequence {
  std::size_t valid;
  std::size_t span;
};

Sequence sequence_at(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return {1, 1};
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {0, 1};
  }
  std::size_t i = 1;
  for (; i < n && i < s.size(); ++i) {
    const unsigned char min = i == 1 ? lo : 0x80;
    const unsigned char max = i == 1 ? hi : 0xBF;
    if (b(i) < min || b(i) > max) break;
  }
  return i == n ? Sequence{n, n} : Sequence{0, i};
}

std::size_t valid_sequence_length(std::string_view s) { return sequence_at(s).valid; }

// Decodes one code point of valid UTF-8 at the front.
char32_t decode_at(std::string_view s, std::size_t n) {
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  switch (n) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Length of the code point at the front (1 for a stray byte, so that a
// malformed text still terminates).
std::size_t code_point_length(std::string_view s) {
  const std::size_t n = valid_sequence_length(s);
  return n == 0 ? 1 : n;
}

bool white_space_at(std::string_view s, std::size_t n) {
  return valid_sequence_length(s) == n && is_white_space(decode_at(s, n));
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = valid_sequence_length(bytes);
    if (n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t n = valid_sequence_length(bytes);
    if (n != 0) {
      out.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    } else {
      out.append("\xEF\xBF\xBD");
      bytes.remove_prefix(sequence_at(bytes).span);
    }
  }
  return out;
}

std::string_view trim_start(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = code_point_length(text);
    if (!white_space_at(text, n)) break;
    text.remove_prefix(n);
  }
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    // Step back to the start of the last code point.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::string_view last = text.substr(start);
    if (!white_space_at(last, last.size())) break;
    text.remove_suffix(last.size());
  }
  return text;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string_view first_word(std::string_view text) {
  text = trim_start(text);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n = code_point_length(text.substr(i));
    if (white_space_at(text.substr(i), n)) break;
    i += n;
  }
  return text.substr(0, i);
}


}  // namespace bramble::overlay
