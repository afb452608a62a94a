// The placeholder shorthand: `{name}` and `{0}` (with any format spec) in a
// display text become `{}` with the field's local name as an argument, in
// the order of the placeholders. Only `{` is scanned for. A text the scan
// cannot read is left exactly as it was, so the compiler's own checking of
// the format string reports the problem at the literal.
#include "fmt.hpp"

#include "attr.hpp"

namespace lorewrit::fmt {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::size_t run_length(std::string_view s, bool (*in_class)(char)) {
  std::size_t n = 0;
  while (n < s.size() && in_class(s[n])) ++n;
  return n;
}

bool is_ident_char(char c) {
  return is_letter(c) || is_digit(c) || c == '_';
}

}  // namespace

std::string take_int(std::string_view& remaining) {
  std::size_t n = run_length(remaining, is_digit);
  std::string name = "_";
  name.append(remaining.substr(0, n));
  remaining.remove_prefix(n);
  return name;
}

std::string take_ident(std::string_view& remaining) {
  std::size_t n = run_length(remaining, is_ident_char);
  std::string name(remaining.substr(0, n));
  remaining.remove_prefix(n);
  return name;
}

}  // namespace lorewrit::fmt

namespace lorewrit::attr {

void Display::expand_shorthand() {
  const Span span = format_literal.span;
  std::string_view remaining = format_literal.value;
  std::string output;
  TokenStream collected;
  while (true) {
    std::size_t brace = remaining.find('{');
    if (brace == std::string_view::npos) break;
    output.append(remaining.substr(0, brace + 1));
    remaining.remove_prefix(brace + 1);
    if (!remaining.empty() && remaining.front() == '{') {
      output.push_back('{');
      remaining.remove_prefix(1);
      continue;
    }
    if (remaining.empty()) return;
    char first = remaining.front();
    std::string name;
    if (first >= '0' && first <= '9') {
      name = fmt::take_int(remaining);
    } else if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_') {
      name = fmt::take_ident(remaining);
    } else {
      return;
    }
    if (remaining.empty()) return;
    collected.punct(',', syntax::Spacing::Alone, span);
    collected.ident(name, span);
  }
  output.append(remaining);
  format_literal = StringLiteral{std::move(output), span, std::nullopt};
  arguments = std::move(collected);
}

}  // namespace lorewrit::attr
