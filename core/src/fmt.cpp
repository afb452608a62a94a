// The placeholder shorthand. Only `{` is scanned for; `{{` stays as it is.
// A text the scan cannot read is left exactly as it was, so the compiler's
// own checking of the format string reports the problem at the literal.
#include "fmt.hpp"

#include "base/utf8.hpp"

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

// The keywords of every edition, strict and reserved, and `_`. A
// placeholder so named keeps its argument, and with it what it displays or
// the error it gets: a capture would find other bindings (`{type}` one of
// `r#type`, which the argument `type` does not).
bool is_keyword(Text name) {
  static const char* const keywords[] = {
      "_", "abstract", "as", "async", "await", "become", "box", "break", "const", "continue",
      "crate", "do", "dyn", "else", "enum", "extern", "false", "final", "fn", "for", "gen", "if",
      "impl", "in", "let", "loop", "macro", "match", "mod", "move", "mut", "override", "priv",
      "pub", "ref", "return", "self", "Self", "static", "struct", "super", "trait", "true", "try",
      "type", "typeof", "unsafe", "unsized", "use", "virtual", "where", "while", "yield",
  };
  if (name.empty() || name.size() > 8) return false;
  for (const char* keyword : keywords) {
    // The first character sorts most out without a call.
    if (keyword[0] == name[0] && name == Text(keyword)) return true;
  }
  return false;
}

std::size_t run_length(Text s, bool (*in_class)(char)) {
  std::size_t n = 0;
  while (n < s.size() && in_class(s[n])) ++n;
  return n;
}

bool is_align(char c) {
  return c == '<' || c == '^' || c == '>';
}

// A count of the width or the precision: `N$` or `name$`, else none.
std::size_t count_length(Text spec, std::size_t at, bool& positional) {
  Text rest = spec.substr(at);
  std::size_t n = run_length(rest, is_digit);
  positional = n > 0;
  if (n == 0 && !rest.empty() && is_ident_start(rest[0])) n = run_length(rest, is_ident_char);
  return n > 0 && n < rest.size() && rest[n] == '$' ? n : 0;
}

// What the shorthand reads of the format spec at the start of `rest`, the
// text after a placeholder's name: the positional counts (`N$`) of the
// width and the precision, and whether the placeholder formats with
// `Display` (no spec, or one whose type is empty).
struct Spec {
  Slice counts[2];  // offsets and lengths of the counts' digits in `rest`
  std::size_t count_count = 0;
  bool displays = false;
};

// Follows `:[[fill]align][sign]['#']['0'][width]['.' precision][type]`,
// and only up to the placeholder's first brace, so that a spec holding one
// reads as it did before.
Spec read_spec(Text rest) {
  Spec found;
  std::size_t brace = rest.find('{');
  std::size_t close = rest.find('}');
  Text spec = rest.substr(0, close < brace ? close : brace);
  if (spec.empty()) {
    found.displays = close == 0;
    return found;
  }
  if (spec.front() != ':') return found;
  auto peek = [&](std::size_t i) { return i < spec.size() ? spec[i] : '\0'; };
  std::size_t at = 1;
  if (at < spec.size()) {
    // The fill is one UTF-8 character.
    std::size_t fill = 1;
    syntax::decode_utf8(spec.data(), spec.size(), at, fill);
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
  auto count = [&] {
    bool positional = false;
    if (std::size_t n = count_length(spec, at, positional)) {
      if (positional) {
        found.counts[found.count_count++] =
            Slice{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(n)};
      }
      at += n + 1;
      return;
    }
    at += run_length(spec.substr(at), is_digit);
  };
  count();
  if (peek(at) == '.') {
    ++at;
    if (peek(at) == '*') {
      ++at;
    } else {
      count();
    }
  }
  found.displays = at >= spec.size();
  return found;
}

// Whether a placeholder of `value` shows `self` with `Display`. Read over
// the whole text, so that a text the shorthand gives up on, and which then
// reaches the write as it is, cannot hold one either: `{é} {self}` is a
// valid format string.
bool displays_self(Text value) {
  for (std::size_t i = 0; (i = value.find('{', i)) != Text::npos;) {
    Text rest = value.substr(i + 1);
    if (!rest.empty() && rest.front() == '{') {
      i += 2;
      continue;
    }
    ++i;
    if (rest.substr(0, 4) == "self" && (rest.size() == 4 || !is_ident_char(rest[4])) &&
        read_spec(rest.substr(4)).displays) {
      return true;
    }
  }
  return false;
}

}  // namespace

void append_unnamed_name(Buffer& out, Text digits) {
  out.push('_');
  out.append(digits);
}

void append_unnamed_name(Buffer& out, std::size_t index) {
  out.push('_');
  out.append_decimal(index);
}

