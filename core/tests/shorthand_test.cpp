// The format-string shorthand, as one table (the literal in; the
// literal and the arguments out, all spanned at the literal), then the names
// that bind no field, and the two scanners' boundaries.
#include <sstream>

#include "fmt.hpp"
#include "support/dump.hpp"
#include "support/forms.hpp"
#include "support/harness.hpp"

using lwtest::expand;
using lwtest::expand_spans;
using lwtest::Section;

namespace {

// The fields of the table's struct: every name its placeholders use.
const char* const kTableFields[] = {"a", "a1", "name", "r", "selfish", "x", "y"};

// What follows `formatter ,` in the write of `#[lorewrit(LITERAL)] struct S
// { a: u8, ... }`, of the fields above.
std::string after_formatter(std::string dump) {
  static const std::string head = lwtest::kWriteOpenSpans + " ";
  static const std::string plain_head = lwtest::kWriteOpen + " ";
  for (const std::string& h : {head, plain_head}) {
    std::size_t at = dump.find(h);
    if (at != std::string::npos && dump.size() >= at + h.size() + 2) {
      return dump.substr(at + h.size(), dump.size() - at - h.size() - 2);
    }
  }
  return dump;
}

std::string written(std::string_view literal, bool spans) {
  std::string source = "#[lorewrit(" + std::string(literal) + ")]\nstruct S {";
  for (const char* field : kTableFields) source += std::string(" ") + field + ": u8,";
  source += " }";
  return after_formatter(spans ? expand_spans(source, Section::Body)
                               : expand(source, Section::Body));
}

// `body` with each `@L` spelt as the span of the text's literal in
// `source`: an override's literal, or the doc comment's.
std::string at_text(std::string source, std::string body) {
  const bool doc = source.find("///") == 0;
  std::size_t start = doc ? 3 : source.find('"');
  std::size_t end = source.find(doc ? "\n" : ")]");
  std::string literal = source.substr(start, end - start);
  if (doc) literal = "\"" + literal + "\"";
  for (std::size_t at = 0; (at = body.find("@L", at)) != std::string::npos;) {
    body.replace(at, 2, "@" + literal);
    at += literal.size() + 1;
  }
  return body;
}

// An item and what follows `formatter ,` in its write, as a span dump with
// `@L` for the text's literal (see at_text).
struct BodyRow {
  const char* source;
  const char* body;
};

template <std::size_t N>
void check_bodies(const BodyRow (&rows)[N]) {
  for (const BodyRow& row : rows) {
    SCOPE(row.source);
    CHECK_EQ(after_formatter(expand_spans(row.source, Section::Body)),
             at_text(row.source, row.body));
  }
}

// Every token of `plain` followed by `@` and the literal: the span S; a
// field's name also resolves at the field (`~x`).
std::string all_at(std::string_view plain, std::string_view literal) {
  std::istringstream words{std::string(plain)};
  std::string word;
  std::string out;
  // Literals hold no spaces in this table except where noted, so splitting
  // on spaces finds the tokens.
  bool first = true;
  while (words >> word) {
    out += (first ? "" : " ") + word + "@" + std::string(literal);
    // The literal is the first token, and may read like a field's name.
    for (const char* field : kTableFields) {
      if (!first && word == field) out += "~" + word;
    }
    first = false;
  }
  return out;
}

}  // namespace

