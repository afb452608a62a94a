/*
 * Turns Rust source text into the token records and shared text that the core reads, without
 * refusing any input. `run` calls `step` until the text is used up; each step looks at the next
 * bytes, hands over to the scanner for that kind of token and moves `i_` forward. Groups are
 * pushed with a count of zero and get the real one when closed, so the records stay in preorder.
 * Doc comments become `#[doc = "..."]` attributes, and `«` and `»` stand for undelimited groups.
 */
#include "lexer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace lorewrit::fuzz {
namespace {

bool is_ident_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool is_ident_continue(unsigned char c) {
  return is_ident_start(c) || (c >= '0' && c <= '9');
}
bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool is_punct(unsigned char c) {
  // `strchr` also finds the terminating NUL, and `at` returns NUL past the end, so it must be
  // ruled out first.
  return c != '\0' && std::strchr("=<>!~+-*/%^&|@.,;:#$?'", c);
}
bool is_space(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr std::string_view kOpenNone = "\xC2\xAB";   // «
constexpr std::string_view kCloseNone = "\xC2\xBB";  // »

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  // Good for one call only, as the result is moved out. It ends because every branch of `step`
  // advances `i_`, and groups left open are closed at the end of the text.
  Lexed run() {
    while (i_ < s_.size()) step();
    while (!open_.empty()) close_innermost();
    return std::move(out_);
  }

 private:
  // Gives NUL past the end, so lookahead needs no bounds checks.
  unsigned char at(std::size_t k) const {
    return k < s_.size() ? static_cast<unsigned char>(s_[k]) : '\0';
  }
  // `substr` throws if `i_` is past the end, so each scanner must leave `i_` at most at
  // `s_.size()`.
  bool starts(std::string_view w) const { return s_.substr(i_, w.size()) == w; }
  // Identifier characters, where `«` and `»` are delimiters.
  bool ident_at(std::size_t k, bool first) const {
    // Both delimiters are two bytes of 0x80 or more, which `is_ident_start` would accept, hence
    // the test before it.
    std::string_view here = s_.substr(std::min(k, s_.size()), 2);
    if (here == kOpenNone || here == kCloseNone) return false;
    return first ? is_ident_start(at(k)) : is_ident_continue(at(k));
  }

  void leaf(std::uint8_t kind, std::uint8_t detail, std::string_view text) {
    out_.tokens.push_back(lw_token{kind, detail, 0, 0, static_cast<std::uint32_t>(out_.text.size()),
                                   static_cast<std::uint32_t>(text.size())});
    out_.text.append(text);
  }
  void punct(char c, bool joint) {
    leaf(LW_TOKEN_PUNCT, joint ? LW_SPACING_JOINT : LW_SPACING_ALONE, std::string_view(&c, 1));
  }
  void open(std::uint8_t delimiter, char closer) {
    open_.push_back(Open{out_.tokens.size(), closer});
    out_.tokens.push_back(lw_token{LW_TOKEN_GROUP, delimiter, 0, 0, 0, 0});
  }
  void close_innermost() {
    // An index, since the records may have moved since the group was opened.
    std::size_t group = open_.back().record;
    open_.pop_back();
    out_.tokens[group].count = static_cast<std::uint32_t>(out_.tokens.size() - group - 1);
  }
  // Closes the innermost group of this kind and any still open inside it;
  // a closer that matches no open group is dropped.
  void close(char closer) {
    for (std::size_t k = open_.size(); k > 0; --k) {
      if (open_[k - 1].closer != closer) continue;
      while (open_.size() >= k) close_innermost();
      return;
    }
  }

  // `#[doc = "..."]` (inner: `#![...]`) with the comment's text escaped the
  // way the compiler prints it.
  void doc(std::string_view body, bool inner) {
    punct('#', inner);
    if (inner) punct('!', false);
    // The NUL closer matches no closer from the source; the group is closed at the end of this
    // function.
    open(LW_DELIMITER_BRACKET, '\0');
    leaf(LW_TOKEN_IDENT, 0, "doc");
    punct('=', false);
    std::string literal = "\"";
    for (char c : body) {
      switch (c) {
        case '"':
          literal += "\\\"";
          break;
        case '\\':
          literal += "\\\\";
          break;
        case '\n':
          literal += "\\n";
          break;
        case '\r':
          literal += "\\r";
          break;
        case '\t':
          literal += "\\t";
          break;
        default:
          if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
            literal += escaped;
          } else {
            literal.push_back(c);
          }
      }
    }
    literal.push_back('"');
    leaf(LW_TOKEN_LITERAL, 0, literal);
    close_innermost();
  }

