// Output written as the Rust it produces: a template of source text with
// holes, written into a token stream up to one hole at a time while the
// caller fills each hole in between.
//
// In a template, `$` is a hole for tokens and `%` one for call-site source
// text, which stays in the run around it; `@` puts the path or name it
// prefixes (`@formatter`, `@::core::write`), or else the one punctuation
// character after it, at the mixed site; `"..."` is a string
// literal without escapes; everything else is tokens at the template's span.
// Templates are the core's own constants: they are balanced, and nest
// groups that need operations of their own at most kDepth deep.
// At the call site those cross as source text (TokenStream::source) with
// the spacing the text has: a punctuation character is joint exactly when
// another one follows it directly. A group holding a hole, a mixed-site
// name or a literal becomes a group of its own, whose contents follow the
// same rules.
#pragma once

#include "syntax/tokens.hpp"

namespace lorewrit::syntax {

class Template {
 public:
  Template(TokenStream& out, Text source, Span span = Span::call_site())
      : out_(out), source_(source), span_(span), text_hole_(source.find('%') != Text::npos) {
    next();
  }
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;

  // Writes on up to the next hole (the first one when constructed).
  void next();
  // Writes the rest of the template; the holes left stay empty.
  void finish() {
    while (at_ < source_.size()) next();
  }

 private:
  void flush(std::size_t end);

  TokenStream& out_;
  Text source_;
  Span span_;
  // A group around a hole for text is written as one run, however short.
  bool text_hole_;
  std::size_t at_ = 0;
  std::size_t run_ = 0;  // where the text not yet written starts
  // The groups open as operations: their operation and where they close.
  static constexpr std::size_t kDepth = 8;
  std::size_t group_op_[kDepth];
  std::size_t group_end_[kDepth];
  std::size_t depth_ = 0;
};

}  // namespace lorewrit::syntax