bool is_unnamed_name(Text name, std::uint32_t count) {
  // Written without leading zeros, as append_unnamed_name writes an index.
  if (name.size() < 2 || name[0] != '_' || (name[1] == '0' && name.size() > 2)) return false;
  std::uint64_t index = 0;
  for (char c : name.substr(1)) {
    if (!is_digit(c)) return false;
    index = index * 10 + static_cast<std::uint64_t>(c - '0');
    if (index >= count) return false;
  }
  return true;
}

void take_int(Text& remaining, Buffer& name) {
  std::size_t n = run_length(remaining, is_digit);
  append_unnamed_name(name, remaining.substr(0, n));
  remaining.remove_prefix(n);
}

Text take_ident(Text& remaining) {
  std::size_t n = run_length(remaining, is_ident_char);
  Text name = remaining.substr(0, n);
  remaining.remove_prefix(n);
  return name;
}

Shorthand expand_shorthand(Text value, const FieldNames& fields, Texts& texts, Slice& format,
                           Slice& arguments) {
  const std::size_t formats_at = texts.formats.size();
  const std::size_t names_at = texts.names.size();
  const std::size_t arguments_at = texts.arguments.size();
  auto give_up = [&] {
    texts.formats.truncate(formats_at);
    texts.names.truncate(names_at);
    texts.arguments.truncate(arguments_at);
    return Shorthand::GaveUp;
  };
  // The positional counts (`N$`), left out of the rewritten text at `at`
  // until every placeholder's argument is known: a count whose argument N
  // is already `_N` stays as written, any other binds `_N` as one more
  // argument, numbered on after the placeholders'. A captured name holds no
  // position, so that a count names field N whatever stands before it.
  struct Count {
    std::uint32_t at;
    Text digits;
  };
  if (displays_self(value)) return Shorthand::DisplaysItself;
  Array<Count> counts;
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
    bool captured = false;
    if (is_digit(first)) {
      take_int(remaining, texts.names);
    } else if (is_ident_start(first)) {
      Text name = take_ident(remaining);
      captured = !fields.contains(name) && !is_keyword(name);
      (captured ? texts.formats : texts.names).append(name);
    } else {
      return give_up();
    }
    if (remaining.empty()) return give_up();
    if (!captured) {
      texts.arguments.push(Slice{static_cast<std::uint32_t>(name_at),
                                 static_cast<std::uint32_t>(texts.names.size() - name_at)});
    }
    const Spec spec = read_spec(remaining);
    std::size_t copied = 0;
    for (std::size_t i = 0; i < spec.count_count; ++i) {
      texts.formats.append(remaining.substr(copied, spec.counts[i].offset - copied));
      counts.push(Count{static_cast<std::uint32_t>(texts.formats.size()),
                        remaining.substr(spec.counts[i].offset, spec.counts[i].length)});
      copied = spec.counts[i].offset + spec.counts[i].length;
    }
    remaining.remove_prefix(copied);
  }
  texts.formats.append(remaining);
  const std::size_t placeholders = texts.arguments.size() - arguments_at;
  if (!counts.empty()) {
    // The text so far, then rewritten into place with the counts filled in.
    Buffer written;
    written.append(texts.formats.slice(formats_at, texts.formats.size() - formats_at));
    texts.formats.truncate(formats_at);
    std::size_t copied = 0;
    std::size_t bound = 0;
    for (const Count& count : counts) {
      const std::size_t at = count.at - formats_at;
      texts.formats.append(written.text().substr(copied, at - copied));
      copied = at;
      std::size_t n = 0;
      for (char c : count.digits) n = n < placeholders ? n * 10 + static_cast<std::size_t>(c - '0') : n;
      bool named = false;
      if (n < placeholders) {
        Slice s = texts.arguments[arguments_at + n];
        Text argument = texts.names.slice(s.offset, s.length);
        named = argument.size() == count.digits.size() + 1 && argument[0] == '_' &&
                argument.substr(1) == count.digits;
      }
      if (named) {
        texts.formats.append(count.digits);
        continue;
      }
      texts.formats.append_decimal(placeholders + bound++);
      const std::size_t count_at = texts.names.size();
      Text digits = count.digits;
      take_int(digits, texts.names);
      texts.arguments.push(Slice{static_cast<std::uint32_t>(count_at),
                                 static_cast<std::uint32_t>(texts.names.size() - count_at)});
    }
    texts.formats.append(written.text().substr(copied));
  }
  format = Slice{static_cast<std::uint32_t>(formats_at),
                 static_cast<std::uint32_t>(texts.formats.size() - formats_at)};
  arguments = Slice{static_cast<std::uint32_t>(arguments_at),
                    static_cast<std::uint32_t>(texts.arguments.size() - arguments_at)};
  return Shorthand::Expanded;
}

}  // namespace lorewrit::fmt