  void line_comment() {
    std::size_t end = s_.find('\n', i_);
    if (end == std::string_view::npos) end = s_.size();
    bool outer = starts("///") && !starts("////");
    bool inner = starts("//!");
    // A doc marker holds no newline, so `end` is at least `i_ + 3` and a bare `///` gives an empty
    // body.
    if (outer || inner) doc(s_.substr(i_ + 3, end - i_ - 3), inner);
    i_ = end;
  }

  void block_comment() {
    std::size_t begin = i_;
    std::size_t depth = 0;
    while (i_ < s_.size()) {
      if (starts("/*")) {
        ++depth;
        i_ += 2;
      } else if (starts("*/")) {
        i_ += 2;
        if (--depth == 0) break;
      } else {
        ++i_;
      }
    }
    std::string_view all = s_.substr(begin, i_ - begin);
    bool closed = depth == 0;
    bool outer = all.size() >= 5 && all.substr(0, 3) == "/**" && all[3] != '*' && all != "/**/";
    bool inner = all.size() >= 5 && all.substr(0, 3) == "/*!";
    if (closed && (outer || inner)) doc(all.substr(3, all.size() - 5), inner);
  }

  void suffix() {
    while (ident_at(i_, false)) ++i_;
  }

  // A quoted literal from `begin`, the opening quote at `i_`; runs to the
  // end of the input when it is not closed.
  void quoted(std::size_t begin, char quote) {
    ++i_;
    while (i_ < s_.size() && s_[i_] != quote) i_ += s_[i_] == '\\' ? 2 : 1;
    // A backslash as the last character makes the loop step one past the end; the clamp brings
    // `i_` back.
    i_ = std::min(i_ + 1, s_.size());
    suffix();
    leaf(LW_TOKEN_LITERAL, 0, s_.substr(begin, i_ - begin));
  }

  // `r#"..."#` from `begin`, the first `#` or `"` at `i_`.
  void raw(std::size_t begin) {
    std::size_t hashes = 0;
    while (at(i_) == '#') ++hashes, ++i_;
    ++i_;  // the opening quote
    // The closer needs as many hashes as the opener, so in `r#"a"b"#` the middle quote does not
    // end the literal.
    std::string closing = "\"" + std::string(hashes, '#');
    std::size_t end = s_.find(closing, std::min(i_, s_.size()));
    i_ = end == std::string_view::npos ? s_.size() : end + closing.size();
    suffix();
    leaf(LW_TOKEN_LITERAL, 0, s_.substr(begin, i_ - begin));
  }

  void word() {
    std::size_t begin = i_;
    while (ident_at(i_, false)) ++i_;
    std::string_view w = s_.substr(begin, i_ - begin);
    unsigned char next = at(i_);
    bool raw_prefix = w == "r" || w == "br" || w == "cr";
    // `r#type` fails this test, as a letter follows the hash, and is taken below as a raw
    // identifier.
    if (raw_prefix && (next == '"' || (next == '#' && (at(i_ + 1) == '"' || at(i_ + 1) == '#')))) {
      return raw(begin);
    }
    if ((w == "b" || w == "c") && next == '"') return quoted(begin, '"');
    if (w == "b" && next == '\'') return quoted(begin, '\'');
    if (w == "r" && next == '#' && ident_at(i_ + 1, true)) {
      i_ += 1;
      while (ident_at(i_, false)) ++i_;
      w = s_.substr(begin, i_ - begin);
    }
    leaf(LW_TOKEN_IDENT, 0, w);
  }

