// Validation of the input records and the output stream's one appender.
#include "tokens/tokens.hpp"

namespace lorewrit::syntax {

bool TokenTrees::validate() const {
  // Span ids from here on are the sites and the mixed-resolution forms.
  if (count_ >= LW_SPAN_MIXED_RESOLUTION) return false;
  // Ends of the groups that enclose the current record, innermost last.
  Array<std::size_t> enclosing;
  for (std::size_t i = 0; i < count_; ++i) {
    while (!enclosing.empty() && enclosing.back() == i) enclosing.pop();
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
        if (end > i + 1) enclosing.push(end);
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

void TokenStream::close(std::size_t group) {
  const std::size_t end = ops_.size();
  std::uint32_t trees = 0;
  for (std::size_t i = group + 1; i < end;
       i += 1 + (ops_[i].kind == LW_OP_GROUP ? ops_[i].arg : 0)) {
    ++trees;
  }
  ops_[group].arg = static_cast<std::uint32_t>(end - group - 1);
  ops_[group].text_len = trees;
}

void TokenStream::push(std::uint8_t kind, std::uint8_t detail, Span span, std::uint32_t arg,
                       Text text) {
  push(kind, detail, span, arg, keep(text));
}

}  // namespace lorewrit::syntax
