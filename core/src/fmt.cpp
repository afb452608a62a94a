// The placeholder shorthand. Only `{` is scanned for; `{{` stays as it is.
// A text the scan cannot read is left exactly as it was, so the compiler's
// own checking of the format string reports the problem at the literal.
#include "fmt.hpp"

namespace lorewrit::fmt {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ident_start(char c) {
  return is_letter(c) || c == '_';
}
bool is_ident_char(char c) {
  return is_ident_start(c) || is_digit(c);
}

std::size_t run_length(Text s, bool (*in_class)(char)) {
  std::size_t n = 0;
  while (n < s.size() && in_class(s[n])) ++n;
  return n;
}

}  // namespace

void take_int(Text& remaining, Buffer& name) {
  std::size_t n = run_length(remaining, is_digit);
  name.push('_');
  name.append(remaining.substr(0, n));
  remaining.remove_prefix(n);
}

Text take_ident(Text& remaining) {
  std::size_t n = run_length(remaining, is_ident_char);
  Text name = remaining.substr(0, n);
  remaining.remove_prefix(n);
  return name;
}

bool expand_shorthand(Text value, Texts& texts, Slice& format, Slice& arguments) {
  const std::size_t formats_at = texts.formats.size();
  const std::size_t names_at = texts.names.size();
  const std::size_t arguments_at = texts.arguments.size();
  auto give_up = [&] {
    texts.formats.truncate(formats_at);
    texts.names.truncate(names_at);
    texts.arguments.truncate(arguments_at);
    return false;
  };
  Text remaining = value;
  while (true) {
    std::size_t brace = remaining.find('{');
    if (brace == Text::npos) break;
    texts.formats.append(remaining.substr(0, brace + 1));
    remaining.remove_prefix(brace + 1);
    if (!remaining.empty() && remaining.front() == '{') {
      texts.formats.push('{');
      remaining.remove_prefix(1);
      continue;
    }
    if (remaining.empty()) return give_up();
    char first = remaining.front();
    const std::size_t name_at = texts.names.size();
    if (is_digit(first)) {
      take_int(remaining, texts.names);
    } else if (is_ident_start(first)) {
      texts.names.append(take_ident(remaining));
    } else {
      return give_up();
    }
    if (remaining.empty()) return give_up();
    texts.arguments.push(Slice{static_cast<std::uint32_t>(name_at),
                               static_cast<std::uint32_t>(texts.names.size() - name_at)});
  }
  texts.formats.append(remaining);
  format = Slice{static_cast<std::uint32_t>(formats_at),
                 static_cast<std::uint32_t>(texts.formats.size() - formats_at)};
  arguments = Slice{static_cast<std::uint32_t>(arguments_at),
                    static_cast<std::uint32_t>(texts.arguments.size() - arguments_at)};
  return true;
}

}  // namespace lorewrit::fmt
