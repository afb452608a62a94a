// Validation of the input records and the output stream's appenders.
#include "syntax/tokens.hpp"

namespace lorewrit::syntax {

bool TokenTrees::validate() const {
  // Span ids above this are reserved for the call and mixed sites.
  if (count_ >= LW_SPAN_MIXED_SITE) return false;
  // Ends of the groups that enclose the current record, innermost last.
  std::vector<std::size_t> enclosing;
  for (std::size_t i = 0; i < count_; ++i) {
    while (!enclosing.empty() && enclosing.back() == i) enclosing.pop_back();
    const lw_token& token = tokens_[i];
    const std::size_t limit = enclosing.empty() ? count_ : enclosing.back();
    if (token.text_offset > text_.size() || token.text_len > text_.size() - token.text_offset) {
      return false;
    }
    switch (token.kind) {
      case LW_TOKEN_GROUP: {
        if (token.detail > LW_DELIMITER_NONE || token.text_len != 0) return false;
        const std::size_t end = i + 1 + static_cast<std::size_t>(token.count);
        if (end > limit) return false;
        if (end > i + 1) enclosing.push_back(end);
        break;
      }
      case LW_TOKEN_PUNCT:
        if (token.detail > LW_SPACING_JOINT || token.text_len != 1 || token.count != 0)
          return false;
        break;
      case LW_TOKEN_IDENT:
      case LW_TOKEN_LITERAL:
        if (token.text_len == 0 || token.count != 0) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

void TokenStream::push(std::uint8_t kind, std::uint8_t detail, Span span, std::uint32_t arg,
                       std::string_view text) {
  lw_op op{};
  op.kind = kind;
  op.detail = detail;
  op.span = span.id();
  op.arg = arg;
  op.text_offset = static_cast<std::uint32_t>(text_.size());
  op.text_len = static_cast<std::uint32_t>(text.size());
  if (!text.empty()) text_.append(text);
  ops_.push_back(op);
}

void TokenStream::copy(Index tree) {
  push(LW_OP_COPY, 0, Span::call_site(), tree, {});
}

void TokenStream::ident(std::string_view name, Span span) {
  // `arg` is the span the name resolves at; an ordinary identifier resolves
  // where it stands.
  push(LW_OP_IDENT, 0, span, span.id(), name);
}

void TokenStream::punct(char c, Spacing spacing, Span span) {
  push(LW_OP_PUNCT, static_cast<std::uint8_t>(spacing), span, 0, std::string_view(&c, 1));
}

void TokenStream::string_literal(std::string_view value, Span span) {
  push(LW_OP_STRING, 0, span, 0, value);
}

void TokenStream::path_separator(Span first, Span second) {
  punct(':', Spacing::Joint, first);
  punct(':', Spacing::Alone, second);
}

void TokenStream::append(const TokenStream& other) {
  const auto shift = static_cast<std::uint32_t>(text_.size());
  text_.append(other.text_);
  const std::size_t at = ops_.size();
  ops_.insert(ops_.end(), other.ops_.begin(), other.ops_.end());
  if (shift == 0) return;
  for (std::size_t i = at; i < ops_.size(); ++i) ops_[i].text_offset += shift;
}

std::size_t TokenStream::open_group(Delimiter delimiter, Span span) {
  push(LW_OP_GROUP, static_cast<std::uint8_t>(delimiter), span, 0, {});
  return ops_.size() - 1;
}

void TokenStream::close_group(std::size_t at) {
  ops_[at].arg = static_cast<std::uint32_t>(ops_.size() - at - 1);
}

}  // namespace lorewrit::syntax
