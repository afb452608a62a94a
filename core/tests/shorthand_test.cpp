// The format-string shorthand, as one table (the literal in; the
// literal and the arguments out, all spanned at the literal), then the two
// scanners' boundaries.
#include <sstream>

#include "fmt.hpp"
#include "support/dump.hpp"
#include "support/forms.hpp"
#include "support/harness.hpp"

using lwtest::expand;
using lwtest::expand_spans;
using lwtest::Section;

namespace {

// What follows `formatter ,` in the write of `#[lorewrit(LITERAL)] struct S;`.
std::string after_formatter(std::string dump) {
  static const std::string head = ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c ";
  static const std::string plain_head = "::core::write ! ( formatter , ";
  for (const std::string& h : {head, plain_head}) {
    std::size_t at = dump.find(h);
    if (at != std::string::npos && dump.size() >= at + h.size() + 2) {
      return dump.substr(at + h.size(), dump.size() - at - h.size() - 2);
    }
  }
  return dump;
}

std::string written(std::string_view literal, bool spans) {
  std::string source = "#[lorewrit(" + std::string(literal) + ")]\nstruct S;";
  return after_formatter(spans ? expand_spans(source, Section::Body)
                               : expand(source, Section::Body));
}

// Every token of `plain` followed by `@` and the literal: the span S.
std::string all_at(std::string_view plain, std::string_view literal) {
  std::istringstream words{std::string(plain)};
  std::string word;
  std::string out;
  // Literals hold no spaces in this table except where noted, so splitting
  // on spaces finds the tokens.
  while (words >> word) out += (out.empty() ? "" : " ") + word + "@" + std::string(literal);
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
      {"\"{_0}\"", "\"{}\"", ", _0"},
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
           ":@\" shown as {self}\"~m :@\" shown as {self}\"~m core@\" shown as {self}\"~m "
           ":@\" shown as {self}\"~m :@\" shown as {self}\"~m compile_error@\" shown as {self}\"~m "
           "!@\" shown as {self}\" {@\" shown as {self}\"~m \"`{self}` would display the value with "
           "this same implementation, which would call itself without end: name a field, or use "
           "`{self:?}`\"@\" shown as {self}\" }");
}

TEST(shorthand_runs_on_doc_texts_too) {
  // The Overview's example: trimmed doc text, then the shorthand; the
  // arguments carry the doc literal's span.
  CHECK_EQ(expand("/// value {0} is out of range\nstruct S(u8);", Section::Body),
           "# [ allow ( unused_variables ) ] let Self ( _0 ) = self ; "
           "::core::write ! ( formatter , \"value {} is out of range\" , _0 )");
  CHECK_EQ(after_formatter(expand_spans("/// value {0} is {x:?}\nstruct S;", Section::Body)),
           "\"value {} is {:?}\"@\" value {0} is {x:?}\" ,@\" value {0} is {x:?}\" "
           "_0@\" value {0} is {x:?}\" ,@\" value {0} is {x:?}\" x@\" value {0} is {x:?}\"");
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
  // identifier, or the call site of the pattern's `_N`. Names that no field
  // binds keep the literal's span alone.
  struct Row {
    const char* source;
    const char* body;  // the span dump of what follows `formatter ,`
  };
  const Row rows[] = {
      {"/// {a} {0} {LIMIT}\nstruct S { a: u8 }",
       "\"{} {} {}\"@L ,@L a@L~a ,@L _0@L ,@L LIMIT@L"},
      {"/// {0} {1} {01} {2} {_1}\nstruct S(u8, u8);",
       "\"{} {} {} {} {}\"@L ,@L _0@L~c ,@L _1@L~c ,@L _01@L ,@L _2@L ,@L _1@L~c"},
      {"/// {b} {a} {b} {c}\nstruct S { a: u8, b: u8 }",
       "\"{} {} {} {}\"@L ,@L b@L~b ,@L a@L~a ,@L b@L~b ,@L c@L"},
      {"/// {formatter}\nstruct S { formatter: u8 }", "\"{}\"@L ,@L formatter@L~formatter"},
      // More names than are compared one by one: looked up sorted.
      {"/// {j}{a}{ab}{b}{a}{c}{d}{e}{f}\n"
       "struct S { a: u8, b: u8, c: u8, d: u8, e: u8, f: u8, j: u8 }",
       "\"{}{}{}{}{}{}{}{}{}\"@L ,@L j@L~j ,@L a@L~a ,@L ab@L ,@L b@L~b ,@L a@L~a ,@L c@L~c ,@L "
       "d@L~d ,@L e@L~e ,@L f@L~f"},
      {"/// {1:>0$}\nstruct S(usize, u8);", "\"{:>1$}\"@L ,@L _1@L~c ,@L _0@L~c"},
      {"/// {x:>0$}\nstruct S { x: u8 }", "\"{:>1$}\"@L ,@L x@L~x ,@L _0@L"},
      {"#[lorewrit(\"{x}\")]\nstruct S { x: u8 }", "\"{}\"@L ,@L x@L~x"},
      // Given up: nothing to resolve.
      {"/// {x} {}\nstruct S { x: u8 }", "\"{x} {}\"@L"},
  };
  for (const Row& row : rows) {
    SCOPE(row.source);
    std::string source = row.source;
    std::size_t start = source.find("///") == 0 ? 3 : source.find('"');
    std::size_t end = source.find(source.find("///") == 0 ? "\n" : ")]");
    std::string literal = source.substr(start, end - start);
    if (source.find("///") == 0) literal = "\"" + literal + "\"";
    std::string expected = row.body;
    for (std::size_t at = 0; (at = expected.find("@L", at)) != std::string::npos;) {
      expected.replace(at, 2, "@" + literal);
      at += literal.size() + 1;
    }
    CHECK_EQ(after_formatter(expand_spans(source, Section::Body)), expected);
  }
}

TEST(enum_arguments_resolve_in_each_arm) {
  // The enum's prefix text is written in every arm, and resolves against
  // that arm's own fields; `formatter` stays at the mixed site throughout.
  CHECK_EQ(expand_spans("/// {id}\n#[prefix_enum_doc_attributes]\n"
                        "enum E { /// {x}\nA { id: u8, x: u8 }, /// {0}\nB(u8) }",
                        Section::Body),
           "#@c [@c allow@c (@c unused_variables@c ) ] match@c self@c {@c "
           "Self@c :@c :@c A@A {@c id@id ,@c x@x } =@c >@c {@c "
           ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \"{}\"@\" {id}\" ,@\" {id}\" id@\" {id}\"~id ) ?@c ;@c "
           ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \": \"@c ) ?@c ;@c "
           ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \"{}\"@\" {x}\" ,@\" {x}\" x@\" {x}\"~x ) } ,@c "
           "Self@c :@c :@c B@B (@c _0@c ) =@c >@c {@c "
           ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \"{}\"@\" {id}\" ,@\" {id}\" id@\" {id}\" ) ?@c ;@c "
           ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \": \"@c ) ?@c ;@c "
           ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \"{}\"@\" {0}\" ,@\" {0}\" _0@\" {0}\"~c ) } ,@c }");
}