  void number() {
    std::size_t begin = i_;
    suffix();
    // Requiring a digit after the dot keeps `0..3` a number, two dots and a number.
    if (at(i_) == '.' && is_digit(at(i_ + 1))) {
      ++i_;
      suffix();
    }
    // `suffix` stops at the sign of an exponent. `2.5e-3f32` is taken as `2`, `.`, `5e`, `-`,
    // `3f32`, all one literal.
    if ((at(i_ - 1) == 'e' || at(i_ - 1) == 'E') && (at(i_) == '+' || at(i_) == '-')) {
      ++i_;
      suffix();
    }
    leaf(LW_TOKEN_LITERAL, 0, s_.substr(begin, i_ - begin));
  }

  // `'a` is a lifetime, `'a'` and `'\n'` are characters.
  void quote() {
    std::size_t begin = i_;
    if (ident_at(i_ + 1, true)) {
      std::size_t k = i_ + 1;
      while (ident_at(k, false)) ++k;
      if (at(k) != '\'') {
        punct('\'', true);
        i_ += 1;
        word();
        return;
      }
    }
    std::size_t k = i_ + 1;
    if (at(k) == '\\') {
      k += 2;
      while (k < s_.size() && s_[k] != '\'' && k - begin < 12) ++k;
    } else {
      ++k;
      while (k < s_.size() && (at(k) & 0xC0) == 0x80) ++k;
    }
    if (at(k) != '\'') {
      punct('\'', false);
      ++i_;
      return;
    }
    i_ = k + 1;
    suffix();
    leaf(LW_TOKEN_LITERAL, 0, s_.substr(begin, i_ - begin));
  }

  // The order of the tests matters: comments come before punctuation, which includes `/`, and `«`
  // and `»` before words.
  void step() {
    unsigned char c = at(i_);
    if (is_space(c)) {
      ++i_;
    } else if (starts("//")) {
      line_comment();
    } else if (starts("/*")) {
      block_comment();
    } else if (starts(kOpenNone)) {
      // No source closer passes '\x01' to `close`, so only `»` ends this group directly.
      open(LW_DELIMITER_NONE, '\x01');
      i_ += kOpenNone.size();
    } else if (starts(kCloseNone)) {
      close('\x01');
      i_ += kCloseNone.size();
    } else if (c == '(') {
      open(LW_DELIMITER_PARENTHESIS, ')'), ++i_;
    } else if (c == '[') {
      open(LW_DELIMITER_BRACKET, ']'), ++i_;
    } else if (c == '{') {
      open(LW_DELIMITER_BRACE, '}'), ++i_;
    } else if (c == ')' || c == ']' || c == '}') {
      close(static_cast<char>(c)), ++i_;
    } else if (c == '"') {
      quoted(i_, '"');
    } else if (c == '\'') {
      quote();
    } else if (is_digit(c)) {
      number();
    } else if (ident_at(i_, true)) {
      word();
    } else if (is_punct(c)) {
      ++i_;
      // `i_` is already on the next character. In `a::b` the first colon is joint and the second
      // alone; a comment right after also makes it alone.
      punct(static_cast<char>(c), is_punct(at(i_)) && !starts("//") && !starts("/*"));
    } else {
      ++i_;  // starts no token
    }
  }

  struct Open {
    std::size_t record;
    char closer;
  };

  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<Open> open_;
  Lexed out_;
};

}  // namespace

Lexed lex(std::string_view source) {
  return Lexer(source).run();
}

}  // namespace lorewrit::fuzz
