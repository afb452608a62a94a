// Output written as the Rust it produces: a template of source text with
// holes, compiled into a plan of tokens when the core is compiled, then
// written into a token stream up to one hole at a time while the caller
// fills each hole in between.
//
// In a template, `$` is a hole; `@` puts the path or name it prefixes
// (`@formatter`, `@::core::write`), or else the one punctuation character
// after it, at the mixed site; `"..."` is a string literal without escapes;
// everything else is tokens at the template's span. A punctuation character
// is joint exactly when another one follows it directly, `@` aside.
//
// A plan is made by a constexpr function, so the templates are read once, by
// the compiler: a template that is unbalanced, too long or too deep stops the
// core's compile at the call of `template_is_malformed`.
#pragma once

#include "tokens/tokens.hpp"

namespace lorewrit::output {

// One token of a template, or a hole, packed into one word: a plan is an
// array of plain numbers, which the compiler makes in a fraction of the
// time that an array of records takes.
struct Step {
  // A token's kind is its operation's, so that one write serves all three.
  enum Kind : std::uint8_t {
    kIdent = LW_OP_IDENT,
    kPunct = LW_OP_PUNCT,
    kString = LW_OP_STRING,
    kOpen = 4,
    kClose,
    kHole,
  };
  static constexpr std::uint32_t make(Kind kind, std::uint32_t detail, bool mixed,
                                      std::size_t offset, std::size_t length) {
    return kind | detail << 3 | std::uint32_t{mixed} << 5 |
           static_cast<std::uint32_t>(length) << 6 | static_cast<std::uint32_t>(offset) << 14;
  }
  static constexpr Kind kind(std::uint32_t step) { return static_cast<Kind>(step & 7); }
  // A punctuation's spacing, a group's delimiter.
  static constexpr std::uint8_t detail(std::uint32_t step) { return (step >> 3) & 3; }
  // At the mixed site, not the template's span.
  static constexpr bool mixed(std::uint32_t step) { return (step >> 5) & 1; }
  // The token's text in the template.
  static constexpr std::uint32_t length(std::uint32_t step) { return (step >> 6) & 0xFF; }
  static constexpr std::uint32_t offset(std::uint32_t step) { return step >> 14; }
};

struct Plan {
  static constexpr std::size_t kMaxSteps = 64;
  static constexpr std::size_t kMaxDepth = 4;
  const char* source = nullptr;
  std::size_t length = 0;  // of the source
  std::uint32_t steps[kMaxSteps] = {};
  std::uint8_t size = 0;
};

// Not constexpr: reached while a plan is made, it makes the compile fail here.
void template_is_malformed();

namespace plan_detail {

constexpr bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// The template's punctuation, `!#&*+,-.:;<=>?`, all in 32..63: one bit
// each. A plan is made by the compiler's interpreter, which pays for every
// comparison, and this test is made for most characters.
constexpr bool is_punct(char c) {
  return c >= 32 && c < 64 && (0xFC007C4Au >> (c - 32) & 1) != 0;
}
// Where the path an `@` at `at` marks ends (`::core::write`, a leading `::`
// optional), or `at` when no word follows.
constexpr std::size_t path_end(const char* s, std::size_t at) {
  auto separator = [&](std::size_t i) {
    return s[i] == ':' && s[i + 1] == ':' && is_word(s[i + 2]);
  };
  std::size_t end = separator(at) ? at + 2 : at;
  if (!is_word(s[end])) return at;
  while (true) {
    while (is_word(s[end])) ++end;
    if (!separator(end)) return end;
    end += 2;
  }
}

}  // namespace plan_detail

constexpr Plan plan(const char* source) {
  using namespace plan_detail;
  Plan p;
  p.source = source;
  std::size_t depth = 0;
  std::size_t mixed_until = 0;  // the end of the path an `@` marks
  auto add = [&](Step::Kind kind, std::uint32_t detail, std::size_t at, std::size_t len,
                 bool mixed) {
    if (p.size == Plan::kMaxSteps || at > 0x3FFFF || len > 0xFF) template_is_malformed();
    p.steps[p.size++] = Step::make(kind, detail, mixed, at, len);
  };
  std::size_t i = 0;
  while (source[i] != '\0') {
    const char c = source[i];
    const bool mixed = i < mixed_until;
    if (c == ' ') {
      ++i;
    } else if (c == '@') {
      const std::size_t end = path_end(source, i + 1);
      if (end > i + 1) {
        mixed_until = end;
      } else if (is_punct(source[i + 1])) {
        mixed_until = i + 2;
      } else {
        template_is_malformed();
      }
      ++i;
    } else if (is_word(c)) {
      std::size_t end = i;
      while (is_word(source[end])) ++end;
      add(Step::kIdent, 0, i, end - i, mixed);
      i = end;
    } else if (is_punct(c)) {
      const char next = source[i + 1] == '@' ? source[i + 2] : source[i + 1];
      const auto spacing = is_punct(next) ? syntax::Spacing::Joint : syntax::Spacing::Alone;
      add(Step::kPunct, static_cast<std::uint32_t>(spacing), i, 1, mixed);
      ++i;
    } else if (c == '(' || c == '[' || c == '{') {
      if (++depth > Plan::kMaxDepth) template_is_malformed();
      add(Step::kOpen, static_cast<std::uint32_t>(syntax::delimiter_of(c)), i, 0, mixed);
      ++i;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth-- == 0) template_is_malformed();
      add(Step::kClose, 0, i, 0, mixed);
      ++i;
    } else if (c == '"') {
      std::size_t end = i + 1;
      while (source[end] != '\0' && source[end] != '"') ++end;
      if (source[end] == '\0') template_is_malformed();
      add(Step::kString, 0, i + 1, end - i - 1, mixed);
      i = end + 1;
    } else if (c == '$') {
      add(Step::kHole, 0, i, 0, false);
      ++i;
    } else {
      template_is_malformed();
    }
  }
  if (depth != 0) template_is_malformed();
  p.length = i;
  return p;
}

