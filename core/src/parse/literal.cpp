// String-literal values. A single forward pass over the text; every escape
// the language allows is resolved, anything else makes the text "no string
// literal" rather than a guess.
#include "parse/literal.hpp"

#include "base/utf8.hpp"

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
bool is_suffix(Text s) {
  if (s.empty()) return true;
  if (s[0] >= '0' && s[0] <= '9') return false;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    bool ok = (u >= 0x80) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool raw_value(Text text, Text& value) {
  // text starts after the `r`.
  std::size_t hashes = 0;
  while (hashes < text.size() && text[hashes] == '#') ++hashes;
  if (hashes >= text.size() || text[hashes] != '"') return false;
  // The first `"` followed by as many `#`s as opened the literal.
  std::size_t body = hashes + 1;
  std::size_t close = body;
  while (true) {
    close = text.find('"', close);
    if (close == Text::npos) return false;
    std::size_t run = 0;
    while (run < hashes && close + 1 + run < text.size() && text[close + 1 + run] == '#') ++run;
    if (run == hashes) break;
    ++close;
  }
  if (!is_suffix(text.substr(close + 1 + hashes))) return false;
  value = text.substr(body, close - body);
  return true;
}

bool escaped_value(Text text, Buffer& out, Text& value) {
  // text starts at the opening quote. Most literals hold no escape at all.
  std::size_t close = text.find('"', 1);
  if (close != Text::npos && text.substr(1, close - 1).find('\\') == Text::npos) {
    if (!is_suffix(text.substr(close + 1))) return false;
    value = text.substr(1, close - 1);
    return true;
  }
  out.clear();
  std::size_t i = 1;
  while (true) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c == '"') break;
    if (c != '\\') {
      out.push(c);
      ++i;
      continue;
    }
    if (++i >= text.size()) return false;
    char e = text[i++];
    switch (e) {
      case 'n':
        out.push('\n');
        break;
      case 'r':
        out.push('\r');
        break;
      case 't':
        out.push('\t');
        break;
      case '\\':
        out.push('\\');
        break;
      case '0':
        out.push('\0');
        break;
      case '\'':
        out.push('\'');
        break;
      case '"':
        out.push('"');
        break;
      case 'x': {
        if (i + 2 > text.size()) return false;
        int high = hex_digit(text[i]);
        int low = hex_digit(text[i + 1]);
        if (high < 0 || high > 7 || low < 0) return false;
        out.push(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      case 'u': {
        if (i >= text.size() || text[i] != '{') return false;
        ++i;
        std::uint32_t code = 0;
        int digits = 0;
        while (i < text.size() && text[i] != '}') {
          if (text[i] == '_' && digits > 0) {
            ++i;
            continue;
          }
          int d = hex_digit(text[i]);
          if (d < 0 || ++digits > 6) return false;
          code = code * 16 + static_cast<std::uint32_t>(d);
          ++i;
        }
        if (i >= text.size() || digits == 0) return false;
        ++i;  // the `}`
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        char bytes[4];
        out.append(Text(bytes, encode_utf8(code, bytes)));
        break;
      }
      case '\n':
      case '\r':
        // A line continuation: the line break and the white space after it
        // are dropped. `\r` only counts as part of `\r\n`.
        if (e == '\r') {
          if (i >= text.size() || text[i] != '\n') return false;
          ++i;
        }
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
          ++i;
        }
        break;
      default:
        return false;
    }
  }
  if (!is_suffix(text.substr(i + 1))) return false;
  value = out.text();
  return true;
}

}  // namespace

bool string_literal_value(Text text, Buffer& scratch, Text& value) {
  if (text.empty()) return false;
  if (text[0] == '"') return escaped_value(text, scratch, value);
  if (text[0] == 'r' && text.size() > 1) return raw_value(text.substr(1), value);
  return false;
}

}  // namespace lorewrit::syntax
