// Token model of the core: spans, the borrowed input trees and the output
// token stream.
//
// Input trees arrive flattened in preorder (see lorewrit/abi.h); a tree is
// named by the index of its record and a group's subtree ends at
// `index + 1 + count`. Output is built the same way, as ABI operations, so
// the finished stream is handed to the caller without conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lorewrit/abi.h"

namespace lorewrit::syntax {

using Index = std::uint32_t;

// Where a token or an error points: the call site, the mixed site, or the
// span of one input record. Only the identity is ever used.
class Span {
 public:
  constexpr Span() : id_(LW_SPAN_CALL_SITE) {}
  static constexpr Span call_site() { return Span(LW_SPAN_CALL_SITE); }
  static constexpr Span mixed_site() { return Span(LW_SPAN_MIXED_SITE); }
  static constexpr Span of(Index token) { return Span(token); }

  constexpr std::uint32_t id() const { return id_; }
  constexpr bool operator==(Span other) const { return id_ == other.id_; }
  constexpr bool operator!=(Span other) const { return id_ != other.id_; }

 private:
  explicit constexpr Span(std::uint32_t id) : id_(id) {}
  std::uint32_t id_;
};

enum class TokenKind : std::uint8_t {
  Group = LW_TOKEN_GROUP,
  Ident = LW_TOKEN_IDENT,
  Punct = LW_TOKEN_PUNCT,
  Literal = LW_TOKEN_LITERAL,
};

enum class Delimiter : std::uint8_t {
  Parenthesis = LW_DELIMITER_PARENTHESIS,
  Brace = LW_DELIMITER_BRACE,
  Bracket = LW_DELIMITER_BRACKET,
  None = LW_DELIMITER_NONE,
};

enum class Spacing : std::uint8_t {
  Alone = LW_SPACING_ALONE,
  Joint = LW_SPACING_JOINT,
};

// Borrowed view of the caller's flattened trees. Accessors assume a valid
// index; `validate` must have accepted the records first.
class TokenTrees {
 public:
  TokenTrees(const lw_token* tokens, std::size_t count, std::string_view text)
      : tokens_(tokens), count_(count), text_(text) {}

  // Checks every record once: kinds, delimiters, text ranges and that each
  // group's subtree fits inside its parent. No recursion.
  bool validate() const;

  Index size() const { return static_cast<Index>(count_); }
  TokenKind kind(Index i) const { return static_cast<TokenKind>(tokens_[i].kind); }
  Delimiter delimiter(Index i) const { return static_cast<Delimiter>(tokens_[i].detail); }
  Spacing spacing(Index i) const { return static_cast<Spacing>(tokens_[i].detail); }
  std::string_view text(Index i) const {
    return text_.substr(tokens_[i].text_offset, tokens_[i].text_len);
  }
  // One past the last record of the tree at `i`.
  Index end(Index i) const { return i + 1 + tokens_[i].count; }

  bool is_group(Index i, Delimiter d) const {
    return kind(i) == TokenKind::Group && delimiter(i) == d;
  }
  bool is_punct(Index i, char c) const {
    return kind(i) == TokenKind::Punct && text(i).size() == 1 && text(i)[0] == c;
  }
  bool is_ident(Index i) const { return kind(i) == TokenKind::Ident; }
  bool is_ident(Index i, std::string_view name) const {
    return kind(i) == TokenKind::Ident && text(i) == name;
  }
  bool is_literal(Index i) const { return kind(i) == TokenKind::Literal; }

 private:
  const lw_token* tokens_;
  std::size_t count_;
  std::string_view text_;
};

// An output token stream: ABI operations in preorder plus their texts.
// Only ever appended to.
class TokenStream {
 public:
  void copy(Index tree);
  void ident(std::string_view name, Span span);
  void punct(char c, Spacing spacing, Span span);
  void string_literal(std::string_view value, Span span);
  // `::` as a joint and an alone colon, with a span each.
  void path_separator(Span first, Span second);
  void append(const TokenStream& other);

  // Appends a group whose contents `fill(TokenStream&)` appends.
  template <class Fill>
  void group(Delimiter delimiter, Span span, Fill fill) {
    std::size_t at = open_group(delimiter, span);
    fill(*this);
    close_group(at);
  }

  bool empty() const { return ops_.empty(); }
  const std::vector<lw_op>& ops() const { return ops_; }
  const std::string& text() const { return text_; }
  std::vector<lw_op> take_ops() { return std::move(ops_); }
  std::string take_text() { return std::move(text_); }

 private:
  std::size_t open_group(Delimiter delimiter, Span span);
  void close_group(std::size_t at);
  void push(std::uint8_t kind, std::uint8_t detail, Span span, std::uint32_t arg,
            std::string_view text);

  std::vector<lw_op> ops_;
  std::string text_;
};

}  // namespace lorewrit::syntax