// Writes a plan with its holes filled in between. The holes are counted: a
// `next` past the last hole, or a `finish` that leaves one unfilled, marks the
// stream misfilled, which the entry turns into an abort, so that a template
// and its filler that disagree fail every test that writes them.
class Template {
 public:
  Template(syntax::TokenStream& out, const Plan& plan,
           syntax::Span span = syntax::Span::call_site())
      : out_(out),
        plan_(plan),
        span_(span),
        source_(out.keep(syntax::Text(plan.source, plan.length))) {
    advance();
  }
  // A plan is read while the template is written: never a temporary one.
  Template(syntax::TokenStream&, const Plan&&, syntax::Span = syntax::Span::call_site()) = delete;
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;

  // Writes on from the hole just filled up to the next hole, or the end.
  void next() {
    if (!at_hole_) out_.misfilled();
    advance();
  }
  // Writes the rest of the template, whose holes must all have been filled.
  void finish() {
    if (at_hole_) advance();
    if (at_hole_) {
      out_.misfilled();
      while (at_hole_) advance();
    }
  }

 private:
  // Writes from `at_` up to the next hole, or the end.
  void advance();

  syntax::TokenStream& out_;
  const Plan& plan_;
  syntax::Span span_;
  syntax::Slice source_;  // where the stream keeps the template's text
  std::size_t at_ = 0;
  bool at_hole_ = false;  // the last write stopped at a hole
  // The groups open: their operations.
  std::size_t groups_[Plan::kMaxDepth] = {};
  std::size_t depth_ = 0;
};

// A template without holes.
inline void emit(syntax::TokenStream& out, const Plan& plan,
                 syntax::Span span = syntax::Span::call_site()) {
  Template(out, plan, span).finish();
}

}  // namespace lorewrit::output
