// The token-record decoder (see decode.hpp).
#include "decode.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace lorewrit::fuzz {
namespace {

// An input cursor whose reads cannot fail: `at_` only moves forward and never passes `size_`,
// because reads past the end are padded or cut short. It borrows the input, which must outlive the
// cursor and the views `take` returns.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ == size_; }
  // Zero once the input is used up, so decoding always ends.
  std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
  // Spends one byte whatever `n` is, and `n` must not be zero. A single byte reaches only results
  // 0 to 255, so entries past the 256th of a longer table could not be picked.
  std::size_t below(std::size_t n) { return byte() % n; }
  // The first byte is the highest: 01 02 03 04 gives 0x01020304. If the input ends midway, the
  // remaining low bytes are zero.
  std::uint32_t word() {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = (w << 8) | byte();
    return w;
  }
  // Returns fewer than `n` bytes near the end of the input, and an empty view once it is used up,
  // so callers must cope with both.
  std::string_view take(std::size_t n) {
    n = std::min(n, size_ - at_);
    std::string_view s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Serves as literal suffixes too. Input bytes select entries by position, modulo the table's size,
// so adding or reordering entries changes what an existing input decodes to.
constexpr std::string_view kIdents[] = {"struct",
                                        "enum",
                                        "union",
                                        "pub",
                                        "crate",
                                        "in",
                                        "self",
                                        "super",
                                        "Self",
                                        "where",
                                        "for",
                                        "const",
                                        "unsafe",
                                        "use",
                                        "doc",
                                        "lorewrit",
                                        "ignore_extra_doc_attributes",
                                        "prefix_enum_doc_attributes",
                                        "allow",
                                        "derive",
                                        "Display",
                                        "T",
                                        "U",
                                        "V",
                                        "a",
                                        "b",
                                        "x",
                                        "_",
                                        "_0",
                                        "_1",
                                        "r#type",
                                        "r#struct",
                                        "static",
                                        "mut",
                                        "dyn",
                                        "impl",
                                        "fn",
                                        "u8",
                                        "String",
                                        "Vec",
                                        "Option",
                                        "Box",
                                        "concat",
                                        "core",
                                        "fmt",
                                        "Debug",
                                        "Sized",
                                        "\xC3\xA9t\xC3\xA9",
                                        "\xE5\x90\x8D"};

constexpr std::string_view kAttributes[] = {
    "doc", "lorewrit", "ignore_extra_doc_attributes", "prefix_enum_doc_attributes", "allow", "cfg"};

// The array ends in the string's NUL, which `decode` keeps out of its pick with `sizeof kPuncts -
// 1`.
constexpr char kPuncts[] = "#!:,;<>=+'-~&*?.|/@^$%";

// Pieces of a string literal's body: escapes valid and not, placeholders,
// and the white space and stars that doc lines are trimmed of.
constexpr std::string_view kPieces[] = {"\\n",
                                        "\\t",
                                        "\\r",
                                        "\\\\",
                                        "\\\"",
                                        "\\'",
                                        "\\0",
                                        "\\x41",
                                        "\\x7f",
                                        "\\x80",
                                        "\\xg0",
                                        "\\u{41}",
                                        "\\u{1F600}",
                                        "\\u{1_F6_00}",
                                        "\\u{D800}",
                                        "\\u{110000}",
                                        "\\u{}",
                                        "\\u{_1}",
                                        "\\u{1234567}",
                                        "\\u41",
                                        "\\q",
                                        "\\",
                                        "\\\n   ",
                                        "\\\r\n\t",
                                        "\\\r",
                                        "{",
                                        "}",
                                        "{{",
                                        "}}",
                                        "{0}",
                                        "{1}",
                                        "{x}",
                                        "{a:?}",
                                        "{_}",
                                        "{r#type}",
                                        "{0:>8}",
                                        "{x",
                                        "\n",
                                        "\r\n",
                                        " * ",
                                        "**",
                                        "\t",
                                        "\xE3\x80\x80",
                                        "\xC2\xA0",
                                        "\xE2\x80\xA8",
                                        "\xC2\x85",
                                        "\xFF",
                                        "\xE2\x82",
                                        "\xF0\x9F\x98\x80"};

// Takes up to 23 steps of one byte each. Nothing is escaped or balanced: a body may hold a bare
// quote or end in a lone backslash, so the literal built around it can end early or swallow its
// closing quote.
std::string literal_body(Bytes& in) {
  std::string body;
  for (std::size_t n = in.below(24); n > 0; --n) {
    std::uint8_t b = in.byte();
    // Bytes below 0x60 index the table, wrapping round, so every piece stays reachable only while
    // the table has at most 0x60 entries.
    if (b < 0x60) {
      body.append(kPieces[b % std::size(kPieces)]);
    } else {
      // 0x60 to 0x7E stand for themselves. From 0x7F up, the low six bits are moved into 0x20 to
      // 0x5F: 0xE1 gives 0x20 + 0x21, an `A`, and 0x82 gives a double quote. Either way the
      // character is printable ASCII.
      body.push_back(static_cast<char>(b >= 0x7F ? ' ' + (b & 0x3F) : b));
    }
  }
  return body;
}

// Form, hash count and suffix are read before the switch, so their bytes are spent even by forms
// that ignore them. A form byte of 0x8C (140) has its top bit set and 140 % 14 is 0, which makes a
// quoted string with a suffix.
std::string literal(Bytes& in) {
  std::uint8_t form = in.byte();
  std::string hashes(in.below(4), '#');
  std::string suffix = (form & 0x80) ? std::string(kIdents[in.below(std::size(kIdents))]) : "";
  switch (form % 14) {
    case 0:
    case 1:
    case 2:
      return "\"" + literal_body(in) + "\"" + suffix;
    case 3:
      return "r" + hashes + "\"" + literal_body(in) + "\"" + hashes + suffix;
    case 4:
      return "b\"" + literal_body(in) + "\"";
    case 5:
      return "c\"" + literal_body(in) + "\"";
    case 6:
      return "br" + hashes + "\"" + literal_body(in) + "\"" + hashes;
    case 7:
      // Cuts after two bytes, not characters, so the quotes may enclose nothing, two characters,
      // or part of an escape or of a multi-byte character.
      return "'" + literal_body(in).substr(0, 2) + "'";
    case 8:
      return std::to_string(in.word()) + suffix;
    case 9:
      return "1.5e" + std::to_string(in.byte()) + "f32";
    case 10:
      return "\"" + literal_body(in);  // unterminated
    case 11:
      return "r" + hashes + "#\"" + literal_body(in) + "\"" + hashes;  // unbalanced
    case 12:
      return "r" + hashes;
    default: {
      std::string raw(in.take(in.below(12) + 1));
      // The bytes are empty only when the input is used up. A lone quote then stands in, because
      // `leaf` would turn an empty text into a well-formed `""`.
      return raw.empty() ? "\"" : raw;
    }
  }
}

// Lays records out in preorder, a group before its contents, with the leaves' texts end to end in
// `text`. `open_` keeps indices rather than pointers, since pushing a record can move the vector's
// storage.
class Builder {
 public:
  std::vector<lw_token> tokens;
  std::string text;

  void open(std::uint8_t delimiter) {
    open_.push_back(tokens.size());
    tokens.push_back(lw_token{LW_TOKEN_GROUP, delimiter, 0, 0, 0, 0});
  }
  // A close with no open group is ignored, so every sequence of instructions still yields a tree.
  void close() {
    if (open_.empty()) return;
    std::size_t group = open_.back();
    open_.pop_back();
    // Counts all records after the group's own, nested ones included. With a leaf at 1, a group at
    // 2 and its leaf at 3, the inner group gets 4 - 2 - 1 = 1 and the outer one, at 0, gets 4 - 0
    // - 1 = 3.
    tokens[group].count = static_cast<std::uint32_t>(tokens.size() - group - 1);
  }
  void close_all() {
    while (!open_.empty()) close();
  }
  void leaf(std::uint8_t kind, std::uint8_t detail, std::string_view s) {
    // `classify` doubts a leaf without text, yet uncorrupted trees are handed out as `Valid`
    // without asking it, so an empty text has to be replaced here.
    if (s.empty()) s = kind == LW_TOKEN_LITERAL ? "\"\"" : "x";
    // The offset is the size of `text` before this leaf is appended, so the record must be pushed
    // first.
    tokens.push_back(lw_token{kind, detail, 0, 0, static_cast<std::uint32_t>(text.size()),
                              static_cast<std::uint32_t>(s.size())});
    text.append(s);
  }
  void ident(std::string_view s) { leaf(LW_TOKEN_IDENT, 0, s); }
  void punct(char c, bool joint) {
    leaf(LW_TOKEN_PUNCT, joint ? LW_SPACING_JOINT : LW_SPACING_ALONE, std::string_view(&c, 1));
  }
  void literal(std::string_view s) { leaf(LW_TOKEN_LITERAL, 0, s); }

 private:
  std::vector<std::size_t> open_;
};

// The low four bits of an instruction byte choose the operation and the high four are its options;
// operands follow as further bytes. Operations listed under several cases come up more often.
void decode(Bytes& in, Builder& b) {
  constexpr std::size_t kMaxRecords = 1 << 15;
  // The limit is tested between instructions only, so the last one can pass it by the few records
  // of its fragment.
  while (!in.empty() && b.tokens.size() < kMaxRecords) {
    std::uint8_t op = in.byte();
    std::uint8_t arg = op >> 4;
    switch (op % 16) {
      case 0:
      case 1:
        b.open(arg % 4);
        break;
      case 2:
        b.close();
        break;
      case 3:
      case 4:
      case 5:
        b.ident(kIdents[in.below(std::size(kIdents))]);
        break;
      case 6:
        // One to eight raw bytes, which need not form an identifier or even UTF-8.
        // `expand_and_check` looks at the whole text before it demands UTF-8 in the output.
        b.ident(in.take(in.below(8) + 1));
        break;
      case 7:
      case 8:
        b.punct(kPuncts[in.below(sizeof kPuncts - 1)], arg & 1);
        break;
      case 9:
        b.punct(static_cast<char>(in.byte()), arg & 1);
        break;
      case 10:
      case 11:
        b.literal(literal(in));
        break;
      case 12: {
        // `#[doc = «literal»]`, sometimes inside an undelimited group as a
        // macro's `$d:expr` fragment arrives; sometimes inner (`#!`).
        b.punct('#', false);
        if (arg & 4) b.punct('!', false);
        b.open(LW_DELIMITER_BRACKET);
        b.ident("doc");
        b.punct('=', false);
        if (arg & 1) b.open(LW_DELIMITER_NONE);
        b.literal(literal(in));
        if (arg & 1) b.close();
        // Option 8 leaves the bracket open, so later records land inside it. Byte 0x5C is
        // operation 12 with options 5: 4 adds the `!`, 1 adds the undelimited group and 8 is
        // clear, giving a closed `#![doc = «literal»]`.
        if (!(arg & 8)) b.close();
        break;
      }
      case 13: {
        // `#[name(«literal»)]` and other shapes of the crate's attributes.
        b.punct('#', false);
        b.open(LW_DELIMITER_BRACKET);
        b.ident(kAttributes[in.below(std::size(kAttributes))]);
        if (arg & 1) b.open(arg & 2 ? LW_DELIMITER_PARENTHESIS : LW_DELIMITER_BRACKET);
        if (arg & 4) b.literal(literal(in));
        // Closes only the innermost group. With options 1 and 8 both set that is the argument
        // list, and the attribute's bracket stays open for what follows.
        if (arg & 8) b.close();
        break;
      }
      case 14:
        // A lifetime is two records, an apostrophe and an identifier, and the joint spacing ties
        // them together.
        b.punct('\'', true);
        b.ident(kIdents[in.below(std::size(kIdents))]);
        break;
      default:
        // Odd options give `->`, otherwise option 2 gives `=>`, and the rest give `::`. The first
        // character is joint so that the pair reads as one operator.
        b.punct(arg & 1 ? '-' : arg & 2 ? '=' : ':', true);
        b.punct(arg & 1 ? '>' : arg & 2 ? '>' : ':', false);
        break;
    }
  }
  // A group's count is 0 until it is closed, so without this the contents of groups still open
  // would read as their siblings.
  b.close_all();
}

// Overwrites one field of one record with a value from the input: counts and
// offsets near the edges, kinds and details just past their ranges.
void corrupt(Bytes& in, Builder& b) {
  // Makes one to three overwrites, possibly of the same record. The index comes from a single
  // byte, so only the first 256 records can be hit.
  for (std::size_t n = in.below(3) + 1; n > 0 && !b.tokens.empty(); --n) {
    lw_token& t = b.tokens[in.below(b.tokens.size())];
    std::uint32_t value = in.word();
    switch (in.below(8)) {
      case 0:
        t.kind = static_cast<std::uint8_t>(value);
        break;
      case 1:
        t.detail = static_cast<std::uint8_t>(value);
        break;
      case 2:
        t.reserved = static_cast<std::uint16_t>(value);
        break;
      case 3:
        t.count = value;
        break;
      case 4:
        // Claims up to two records too many, which may overrun the parent or merely pull in the
        // next siblings.
        t.count += value % 3;
        break;
      case 5:
        t.text_offset = value;
        break;
      case 6:
        // An even value gives a length one past the whole text, out of range at any offset; an odd
        // one is used as it is.
        t.text_len = value % 2 ? value : static_cast<std::uint32_t>(b.text.size() + 1);
        break;
      default:
        // So close to the 32-bit maximum that index + 1 + count would wrap in 32-bit arithmetic.
        t.count = UINT32_MAX - (value % 3);
        break;
    }
  }
}

}  // namespace

// The first byte is never an instruction: it asks for corruption when its low five bits are all
// set, as in 0x1F or 0xFF. Empty input reads as zero there and gives an empty `Valid` result.
Decoded decode_records(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  bool corrupted = (in.byte() & 0x1F) == 0x1F;
  Builder b;
  decode(in, b);
  Decoded out;
  if (corrupted) {
    // The corruption is read from the input's last bytes, which decoding
    // has already spent; read them again from the end.
    Bytes tail(data + (size > 16 ? size - 16 : 0), size > 16 ? 16 : size);
    corrupt(tail, b);
    // An overwrite can leave the records valid, doubtful or malformed, so the verdict must come
    // after `corrupt`, and before the moves below empty the builder.
    out.records = classify(b.tokens, b.text);
  }
  out.tokens = std::move(b.tokens);
  out.text = std::move(b.text);
  return out;
}

}  // namespace lorewrit::fuzz
