// String-literal values. A single forward pass over the text; every escape
// the language allows is resolved, anything else makes the text "no string
// literal" rather than a guess.
#include "syntax/literal.hpp"

#include <cstddef>

namespace lorewrit::syntax {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A suffix is an identifier: ASCII letters, digits, `_` or non-ASCII bytes,
// not starting with a digit.
bool is_suffix(std::string_view s) {
  if (s.empty()) return true;
  if (s[0] >= '0' && s[0] <= '9') return false;
  for (char c : s) {
    // `char` may be signed, in which case bytes from 0x80 up would be negative and fail the
    // comparison.
    auto u = static_cast<unsigned char>(c);
    bool ok = (u >= 0x80) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> raw_value(std::string_view text) {
  // text starts after the `r`.
  std::size_t hashes = 0;
  while (hashes < text.size() && text[hashes] == '#') ++hashes;
  if (hashes >= text.size() || text[hashes] != '"') return std::nullopt;
  // A quote followed by fewer hashes belongs to the value: for `#"a"b"#` the search passes the
  // quote at 3, stops at 5 and yields `a"b`. Surplus hashes after the match fail the suffix check.
  std::string closing = "\"" + std::string(hashes, '#');
  std::size_t body = hashes + 1;
  std::size_t close = text.find(closing, body);
  if (close == std::string_view::npos) return std::nullopt;
  if (!is_suffix(text.substr(close + closing.size()))) return std::nullopt;
  return std::string(text.substr(body, close - body));
}

std::optional<std::string> escaped_value(std::string_view text) {
  // text starts at the opening quote. Most literals hold no escape at all.
  std::size_t close = text.find('"', 1);
  // The first quote can only be trusted as the closing one when no backslash precedes it, since it
  // might be escaped; otherwise the loop below decides.
  if (close != std::string_view::npos &&
      text.substr(1, close - 1).find('\\') == std::string_view::npos) {
    if (!is_suffix(text.substr(close + 1))) return std::nullopt;
    return std::string(text.substr(1, close - 1));
  }
  std::string value;
  value.reserve(text.size());
  std::size_t i = 1;
  while (true) {
    if (i >= text.size()) return std::nullopt;
    char c = text[i];
    if (c == '"') break;
    if (c != '\\') {
      value.push_back(c);
      ++i;
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    // From here `i` is just past the escape letter, so each case advances only over what follows
    // it.
    char e = text[i++];
    switch (e) {
      case 'n':
        value.push_back('\n');
        break;
      case 'r':
        value.push_back('\r');
        break;
      case 't':
        value.push_back('\t');
        break;
      case '\\':
        value.push_back('\\');
        break;
      case '0':
        value.push_back('\0');
        break;
      case '\'':
        value.push_back('\'');
        break;
      case '"':
        value.push_back('"');
        break;
      case 'x': {
        if (i + 2 > text.size()) return std::nullopt;
        int high = hex_digit(text[i]);
        int low = hex_digit(text[i + 1]);
        // The first digit stops at 7, which keeps the value one ASCII byte: `\x41` gives 4 * 16 +
        // 1 = 65, while `\x80` is rejected.
        if (high < 0 || high > 7 || low < 0) return std::nullopt;
        value.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      case 'u': {
        if (i >= text.size() || text[i] != '{') return std::nullopt;
        ++i;
        char32_t code = 0;
        int digits = 0;
        while (i < text.size() && text[i] != '}') {
          if (text[i] == '_' && digits > 0) {
            ++i;
            continue;
          }
          int d = hex_digit(text[i]);
          // Six digits at most, leading zeros included, keep `code` within 0xFFFFFF, so the
          // multiplication cannot overflow.
          if (d < 0 || ++digits > 6) return std::nullopt;
          code = code * 16 + static_cast<char32_t>(d);
          ++i;
        }
        if (i >= text.size() || digits == 0) return std::nullopt;
        ++i;  // the `}`
        // `append_utf8` checks nothing itself, so surrogates and values past the Unicode range
        // must be turned away before the call.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
        append_utf8(value, code);
        break;
      }
      case '\n':
      case '\r':
        // A line continuation: the line break and the white space after it
        // are dropped. `\r` only counts as part of `\r\n`.
        if (e == '\r') {
          if (i >= text.size() || text[i] != '\n') return std::nullopt;
          ++i;
        }
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
          ++i;
        }
        break;
      default:
        return std::nullopt;
    }
  }
  // `i` still stands on the closing quote here.
  if (!is_suffix(text.substr(i + 1))) return std::nullopt;
  return value;
}

}  // namespace

// Picks the length by range, then spreads the bits from the top, six per continuation byte: 0x20AC
// becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::optional<std::string> string_literal_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text[0] == '"') return escaped_value(text);
  if (text[0] == 'r' && text.size() > 1) return raw_value(text.substr(1));
  return std::nullopt;
}

}  // namespace lorewrit::syntax
