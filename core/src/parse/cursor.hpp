// A cursor over the trees of one level (the top level, or a group's
// contents). It steps over whole trees, so the parser never recurses into
// groups it does not need to read.
#pragma once

#include "tokens/tokens.hpp"

namespace lorewrit::syntax {

class Cursor {
 public:
  // `end_span` is where "unexpected end of input" errors point: the
  // enclosing group, or the call site at the top level.
  Cursor(const TokenTrees& trees, Index begin, Index end, Span end_span)
      : trees_(&trees), pos_(begin), end_(end), end_span_(end_span) {}

  // The contents of group `group`.
  static Cursor inside(const TokenTrees& trees, Index group) {
    return Cursor(trees, group + 1, trees.end(group), Span::of(group));
  }

  bool at_end() const { return pos_ >= end_; }
  Index pos() const { return pos_; }
  Index end() const { return end_; }
  Span end_span() const { return end_span_; }

  // Index of the current tree; only when !at_end().
  Index peek() const { return pos_; }
  // Index of the tree after the current one, if any.
  bool has_second() const { return !at_end() && trees_->end(pos_) < end_; }
  Index second() const { return trees_->end(pos_); }

  Index next() {
    Index at = pos_;
    pos_ = trees_->end(pos_);
    return at;
  }

  bool peek_punct(char c) const { return !at_end() && trees_->is_punct(pos_, c); }
  bool peek_ident() const { return !at_end() && trees_->is_ident(pos_); }
  bool peek_ident(Text name) const { return !at_end() && trees_->is_ident(pos_, name); }
  bool peek_group(Delimiter d) const { return !at_end() && trees_->is_group(pos_, d); }
  // `::`: a joint `:` directly followed by another `:`.
  bool peek_path_separator() const {
    return peek_punct(':') && trees_->spacing(pos_) == Spacing::Joint && has_second() &&
           trees_->is_punct(second(), ':');
  }
  // A lone `:`, not the start of `::`.
  bool peek_colon() const { return peek_punct(':') && !peek_path_separator(); }

 private:
  const TokenTrees* trees_;
  Index pos_;
  Index end_;
  Span end_span_;
};

}  // namespace lorewrit::syntax
