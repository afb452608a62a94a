// Token model of the core: spans, the borrowed input trees, the output
// token stream and the error an expansion step can end with.
//
// Input trees arrive flattened in preorder (see lorewrit/abi.h); a tree is
// named by the index of its record and a group's subtree ends at
// `index + 1 + count`. Output is built the same way, as ABI operations
// written straight into one growing array, so the finished stream is handed
// to the caller without conversion.
#pragma once

#include "base/base.hpp"
#include "lorewrit/abi.h"

namespace lorewrit::syntax {

// Where a token or an error points: the call site, the mixed site, or the
// span of one input record. Only the identity is ever used.
class Span {
 public:
  constexpr Span() : id_(LW_SPAN_CALL_SITE) {}
  static constexpr Span call_site() { return Span(LW_SPAN_CALL_SITE); }
  static constexpr Span mixed_site() { return Span(LW_SPAN_MIXED_SITE); }
  static constexpr Span of(Index token) { return Span(token); }

  // Located here, resolving names at the mixed site. Either site resolved
  // there is the mixed site: both are located at the call.
  constexpr Span resolved_at_mixed_site() const {
    return id_ >= LW_SPAN_MIXED_SITE ? mixed_site() : Span(id_ | LW_SPAN_MIXED_RESOLUTION);
  }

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

// The delimiter an opening character of output text stands for.
constexpr Delimiter delimiter_of(char open) {
  return open == '(' ? Delimiter::Parenthesis : open == '[' ? Delimiter::Bracket : Delimiter::Brace;
}

// Borrowed view of the caller's flattened trees. Accessors assume a valid
// index; `validate` must have accepted the records first.
class TokenTrees {
 public:
  TokenTrees(const lw_token* tokens, std::size_t count, Text text)
      : tokens_(tokens), count_(count), text_(text) {}

  // Checks every record once: kinds, delimiters, text ranges and that each
  // group's subtree fits inside its parent. No recursion.
  bool validate() const;

  Index size() const { return static_cast<Index>(count_); }
  std::size_t total_text() const { return text_.size(); }
  TokenKind kind(Index i) const { return static_cast<TokenKind>(tokens_[i].kind); }
  Delimiter delimiter(Index i) const { return static_cast<Delimiter>(tokens_[i].detail); }
  Spacing spacing(Index i) const { return static_cast<Spacing>(tokens_[i].detail); }
  Text text(Index i) const {
    return Text(text_.data() + tokens_[i].text_offset, tokens_[i].text_len);
  }
  // One past the last record of the tree at `i`.
  Index end(Index i) const { return i + 1 + tokens_[i].count; }

  bool is_group(Index i, Delimiter d) const {
    return kind(i) == TokenKind::Group && delimiter(i) == d;
  }
  bool is_punct(Index i, char c) const {
    return kind(i) == TokenKind::Punct && text_.data()[tokens_[i].text_offset] == c;
  }
  bool is_ident(Index i) const { return kind(i) == TokenKind::Ident; }
  bool is_ident(Index i, Text name) const { return kind(i) == TokenKind::Ident && text(i) == name; }
  bool is_literal(Index i) const { return kind(i) == TokenKind::Literal; }

 private:
  const lw_token* tokens_;
  std::size_t count_;
  Text text_;
};

// An output token stream: ABI operations in preorder plus their texts.
// Only ever appended to; a group is opened, filled and closed.
class TokenStream {
 public:
  void copy(Index tree) { push(LW_OP_COPY, 0, Span::call_site(), tree, Slice{}); }
  // An ordinary identifier or punctuation resolves where it is located.
  void ident(Text name, Span span) { push(LW_OP_IDENT, 0, span, span.id(), name); }
  void punct(char c, Spacing spacing, Span span) {
    push(LW_OP_PUNCT, static_cast<std::uint8_t>(spacing), span, span.id(), Text(&c, 1));
  }
  // The identifier or punctuation at operation `op` keeps its location and
  // resolves as `resolution` does.
  void resolve_at(std::size_t op, Span resolution) { ops_[op].arg = resolution.id(); }
  void string_literal(Text value, Span span) { push(LW_OP_STRING, 0, span, 0, value); }

  // A text that later tokens name by where it is kept, so that the many
  // tokens of one text (a template's) copy it once.
  Slice keep(Text text) {
    const Slice kept{static_cast<std::uint32_t>(text_.size()),
                     static_cast<std::uint32_t>(text.size())};
    text_.append(text);
    return kept;
  }
  // An identifier, punctuation (`detail`: its spacing) or string literal
  // whose text is kept already.
  LW_ALWAYS_INLINE void kept_token(std::uint8_t kind, std::uint8_t detail, Slice text, Span span) {
    push(kind, detail, span, kind == LW_OP_STRING ? 0 : span.id(), text);
  }
  // Returns the group's operation, for `close`.
  std::size_t open(Delimiter delimiter, Span span) {
    push(LW_OP_GROUP, static_cast<std::uint8_t>(delimiter), span, 0, Slice{});
    return ops_.size() - 1;
  }
  void close(std::size_t group);

  // A template was filled with fewer or more parts than it has holes: the
  // stream is not what its writer meant, and must not be handed over.
  void misfilled() { misfilled_ = true; }
  bool is_misfilled() const { return misfilled_; }

  void reserve(std::size_t ops, std::size_t text) {
    ops_.reserve(ops);
    text_.reserve(text);
  }
  void clear() {
    ops_.clear();
    text_.clear();
  }
  const Array<lw_op>& ops() const { return ops_; }
  const Buffer& text() const { return text_; }

 private:
  void push(std::uint8_t kind, std::uint8_t detail, Span span, std::uint32_t arg, Text text);
  LW_ALWAYS_INLINE void push(std::uint8_t kind, std::uint8_t detail, Span span, std::uint32_t arg,
                             Slice text) {
    lw_op& op = ops_.add();
    op.kind = kind;
    op.detail = detail;
    op.reserved = 0;
    op.span = span.id();
    op.arg = arg;
    op.text_offset = text.offset;
    op.text_len = text.length;
  }

  Array<lw_op> ops_;
  Buffer text_;
  bool misfilled_ = false;
};

// How an expansion step failed: a spanned error, which becomes
// compile-error tokens at the entry, or an abort, which ends the expansion
// with its message and no tokens. Steps return false after setting it.
struct Error {
  bool is_abort = false;
  Span start;
  Span end;
  Buffer message;

  bool spanned(Span at_start, Span at_end, Text text, Text more = Text()) {
    is_abort = false;
    start = at_start;
    end = at_end;
    message.clear();
    message.append(text);
    message.append(more);
    return false;
  }
  bool abort(Text text, Text more = Text(), Text last = Text()) {
    is_abort = true;
    message.clear();
    message.append(text);
    message.append(more);
    message.append(last);
    return false;
  }
};

}  // namespace lorewrit::syntax