TEST(shorthand_table) {
  struct Row {
    const char* literal;    // as written in #[lorewrit(...)]
    const char* out;        // the write's literal after the expansion
    const char* arguments;  // and its arguments
  };
  const Row rows[] = {
      {"\"\"", "\"\"", ""},
      {"\"no_braces_at_all\"", "\"no_braces_at_all\"", ""},
      {"\"{x}\"", "\"{}\"", ", x"},
      {"\"{0}\"", "\"{}\"", ", _0"},
      {"\"{0:?}\"", "\"{:?}\"", ", _0"},
      {"\"{name:>8}\"", "\"{:>8}\"", ", name"},
      {"\"{x}and{x}\"", "\"{}and{}\"", ", x , x"},
      {"\"{1}then{0}\"", "\"{}then{}\"", ", _1 , _0"},
      {"\"{007}\"", "\"{}\"", ", _007"},
      {"\"{0x}\"", "\"{x}\"", ", _0"},
      {"\"{{name}}\"", "\"{{name}}\"", ""},
      {"\"a}}b{x}\"", "\"a}}b{}\"", ", x"},
      {"\"{x:{y}}\"", "\"{:{}}\"", ", x , y"},
      {"\"{{{x}}}\"", "\"{{{}}}\"", ", x"},
      {"\"{x}}\"", "\"{}}\"", ", x"},
      {"\"{0}{1}\"", "\"{}{}\"", ", _0 , _1"},
      {"\"{self:?}\"", "\"{:?}\"", ", self"},
      {"\"{selfish}\"", "\"{}\"", ", selfish"},
      {"\"{_}\"", "\"{}\"", ", _"},
      {"\"{{\"", "\"{{\"", ""},
      {"\"{aé}\"", "\"{é}\"", ", a"},
      {"\"{r#type}\"", "\"{#type}\"", ", r"},
      {"\"{x}\\n\"", "\"{}\\n\"", ", x"},
      // A positional count `N$` whose argument N is already `_N` stays as
      // written; any other binds field N as one more argument after the
      // placeholders' and is renumbered to it; named counts stay.
      {"\"{0x}:[{1:1$}]\"", "\"{x}:[{:1$}]\"", ", _0 , _1"},
      {"\"{0:1$}{1}\"", "\"{:1$}{}\"", ", _0 , _1"},
      {"\"{0:1$}{01}\"", "\"{:2$}{}\"", ", _0 , _01 , _1"},
      {"\"{1:0$}{0}\"", "\"{:2$}{}\"", ", _1 , _0 , _0"},
      {"\"{1:>0$}\"", "\"{:>1$}\"", ", _1 , _0"},
      {"\"{2}[{1:>0$}]\"", "\"{}[{:>2$}]\"", ", _2 , _1 , _0"},
      {"\"{0:.1$}\"", "\"{:.1$}\"", ", _0 , _1"},
      {"\"{1:^0$.2$}x{3:0$}\"", "\"{:^2$.3$}x{:4$}\"", ", _1 , _3 , _0 , _2 , _0"},
      {"\"{0:00$}{0:05}{0:0>1$}\"", "\"{:00$}{:05}{:0>3$}\"", ", _0 , _0 , _0 , _1"},
      {"\"{0:+#01$x}\"", "\"{:+#01$x}\"", ", _0 , _1"},
      {"\"{0:$>1$}{0:é^1$}\"", "\"{:$>2$}{:é^3$}\"", ", _0 , _0 , _1 , _1"},
      // A `0` before other digits is the zero flag, as the standard
      // grammar reads it; the digits after it are the count, as written.
      {"\"{0:>07$}\"", "\"{:>01$}\"", ", _0 , _7"},
      {"\"{0:>007$}\"", "\"{:>01$}\"", ", _0 , _07"},
      {"\"{x:>width$.p1$}\"", "\"{:>width$.p1$}\"", ", x"},
      {"\"{0:.*}\"", "\"{:.*}\"", ", _0"},
      {"\"{x:{0}$}\"", "\"{:{}$}\"", ", x , _0"},
      {"\"{x:1$}}}\"", "\"{:1$}}}\"", ", x , _1"},
      // Only `_N` is argument N's own name, not any name ending in N.
      {"\"{x}{a1:1$}\"", "\"{}{:2$}\"", ", x , a1 , _1"},
      // Given up: the literal as written, no arguments.
      {"\"{}\"", "\"{}\"", ""},
      {"\"{:?}\"", "\"{:?}\"", ""},
      {"\"{x}and{}\"", "\"{x}and{}\"", ""},
      {"\"{0:>1$}and{}\"", "\"{0:>1$}and{}\"", ""},
      {"\"{\\u{20}x}\"", "\"{\\u{20}x}\"", ""},
      {"\"ending_in{\"", "\"ending_in{\"", ""},
      {"\"ending_in{x\"", "\"ending_in{x\"", ""},
      {"\"{0\"", "\"{0\"", ""},
      {"\"{\"", "\"{\"", ""},
      {"\"{é}\"", "\"{é}\"", ""},
      // The form of the literal: a new plain literal when rewritten, the
      // original token when given up; a brace written as an escape counts.
      {"r\"{x}\"", "\"{}\"", ", x"},
      {"r#\"{x}\"q\"\"#", "\"{}\\\"q\\\"\"", ", x"},
      {"r\"no\"", "\"no\"", ""},
      {"r\"{}\"", "r\"{}\"", ""},
      {"r#\"{}\"#", "r#\"{}\"#", ""},
      {"\"\\u{7b}x}\"", "\"{}\"", ", x"},
      {"\"\\x7bx}\"", "\"{}\"", ", x"},
      {"\"\\u{7b}}\"", "\"\\u{7b}}\"", ""},
  };
  for (const Row& row : rows) {
    SCOPE(row.literal);
    std::string plain = std::string(row.out) + (*row.arguments ? " " : "") + row.arguments;
    CHECK_EQ(written(row.literal, false), plain);
    CHECK_EQ(written(row.literal, true), all_at(plain, row.literal));
  }
}

