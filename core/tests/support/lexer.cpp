// The test-only Rust lexer (see lexer.hpp). It scans the source once, keeps
// a stack of open groups, and fixes a punct's spacing when it sees the token
// after it. Where forgiving lexing recovers, strict lexing throws instead;
// everything else is the same for both.
#include "support/lexer.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "base/utf8.hpp"

namespace lwtest {
namespace {

// What `decode` gives for a byte that starts no valid UTF-8 sequence.
constexpr std::uint32_t kInvalid = lorewrit::syntax::kNotUtf8;

// Decodes the UTF-8 character at `at`; `length` gets its byte count (1 for
// an invalid or truncated sequence, which decodes as kInvalid).
std::uint32_t decode(std::string_view s, std::size_t at, std::size_t* length) {
  return lorewrit::syntax::decode_utf8(s.data(), s.size(), at, *length);
}

bool in_ranges(std::uint32_t cp, const std::uint32_t (*ranges)[2], std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (cp >= ranges[i][0] && cp <= ranges[i][1]) return true;
  }
  return false;
}

// The characters that test sources may hold and that Rust's escape_debug
// writes as \u{...}: grapheme extenders, and those that are not printable
// (controls, format characters, separators other than the space, private
// use). Not the full Unicode tables; enough for tests.
bool escaped_as_unicode(std::uint32_t cp) {
  static const std::uint32_t ranges[][2] = {
      {0x0000, 0x001F},   {0x007F, 0x009F},    {0x00A0, 0x00A0},   {0x00AD, 0x00AD},
      {0x0300, 0x036F},   {0x0483, 0x0489},    {0x0591, 0x05BD},   {0x0600, 0x0605},
      {0x061C, 0x061C},   {0x06DD, 0x06DD},    {0x070F, 0x070F},   {0x1680, 0x1680},
      {0x180E, 0x180E},   {0x1AB0, 0x1AFF},    {0x1DC0, 0x1DFF},   {0x2000, 0x200F},
      {0x2028, 0x202F},   {0x205F, 0x2064},    {0x2066, 0x206F},   {0x20D0, 0x20F0},
      {0x3000, 0x3000},   {0xE000, 0xF8FF},    {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},
      {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
      {0xE0100, 0xE01EF}, {0xF0000, 0x10FFFF},
  };
  return in_ranges(cp, ranges, sizeof ranges / sizeof ranges[0]);
}

bool is_pattern_white_space(std::uint32_t cp) {
  return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0x200E || cp == 0x200F ||
         cp == 0x2028 || cp == 0x2029;
}

bool is_ascii_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_ident_continue(char c) {
  return is_ascii_ident_start(c) || is_ascii_digit(c);
}

bool is_punct_char(char c) {
  return c != '\0' && std::strchr("=<>!~+-*/%^&|@.,;:#$?", c) != nullptr;
}

struct Delimiter {
  std::string_view open;
  std::string_view close;
  std::uint8_t code;
};

constexpr Delimiter kDelimiters[] = {
    {"(", ")", LW_DELIMITER_PARENTHESIS},
    {"[", "]", LW_DELIMITER_BRACKET},
    {"{", "}", LW_DELIMITER_BRACE},
    {"\u27E6", "\u27E7", LW_DELIMITER_NONE},  // ⟦ ⟧
    {"\u00AB", "\u00BB", LW_DELIMITER_NONE},  // « »
};

class Lexer {
 public:
  Lexer(std::string_view source, Lexing mode) : forgiving_(mode == Lexing::Forgiving) {
    // The compiler reads CRLF as LF.
    src_.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
      if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
      src_ += source[i];
    }
  }

  Tokens run() {
    while (skip_trivia(), pos_ < src_.size()) token();
    if (!open_.empty() && !forgiving_) error("unclosed group");
    while (!open_.empty()) close_innermost();
    return std::move(out_);
  }

 private:
  // A lexing error: thrown when strict; when forgiving, the caller recovers.
  void fail(const char* what) const {
    if (!forgiving_) error(what);
  }
  [[noreturn]] void error(const std::string& what) const {
    throw std::runtime_error("lex error at byte " + std::to_string(pos_) + ": " + what);
  }

  bool starts(std::string_view s, std::size_t at) const {
    return src_.compare(at, s.size(), s) == 0;
  }
  bool starts(std::string_view s) const { return starts(s, pos_); }
  char at(std::size_t i) const { return i < src_.size() ? src_[i] : '\0'; }

  const Delimiter* opener_here() const {
    for (const Delimiter& d : kDelimiters) {
      if (starts(d.open)) return &d;
    }
    return nullptr;
  }
  const Delimiter* closer_here() const {
    for (const Delimiter& d : kDelimiters) {
      if (starts(d.close)) return &d;
    }
    return nullptr;
  }

  // An ASCII byte that no token starts with: skipped when forgiving.
  bool starts_no_token(char c) const {
    return static_cast<unsigned char>(c) < 0x80 && !is_ascii_ident_continue(c) &&
           !is_punct_char(c) && c != '\'' && c != '"' && opener_here() == nullptr &&
           closer_here() == nullptr;
  }

  // Skips white space and plain comments (and, when forgiving, bytes that
  // start no token); a doc comment stops the skip. Anything skipped
  // separates the previous punct from the next token.
  void skip_trivia() {
    for (;;) {
      if (pos_ >= src_.size()) return;
      std::size_t n = 0;
      std::uint32_t cp = decode(src_, pos_, &n);
      if (is_pattern_white_space(cp)) {
        pos_ += n;
      } else if (starts("//")) {
        if ((starts("///") && !starts("////")) || starts("//!")) return;
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      } else if (starts("/*")) {
        if ((starts("/**") && !starts("/***") && !starts("/**/")) || starts("/*!")) return;
        block_comment_end();
      } else if (forgiving_ && starts_no_token(src_[pos_])) {
        ++pos_;
      } else {
        return;
      }
      adjacent_ = false;
    }
  }

  // From `/*` at pos_, moves past the matching `*/` (block comments nest);
  // gives the position of that `*/`, or npos when it is missing (forgiving:
  // the comment runs to the end).
  std::size_t block_comment_end() {
    int depth = 0;
    while (pos_ < src_.size()) {
      if (starts("/*")) {
        ++depth;
        pos_ += 2;
      } else if (starts("*/")) {
        pos_ += 2;
        if (--depth == 0) return pos_ - 2;
      } else {
        ++pos_;
      }
    }
    fail("unterminated block comment");
    return std::string::npos;
  }

  void push(std::uint8_t kind, std::uint8_t detail, std::string_view text) {
    lw_token r{};
    r.kind = kind;
    r.detail = detail;
    r.text_offset = static_cast<std::uint32_t>(out_.text.size());
    r.text_len = static_cast<std::uint32_t>(text.size());
    out_.text += text;
    out_.records.push_back(r);
  }

  void literal_from(std::size_t start) {
    push(LW_TOKEN_LITERAL, 0, std::string_view(src_).substr(start, pos_ - start));
  }

  // Every token goes through here: it settles the spacing of a punct just
  // before it.
  void begin_token(bool is_punct) {
    if (last_punct_ && token_adjacent_ && is_punct)
      out_.records[*last_punct_].detail = LW_SPACING_JOINT;
    last_punct_.reset();
  }

  void punct(char c, bool joint = false) {
    push(LW_TOKEN_PUNCT, joint ? LW_SPACING_JOINT : LW_SPACING_ALONE, std::string_view(&c, 1));
    if (!joint) last_punct_ = out_.records.size() - 1;
  }

  void open_group(const Delimiter& delimiter) {
    push(LW_TOKEN_GROUP, delimiter.code, "");
    out_.records.back().text_offset = 0;
    open_.push_back({out_.records.size() - 1, &delimiter});
  }

  void close_innermost() {
    lw_token& group = out_.records[open_.back().record];
    group.count = static_cast<std::uint32_t>(out_.records.size() - open_.back().record - 1);
    open_.pop_back();
  }

  // Closes the innermost open group, which must be `delimiter`'s. When
  // forgiving, closes the innermost group it matches and those inside it,
  // or drops the closer when it matches none.
  void close_group(const Delimiter& delimiter) {
    if (!open_.empty() && open_.back().delimiter == &delimiter) return close_innermost();
    fail("unbalanced group");
    for (std::size_t k = open_.size(); k > 0; --k) {
      if (open_[k - 1].delimiter != &delimiter) continue;
      while (open_.size() >= k) close_innermost();
      return;
    }
  }

  void doc_attribute(bool inner, std::string_view text) {
    punct('#');
    last_punct_.reset();  // the compiler makes this `#` (and `!`) alone
    if (inner) {
      punct('!');
      last_punct_.reset();
    }
    push(LW_TOKEN_GROUP, LW_DELIMITER_BRACKET, "");
    std::size_t group = out_.records.size() - 1;
    out_.records[group].text_offset = 0;
    push(LW_TOKEN_IDENT, 0, "doc");
    push(LW_TOKEN_PUNCT, LW_SPACING_ALONE, "=");
    push(LW_TOKEN_LITERAL, 0, "\"" + escape_debug(text) + "\"");
    out_.records[group].count = 3;
  }

  void token() {
    std::size_t start = pos_;
    char c = src_[pos_];
    token_adjacent_ = adjacent_;
    adjacent_ = true;

    // Doc comments.
    if (starts("///") || starts("//!")) {
      begin_token(false);
      bool inner = src_[pos_ + 2] == '!';
      std::size_t end = src_.find('\n', pos_);
      if (end == std::string::npos) end = src_.size();
      doc_attribute(inner, std::string_view(src_).substr(pos_ + 3, end - pos_ - 3));
      pos_ = end;
      return;
    }
    if (starts("/**") || starts("/*!")) {
      begin_token(false);
      bool inner = src_[pos_ + 2] == '!';
      std::size_t close = block_comment_end();
      if (close != std::string::npos) {
        doc_attribute(inner, std::string_view(src_).substr(start + 3, close - start - 3));
      }
      return;
    }

    // Groups.
    if (const Delimiter* d = opener_here()) {
      begin_token(false);
      pos_ += d->open.size();
      open_group(*d);
      return;
    }
    if (const Delimiter* d = closer_here()) {
      begin_token(false);
      pos_ += d->close.size();
      close_group(*d);
      return;
    }

    // Literals with a prefix, raw identifiers.
    if (c == 'r' && at(pos_ + 1) == '#' && is_ascii_ident_start(at(pos_ + 2))) {
      begin_token(false);
      pos_ += 2;
      ident_rest(start);
      return;
    }
    std::size_t prefix = 0;
    if (starts("br") || starts("cr")) {
      prefix = 2;
    } else if (c == 'b' || c == 'c' || c == 'r') {
      prefix = 1;
    }
    if (prefix > 0) {
      bool raw = src_[pos_ + prefix - 1] == 'r';
      char next = at(pos_ + prefix);
      std::size_t quote = pos_ + prefix;
      while (raw && at(quote) == '#') ++quote;
      // Forgiving, hashes without their quote leave the prefix an
      // identifier.
      bool raw_string = raw && (next == '"' || (next == '#' && (!forgiving_ || at(quote) == '"')));
      if (raw_string || (!raw && next == '"')) {
        begin_token(false);
        pos_ += prefix;
        raw ? raw_string_rest() : quoted_rest('"');
        literal_suffix();
        literal_from(start);
        return;
      }
      if (prefix == 1 && c == 'b' && next == '\'') {
        begin_token(false);
        pos_ += 1;
        quoted_rest('\'');
        literal_suffix();
        literal_from(start);
        return;
      }
    }

    if (c == '"') {
      begin_token(false);
      quoted_rest('"');
      literal_suffix();
      literal_from(start);
      return;
    }

    if (c == '\'') {
      // A char literal, or a lifetime (a joint `'` and an identifier).
      begin_token(false);  // a lifetime is no punct to the token before it
      if (pos_ + 1 >= src_.size()) {
        fail("lone quote");
        punct('\'');
        ++pos_;
        return;
      }
      std::size_t n = 0;
      decode(src_, pos_ + 1, &n);
      if (src_[pos_ + 1] == '\\' || at(pos_ + 1 + n) == '\'') {
        quoted_rest('\'');
        literal_suffix();
        literal_from(start);
        return;
      }
      ++pos_;
      bool raw = starts("r#") && is_ascii_ident_start(at(pos_ + 2));
      if (!raw && !at_ident_start()) {
        fail("lifetime without a name");
        punct('\'');
        return;
      }
      punct('\'', /*joint=*/true);
      std::size_t ident_start = pos_;
      if (raw) pos_ += 2;
      ident_rest(ident_start);
      return;
    }

    if (is_ascii_digit(c)) {
      begin_token(false);
      number();
      literal_from(start);
      return;
    }

    if (is_punct_char(c)) {
      begin_token(true);
      punct(c);
      ++pos_;
      return;
    }

    // Everything else starts an identifier.
    begin_token(false);
    ident_rest(start);
  }

  bool at_ident_char() const {
    if (pos_ >= src_.size()) return false;
    char c = src_[pos_];
    if (static_cast<unsigned char>(c) < 0x80) return is_ascii_ident_continue(c);
    if (opener_here() != nullptr || closer_here() != nullptr) return false;
    std::size_t n = 0;
    return !is_pattern_white_space(decode(src_, pos_, &n));
  }
  bool at_ident_start() const { return at_ident_char() && !is_ascii_digit(src_[pos_]); }

  void ident_rest(std::size_t start) {
    while (at_ident_char()) {
      std::size_t n = 0;
      decode(src_, pos_, &n);
      pos_ += n;
    }
    if (pos_ == start) error("unexpected character");  // forgiving: skipped before
    push(LW_TOKEN_IDENT, 0, std::string_view(src_).substr(start, pos_ - start));
  }

  // From an opening quote at pos_, past the closing one; escapes skip.
  void quoted_rest(char quote) {
    ++pos_;
    while (pos_ < src_.size() && src_[pos_] != quote) pos_ += src_[pos_] == '\\' ? 2 : 1;
    if (pos_ >= src_.size()) {
      fail("unterminated literal");
      pos_ = src_.size();
      return;
    }
    ++pos_;
  }

  // From the hashes or quote after `r` at pos_, past the closing quote and
  // hashes.
  void raw_string_rest() {
    std::size_t hashes = 0;
    while (at(pos_) == '#') ++hashes, ++pos_;
    if (at(pos_) != '"') error("raw string without quote");  // forgiving: not taken
    std::string close = "\"" + std::string(hashes, '#');
    std::size_t end = src_.find(close, pos_ + 1);
    if (end == std::string::npos) {
      fail("unterminated raw string");
      pos_ = src_.size();
      return;
    }
    pos_ = end + close.size();
  }

  void literal_suffix() {
    if (pos_ < src_.size() && is_ascii_ident_start(src_[pos_])) {
      while (pos_ < src_.size() && is_ascii_ident_continue(src_[pos_])) ++pos_;
    }
  }

  void number() {
    if (src_[pos_] == '0' && (at(pos_ + 1) == 'x' || at(pos_ + 1) == 'o' || at(pos_ + 1) == 'b')) {
      pos_ += 2;
      while (is_ascii_ident_continue(at(pos_))) ++pos_;
      return;
    }
    while (is_ascii_digit(at(pos_)) || at(pos_) == '_') ++pos_;
    if (at(pos_) == '.' && at(pos_ + 1) != '.' && !is_ascii_ident_start(at(pos_ + 1))) {
      ++pos_;
      while (is_ascii_digit(at(pos_)) || at(pos_) == '_') ++pos_;
    }
    if ((at(pos_) == 'e' || at(pos_) == 'E') &&
        (is_ascii_digit(at(pos_ + 1)) ||
         ((at(pos_ + 1) == '+' || at(pos_ + 1) == '-') && is_ascii_digit(at(pos_ + 2))))) {
      pos_ += 2;
      while (is_ascii_digit(at(pos_)) || at(pos_) == '_') ++pos_;
    }
    literal_suffix();
  }

  struct Open {
    std::size_t record;
    const Delimiter* delimiter;
  };

  bool forgiving_;
  std::string src_;
  std::size_t pos_ = 0;
  bool adjacent_ = false;        // nothing skipped since the last token
  bool token_adjacent_ = false;  // adjacent_ as the current token began
  std::optional<std::size_t> last_punct_;
  std::vector<Open> open_;
  Tokens out_;
};

}  // namespace

