// The template writer: one pass over the template's text, with each group
// measured once to see whether it can stay inside a run of source text.
#include "syntax/template.hpp"

namespace lorewrit::syntax {
namespace {

bool is_open(char c) {
  return c == '(' || c == '[' || c == '{';
}
bool is_close(char c) {
  return c == ')' || c == ']' || c == '}';
}
bool is_punct(char c) {
  return c > ' ' && c < 0x7F && !is_word_char(c) && !is_open(c) && !is_close(c) && c != '$' &&
         c != '%' && c != '@' && c != '"';
}
Delimiter delimiter(char open) {
  return open == '(' ? Delimiter::Parenthesis
         : open == '[' ? Delimiter::Bracket
                       : Delimiter::Brace;
}

// Where the group opened at `open` closes, and whether it holds anything
// that a run of source text cannot.
std::size_t group_end(Text source, std::size_t open, bool& plain) {
  plain = true;
  std::size_t depth = 0;
  for (std::size_t i = open; i < source.size(); ++i) {
    char c = source[i];
    if (c == '$' || c == '@' || c == '"') plain = false;
    if (is_open(c)) ++depth;
    if (is_close(c) && --depth == 0) return i;
  }
  return source.size();
}

// The next character that makes a token, past `@` marks.
char following(Text source, std::size_t i) {
  while (i < source.size() && source[i] == '@') ++i;
  return i < source.size() ? source[i] : '\0';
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

void Template::tokens(Text text, Span span) {
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (is_word_char(c)) {
      std::size_t start = i;
      while (i < text.size() && is_word_char(text[i])) ++i;
      out_.ident(text.substr(start, i - start), span);
    } else if (is_punct(c)) {
      ++i;
      bool joint = i < text.size() && is_punct(text[i]);
      out_.punct(c, joint ? Spacing::Joint : Spacing::Alone, span);
    } else {
      ++i;  // white space; delimiters never reach here
    }
  }
}

void Template::flush(std::size_t end) {
  if (end > run_) {
    Text text = source_.substr(run_, end - run_);
    if (span_ == Span::call_site()) {
      out_.source(text);
    } else {
      tokens(text, span_);
    }
  }
  run_ = end;
}

void Template::next() {
  const Text s = source_;
  while (at_ < s.size()) {
    const char c = s[at_];
    if (depth_ > 0 && at_ == group_end_[depth_ - 1]) {
      flush(at_);
      out_.close(group_op_[--depth_]);
      run_ = ++at_;
    } else if (c == '$' || c == '%') {
      flush(at_);
      run_ = ++at_;
      return;
    } else if (c == '@') {
      flush(at_);
      ++at_;
      std::size_t end = mixed_site_end(s, at_);
      tokens(s.substr(at_, end - at_), Span::mixed_site());
      run_ = at_ = end;
    } else if (c == '"') {
      flush(at_);
      std::size_t end = s.find('"', at_ + 1);
      if (end == Text::npos) end = s.size();
      out_.string_literal(s.substr(at_ + 1, end - at_ - 1), span_);
      run_ = at_ = end + 1;
    } else if (is_open(c)) {
      bool plain = false;
      std::size_t end = group_end(s, at_, plain);
      if (plain && span_ == Span::call_site()) {
        ++at_;  // the group stays in the run, holes for text included
      } else {
        flush(at_);
        group_op_[depth_] = out_.open(delimiter(c), span_);
        group_end_[depth_++] = end;
        run_ = ++at_;
      }
    } else if (is_punct(c) && at_ + 1 < s.size() && s[at_ + 1] == '@' &&
               is_punct(following(s, at_ + 1))) {
      // Joint with a mixed-site character: no run can say so.
      flush(at_);
      out_.punct(c, Spacing::Joint, span_);
      run_ = ++at_;
    } else {
      ++at_;
    }
  }
  flush(at_);
}

}  // namespace lorewrit::syntax