// `{self}` formatted with `Display` would call the implementation being
// written: a spanned error at the text's literal, whatever the rest of the
// spec; any other trait keeps working (see the table above).
TEST(self_displayed_is_a_spanned_error_at_the_literal) {
  const char* displays[] = {
      "{self}", "{self:>8}", "{self:}", "{self:*^width$.2}", "{self:.*}", "{x}and{self:08.3}",
      // Texts the shorthand gives up on reach the write as they are, and
      // `{é}` is a valid placeholder there.
      "{\u00E9}and{self}", "{self}and{}",
  };
  for (const char* text : displays) {
    SCOPE(text);
    CHECK_EQ(lwtest::erase_messages(written("\"" + std::string(text) + "\"", false)),
             lwtest::compile_error("\"…\""));
  }
  const char* formats[] = {"{self:?}", "{self:#?}", "{self:x}", "{self:x?}", "{self:>8e}",
                           "{self:.*p}", "{{self}}", "{selfish}", "{\u00E9}and{self:?}"};
  for (const char* text : formats) {
    SCOPE(text);
    CHECK(written("\"" + std::string(text) + "\"", false).find("compile_error") ==
          std::string::npos);
  }
  CHECK_EQ(expand_spans("/// shown as {self}\nstruct S;"),
           lwtest::compile_error_spans(
               "\" shown as {self}\"", "\" shown as {self}\"",
               "\"`{self}` would display the value with this same implementation, which would call "
               "itself without end: name a field, or use `{self:?}`\""));
}

TEST(shorthand_runs_on_doc_texts_too) {
  // The Overview's example: trimmed doc text, then the shorthand; the
  // arguments carry the doc literal's span.
  CHECK_EQ(expand("/// value {0} is out of range\nstruct S(u8);", Section::Body),
           lwtest::struct_body("Self ( _0 )", "\"value {} is out of range\" , _0"));
  CHECK_EQ(after_formatter(expand_spans("/// value {0} is {x:?}\nstruct S(u8, u8);", Section::Body)),
           "\"value {} is {x:?}\"@\" value {0} is {x:?}\" ,@\" value {0} is {x:?}\" "
           "_0@\" value {0} is {x:?}\"~c");
  // Given up on a doc text: its processed text as a new literal, no arguments.
  CHECK_EQ(after_formatter(expand("/// {} and {x}\nstruct S;", Section::Body)), "\"{} and {x}\"");
}