Tokens lex(std::string_view source, Lexing mode) {
  return Lexer(source, mode).run();
}

std::string escape_debug(std::string_view text, bool escape_single_quote) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 0;
    std::uint32_t cp = decode(text, i, &n);
    switch (cp) {
      case 0:
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += escape_single_quote ? "\\'" : "'";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (cp == kInvalid) {
          out += text[i];
        } else if (escaped_as_unicode(cp)) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(cp));
          out += buffer;
        } else {
          char bytes[4];
          out.append(bytes, lorewrit::syntax::encode_utf8(cp, bytes));
        }
    }
    i += n;
  }
  return out;
}

std::string dump_records(const Tokens& tokens, bool indexed) {
  std::string out;
  for (std::size_t i = 0; i < tokens.records.size(); ++i) {
    const lw_token& r = tokens.records[i];
    if (!out.empty()) out += ' ';
    if (indexed) out += std::to_string(i) + ":";
    switch (r.kind) {
      case LW_TOKEN_IDENT:
        out += tokens.text_of(i);
        break;
      case LW_TOKEN_PUNCT:
        out += "p:";
        out += tokens.text_of(i);
        if (r.detail == LW_SPACING_JOINT) out += 'j';
        break;
      case LW_TOKEN_LITERAL:
        out += "lit:";
        out += tokens.text_of(i);
        break;
      case LW_TOKEN_GROUP:
        out += r.detail == LW_DELIMITER_PARENTHESIS ? "("
               : r.detail == LW_DELIMITER_BRACE     ? "{"
               : r.detail == LW_DELIMITER_BRACKET   ? "["
                                                    : "\u27E6";
        out += std::to_string(r.count);
        break;
      default:
        out += "?";
        break;
    }
  }
  return out;
}

}  // namespace lwtest
