// The template writer: one pass over the template's text. A group is
// measured once, when it opens, to see whether it can stay inside a run of
// source text; one that can is stepped over whole.
#include "syntax/template.hpp"

namespace lorewrit::syntax {
namespace {

bool is_marker(char c) {
  return c == '$' || c == '%' || c == '@' || c == '"';
}

// Where the group opened at `open` closes, whether it holds a hole for
// tokens, a mixed-site name or a literal (which a run cannot hold), and
// whether it holds a hole for text (which a run can, but which must stop
// the writing).
std::size_t group_end(Text source, std::size_t open, bool& plain, bool& text_hole) {
  plain = true;
  text_hole = false;
  std::size_t depth = 0;
  for (std::size_t i = open; i < source.size(); ++i) {
    const char c = source[i];
    switch (char_class(c)) {
      case kOpenChar:
        ++depth;
        break;
      case kCloseChar:
        if (--depth == 0) return i;
        break;
      case kOtherChar:
        if (c == '%') {
          text_hole = true;
        } else if (is_marker(c)) {
          plain = false;
        }
        break;
      default:
        break;
    }
  }
  return source.size();
}

// Where what an `@` at `at` marks ends: a path (`::core::write`, a leading
// `::` optional), else the one punctuation character there.
std::size_t mixed_site_end(Text source, std::size_t at) {
  auto separator = [&](std::size_t i) {
    return i + 2 < source.size() && source[i] == ':' && source[i + 1] == ':' &&
           is_word_char(source[i + 2]);
  };
  auto word_end = [&](std::size_t i) {
    while (i < source.size() && is_word_char(source[i])) ++i;
    return i;
  };
  std::size_t end = separator(at) ? at + 2 : at;
  if (word_end(end) == end) return at + 1;
  end = word_end(end);
  while (separator(end)) end = word_end(end + 2);
  return end;
}

}  // namespace

void Template::flush(std::size_t end) {
  if (end > run_) {
    Text text = source_.substr(run_, end - run_);
    if (span_ == Span::call_site() && (text_hole_ || out_.worth_a_run(text))) {
      out_.source(text);
    } else {
      out_.tokens(text, span_);
    }
  }
  run_ = end;
}

void Template::next() {
  const Text s = source_;
  const bool call_site = span_ == Span::call_site();
  while (at_ < s.size()) {
    const char c = s[at_];
    const CharClass kind = char_class(c);
    if (kind == kWordChar || kind == kSpaceChar) {
      ++at_;
    } else if (kind == kPunctChar) {
      // Joint with a mixed-site character: no run can say so. Right before
      // a delimiter, lexers disagree (rust-analyzer's makes `#[` joint):
      // alone, as an operation of its own.
      const bool before_mixed =
          at_ + 2 < s.size() && s[at_ + 1] == '@' && char_class(s[at_ + 2]) == kPunctChar;
      if (before_mixed || (at_ + 1 < s.size() && char_class(s[at_ + 1]) == kOpenChar)) {
        flush(at_);
        out_.punct(c, before_mixed ? Spacing::Joint : Spacing::Alone, span_);
        run_ = at_ + 1;
      }
      ++at_;
    } else if (kind == kCloseChar) {
      if (depth_ > 0 && at_ == group_end_[depth_ - 1]) {
        flush(at_);
        out_.close(group_op_[--depth_]);
        run_ = at_ + 1;
      }
      ++at_;
    } else if (kind == kOpenChar) {
      bool plain = false;
      bool text_hole = false;
      const std::size_t end = group_end(s, at_, plain, text_hole);
      if (plain && call_site) {
        // The group stays in the run; a hole for text inside it still
        // stops the writing there.
        at_ = text_hole ? at_ + 1 : end + 1;
      } else {
        flush(at_);
        const std::size_t group = out_.open(delimiter_of(c), span_);
        // Deeper than kDepth is a template's mistake: its closer then stays
        // in a run, which the bridge refuses, and nothing is written past
        // the arrays.
        if (depth_ < kDepth) {
          group_op_[depth_] = group;
          group_end_[depth_++] = end;
        }
        run_ = ++at_;
      }
    } else if (c == '$' || c == '%') {
      flush(at_);
      run_ = ++at_;
      return;
    } else if (c == '@') {
      flush(at_);
      const std::size_t end = mixed_site_end(s, at_ + 1);
      out_.tokens(s.substr(at_ + 1, end - at_ - 1), Span::mixed_site());
      run_ = at_ = end;
    } else if (c == '"') {
      flush(at_);
      std::size_t end = s.find('"', at_ + 1);
      if (end == Text::npos) end = s.size();
      out_.string_literal(s.substr(at_ + 1, end - at_ - 1), span_);
      run_ = at_ = end + 1;
    } else {
      ++at_;
    }
  }
  flush(at_);
}

}  // namespace lorewrit::syntax