TEST(take_int_boundaries) {
  struct Row {
    const char* in;
    const char* name;
    const char* rest;
  };
  const Row rows[] = {
      {"007}", "_007", "}"}, {"12", "_12", ""}, {"1a", "_1", "a"}, {"0:?}", "_0", ":?}"},
      {"x", "_", "x"},       {"", "_", ""},     {"}", "_", "}"},   {"\u0661", "_", "\u0661"},
  };
  for (const Row& row : rows) {
    SCOPE(row.in);
    lorewrit::syntax::Text remaining(row.in);
    lorewrit::syntax::Buffer name;
    lorewrit::fmt::take_int(remaining, name);
    CHECK_EQ(std::string_view(name.text().data(), name.text().size()), row.name);
    CHECK_EQ(std::string_view(remaining.data(), remaining.size()), row.rest);
  }
}

TEST(take_ident_boundaries) {
  struct Row {
    const char* in;
    const char* name;
    const char* rest;
  };
  const Row rows[] = {
      {"abc_09:x}", "abc_09", ":x}"},
      {"ab", "ab", ""},
      {"_", "_", ""},
      {"Zz9}", "Zz9", "}"},
      {"aé}", "a", "é}"},
      {"é", "", "é"},
      {"r#type}", "r", "#type}"},
      {"-x", "", "-x"},
      {"", "", ""},
      {"a b", "a", " b"},
  };
  for (const Row& row : rows) {
    SCOPE(row.in);
    lorewrit::syntax::Text remaining(row.in);
    lorewrit::syntax::Text name = lorewrit::fmt::take_ident(remaining);
    CHECK_EQ(std::string_view(name.data(), name.size()), row.name);
    CHECK_EQ(std::string_view(remaining.data(), remaining.size()), row.rest);
  }
}

TEST(arguments_resolve_where_their_fields_are_bound) {
  // Located at the literal, resolved at the binding: a named field's own
  // identifier, or the call site of the pattern's `_N`. A numeric name that
  // no field binds keeps the literal's span alone; any other stays in the
  // text.
  const BodyRow rows[] = {
      {"/// {a} {0} {LIMIT}\nstruct S { a: u8 }",
       "\"{} {} {LIMIT}\"@L ,@L a@L~a ,@L _0@L"},
      {"/// {0} {1} {01} {2} {_1}\nstruct S(u8, u8);",
       "\"{} {} {} {} {}\"@L ,@L _0@L~c ,@L _1@L~c ,@L _01@L ,@L _2@L ,@L _1@L~c"},
      {"/// {b} {a} {b} {c}\nstruct S { a: u8, b: u8 }",
       "\"{} {} {} {c}\"@L ,@L b@L~b ,@L a@L~a ,@L b@L~b"},
      {"/// {formatter}\nstruct S { formatter: u8 }", "\"{}\"@L ,@L formatter@L~formatter"},
      // More names than are compared one by one: looked up sorted.
      {"/// {j}{a}{ab}{b}{a}{c}{d}{e}{f}\n"
       "struct S { a: u8, b: u8, c: u8, d: u8, e: u8, f: u8, j: u8 }",
       "\"{}{}{ab}{}{}{}{}{}{}\"@L ,@L j@L~j ,@L a@L~a ,@L b@L~b ,@L a@L~a ,@L c@L~c ,@L "
       "d@L~d ,@L e@L~e ,@L f@L~f"},
      {"/// {1:>0$}\nstruct S(usize, u8);", "\"{:>1$}\"@L ,@L _1@L~c ,@L _0@L~c"},
      {"/// {x:>0$}\nstruct S { x: u8 }", "\"{:>1$}\"@L ,@L x@L~x ,@L _0@L"},
      {"#[lorewrit(\"{x}\")]\nstruct S { x: u8 }", "\"{}\"@L ,@L x@L~x"},
      // Given up: nothing to resolve.
      {"/// {x} {}\nstruct S { x: u8 }", "\"{x} {}\"@L"},
  };
  check_bodies(rows);
}

