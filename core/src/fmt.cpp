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

bool is_align(char c) {
  return c == '<' || c == '^' || c == '>';
}

// The positional counts (`N$`) of the format spec at the start of `rest`,
// the text after a placeholder's name: the width's, then the precision's,
// as offsets and lengths of their digits in `counts`; returns how many.
// Follows `:[[fill]align][sign]['#']['0'][width]['.' precision]`, and only
// up to the placeholder's first brace, so that a spec holding one reads as
// it did before.
std::size_t positional_counts(Text rest, Slice (&counts)[2]) {
  std::size_t brace = rest.find('{');
  std::size_t close = rest.find('}');
  Text spec = rest.substr(0, close < brace ? close : brace);
  if (spec.empty() || spec.front() != ':') return 0;
  auto peek = [&](std::size_t i) { return i < spec.size() ? spec[i] : '\0'; };
  std::size_t at = 1;
  if (at < spec.size()) {
    // The fill is one UTF-8 character.
    auto lead = static_cast<unsigned char>(spec[at]);
    std::size_t fill = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (is_align(peek(at + fill))) {
      at += fill + 1;
    } else if (is_align(peek(at))) {
      ++at;
    }
  }
  if (peek(at) == '+' || peek(at) == '-') ++at;
  if (peek(at) == '#') ++at;
  // `0$` is a width; any other leading `0` is the zero flag.
  if (peek(at) == '0' && peek(at + 1) != '$') ++at;
  std::size_t found = 0;
  auto count = [&] {
    std::size_t digits = run_length(spec.substr(at), is_digit);
    if (digits > 0 && peek(at + digits) == '$') {
      counts[found++] = Slice{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(digits)};
      ++at;
    }
    at += digits;
  };
  count();
  if (peek(at) == '.') {
    ++at;
    count();
  }
  return found;
}

// Appends `n` in decimal.
void append_decimal(Buffer& out, std::size_t n) {
  char digits[20];
  std::size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  out.append(Text(digits + at, sizeof digits - at));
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
  // Each positional count `N$` binds field N as one more argument after
  // the placeholders', numbered on from them: they are counted first, each
  // `{` that is not `{{` (a text given up on discards it all anyway).
  std::size_t placeholders = 0;
  for (std::size_t i = 0; (i = value.find('{', i)) != Text::npos; ++i) {
    if (i + 1 < value.size() && value[i + 1] == '{') {
      ++i;
    } else {
      ++placeholders;
    }
  }
  Array<Slice> counts;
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
    Slice found[2];
    std::size_t copied = 0;
    for (std::size_t i = 0, n = positional_counts(remaining, found); i < n; ++i) {
      texts.formats.append(remaining.substr(copied, found[i].offset - copied));
      Text digits = remaining.substr(found[i].offset, found[i].length);
      append_decimal(texts.formats, placeholders + counts.size());
      const std::size_t count_at = texts.names.size();
      take_int(digits, texts.names);
      counts.push(Slice{static_cast<std::uint32_t>(count_at),
                        static_cast<std::uint32_t>(texts.names.size() - count_at)});
      copied = found[i].offset + found[i].length;
    }
    remaining.remove_prefix(copied);
  }
  texts.formats.append(remaining);
  texts.arguments.append(counts.data(), counts.size());
  format = Slice{static_cast<std::uint32_t>(formats_at),
                 static_cast<std::uint32_t>(texts.formats.size() - formats_at)};
  arguments = Slice{static_cast<std::uint32_t>(arguments_at),
                    static_cast<std::uint32_t>(texts.arguments.size() - arguments_at)};
  return true;
}

}  // namespace lorewrit::fmt