TEST(names_that_bind_no_field_stay_in_the_text) {
  // Such a name is captured by the compiler from the text, which then
  // reports it at the name itself; the rest of the text is expanded as ever.
  // Keywords cannot be captured, and numbers are no names: both keep their
  // arguments, as do the fields.
  const BodyRow rows[] = {
      {"#[lorewrit(\"cannot read `{pth}`\")]\nstruct S { path: u8 }",
       "\"cannot read `{pth}`\"@L"},
      {"/// {pth:>8} {path}\nstruct S { path: u8 }", "\"{pth:>8} {}\"@L ,@L path@L~path"},
      {"/// {x} {0}\nstruct S;", "\"{x} {}\"@L ,@L _0@L"},
      // More fields than are compared one by one: looked up sorted.
      {"/// {i} {z} {a} {ab}\n"
       "struct S { a: u8, b: u8, c: u8, d: u8, e: u8, f: u8, g: u8, h: u8, i: u8 }",
       "\"{} {z} {} {ab}\"@L ,@L i@L~i ,@L a@L~a"},
      // Unnamed fields are `_N` for N below their count, written as the
      // pattern binds them.
      {"/// {x} {0} {_0} {1} {_1} {_00}\nstruct S(u8);",
       "\"{x} {} {} {} {_1} {_00}\"@L ,@L _0@L~c ,@L _0@L~c ,@L _1@L"},
      {"/// {0} {_0}\nstruct S { a: u8 }", "\"{} {_0}\"@L ,@L _0@L"},
      {"/// {self:?} {Self} {crate} {super} {_} {async} {gen} {try} {abstract} {union} {raw}\n"
       "struct S;",
       "\"{:?} {} {} {} {} {} {} {} {} {union} {raw}\"@L ,@L self@L ,@L Self@L ,@L crate@L ,@L "
       "super@L ,@L _@L ,@L async@L ,@L gen@L ,@L try@L ,@L abstract@L"},
      // A raw field is named without its `r#`; a keyword stays an argument
      // beside it.
      {"/// {type} {r#type} {foo}\nstruct S { r#type: u8, r#foo: u8 }",
       "\"{} {r#type} {}\"@L ,@L type@L ,@L foo@L"},
      // A count still names field N: a captured name holds no position.
      {"/// [{pth:>0$}] {1}\nstruct S(usize, u8);", "\"[{pth:>1$}] {}\"@L ,@L _1@L~c ,@L _0@L~c"},
      {"/// {pth:0$}{0}\nstruct S(usize);", "\"{pth:0$}{}\"@L ,@L _0@L~c"},
      {"/// {pth}{1:1$}\nstruct S(u8, usize);", "\"{pth}{:1$}\"@L ,@L _1@L~c ,@L _1@L~c"},
      {"/// {pth:>width$}\nstruct S;", "\"{pth:>width$}\"@L"},
      // Given up: the text as written, however its names read.
      {"/// {pth} {}\nstruct S { path: u8 }", "\"{pth} {}\"@L"},
  };
  check_bodies(rows);
}

TEST(enum_arguments_resolve_in_each_arm) {
  // The enum's prefix text is written in every arm, and resolves against
  // that arm's own fields: a variant without the field gets the name as
  // written; `formatter` stays at the mixed site throughout.
  CHECK_EQ(expand_spans("/// {id}\n#[prefix_enum_doc_attributes]\n"
                        "enum E { /// {x}\nA { id: u8, x: u8 }, /// {0}\nB(u8) }",
                        Section::Body),
           lwtest::match_body_spans(lwtest::spaced({
               lwtest::arm_spans(
                   "A@A", "{@c id@id ,@c x@x }",
                   lwtest::prefixed_spans(
                       lwtest::write_spans("\"{}\"@\" {id}\" ,@\" {id}\" id@\" {id}\"~id"),
                       lwtest::write_spans("\"{}\"@\" {x}\" ,@\" {x}\" x@\" {x}\"~x"))),
               lwtest::arm_spans(
                   "B@B", "(@c _0@c )",
                   lwtest::prefixed_spans(
                       lwtest::write_spans("\"{id}\"@\" {id}\""),
                       lwtest::write_spans("\"{}\"@\" {0}\" ,@\" {0}\" _0@\" {0}\"~c"))),
           })));
}
