// The enum implementation: match form, empty form, the prefix
// form, and the enum errors with their spans and precedence.
#include "support/dump.hpp"
#include "support/forms.hpp"
#include "support/harness.hpp"

using lwtest::arm;
using lwtest::expand;
using lwtest::expand_spans;
using lwtest::prefixed;
using lwtest::Section;
using lwtest::write;

namespace {

// Expected when the prefix flag is set and the enum itself has no doc text, whether its variants
// are documented, undocumented or carry a broken attribute.
const char kPrefixAbort[] =
    "abort: Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the "
    "attribute or add a doc comment to the enum itself.";

// Arms of a match, one after the other.
std::string arms(std::initializer_list<std::string_view> each) {
  // The views borrow the strings built in the caller's braces, which live only to the end of that
  // full expression, so the joined text has to be returned as a string of its own.
  return lwtest::spaced(each);
}

}  // namespace

// The one match-form case compared with wrapper and header included; the other match tests look at
// a single section.
TEST(enum_match_form_full_output) {
  // `{0}` becomes a plain `{}` with `_0` as its argument. Patterns bind every field, used or not:
  // B's text needs `_0` alone, yet its pattern is `( _0 , _1 , _2 )`.
  const std::string body = lwtest::match_body(arms({
      arm("A", "", write("\"unit\"")),
      arm("B", "( _0 , _1 , _2 )", write("\"tuple {}\" , _0")),
      arm("C", "{ x , y }", write("\"named {}\" , x")),
  }));
  CHECK_EQ(expand("enum E {\n"
                  "  /// unit\n  A,\n"
                  "  /// tuple {0}\n  B(u8, u16, u32),\n"
                  "  /// named {x}\n  C { x: u8, y: u8 },\n"
                  "}"),
           lwtest::wrapper(lwtest::implementation(lwtest::header("", "E"), body)));
}

TEST(enum_arms) {
  struct Row {
    const char* source;
    // Already joined when a row has several variants, since the check wraps it in the match as it
    // stands.
    std::string arms;
  };
  const std::string a = write("\"a\"");
  const std::string b = write("\"b\"");
  // Commas inside a type must not split fields: `HashMap<u8, u16>, fn(u8) -> u8` is two fields, so
  // `{1}` names the `fn` type, and the `>` of `->` closes nothing. Discriminants leave no trace in
  // the arm, while the empty `()` and `{}` of a variant are kept in its pattern.
  const Row rows[] = {
      {"enum E { /// a\nA }", arm("A", "", a)},
      {"enum E { /// a\nA = 1, }", arm("A", "", a)},
      {"enum E { /// a\nA = 1 + 2, /// b\nB = \u27E6 { 3 } \u27E7 }",
       arms({arm("A", "", a), arm("B", "", b)})},
      {"\u27E6pub\u27E7 enum E { /// a\n#[default] A(\u27E6 Vec<u8, u16> \u27E7) }",
       arm("A", "( _0 )", a)},
      {"enum E { /// a\nA(), /// b\nB {} }", arms({arm("A", "()", a), arm("B", "{}", b)})},
      {"enum E { /// a\nA(u8,), /// b\nB { x: u8, } }",
       arms({arm("A", "( _0 )", a), arm("B", "{ x }", b)})},
      {"enum E { /// a\nA { r#type: u8, y: Vec<(u8, u16)> } }", arm("A", "{ r#type , y }", a)},
      {"enum E { /// {1}\nA(HashMap<u8, u16>, fn(u8) -> u8) }",
       arm("A", "( _0 , _1 )", write("\"{}\" , _1"))},
      {"enum E { #[lorewrit(\"{x} {x}\")] A { x: u8 } }",
       arm("A", "{ x }", write("\"{} {}\" , x , x"))},
      // The enum's own doc comment is not read without the prefix flag.
      {"/// enum\n/// two lines\nenum E { /// a\nA }", arm("A", "", a)},
      {"#[lorewrit(bad)]\nenum E { /// a\nA }", arm("A", "", a)},
      // The enum's flags govern the variants; a variant's are ignored.
      {"#[ignore_extra_doc_attributes]\nenum E { /// a\n/// b\nA }", arm("A", "", a)},
      {"enum E { #[prefix_enum_doc_attributes]\n/// v\nA }", arm("A", "", write("\"v\""))},
      // The prefix form.
      {"/// Enum\n#[prefix_enum_doc_attributes]\nenum E { /// V\nA }",
       arm("A", "", prefixed(write("\"Enum\""), write("\"V\"")))},
      {"#[lorewrit(\"L {0}\")]\n#[prefix_enum_doc_attributes]\nenum E { /// V {0}\nA(u8), /// W\nB "
       "}",
       arms({arm("A", "( _0 )", prefixed(write("\"L {}\" , _0"), write("\"V {}\" , _0"))),
             arm("B", "", prefixed(write("\"L {}\" , _0"), write("\"W\"")))})},
  };
  for (const Row& row : rows) {
    SCOPE(row.source);
    // Compares the body alone, so a change to the header does not fail these rows.
    CHECK_EQ(expand(row.source, Section::Body), lwtest::match_body(row.arms));
  }
}

// With no variants the enum's attributes have no effect, even beside the prefix flag: two doc
// lines or a bare `#[lorewrit]`, which abort elsewhere, give the same output as `enum E {}`.
TEST(enum_empty_form) {
  const char* sources[] = {
      "enum E {}",
      "#[prefix_enum_doc_attributes]\nenum E {}",
      "/// a\n/// b\nenum E {}",
      "/// a\n/// b\n#[prefix_enum_doc_attributes]\nenum E {}",
      "#[lorewrit]\n#[prefix_enum_doc_attributes]\nenum E {}",
  };
  for (const char* source : sources) {
    SCOPE(source);
    CHECK_EQ(expand(source), lwtest::wrapper(lwtest::implementation(lwtest::header("", "E"),
                                                                    lwtest::kEmptyEnumBody)));
  }
  // Bounds stay in the impl's parameter list but are dropped from the type's arguments, so `T :
  // Clone` turns into `T`. U already has a where predicate, and the display bound joins it after
  // `'a +`.
  CHECK_EQ(expand("pub enum E<'a, T: Clone, U> where U: 'a {}", Section::Header),
           lwtest::header("< 'a , T : Clone , U >", "E < 'a , T , U >",
                          "where U : 'a + " + lwtest::kDisplayBound));
  CHECK_EQ(expand_spans("enum E {}", Section::Body), lwtest::kEmptyEnumBodySpans);
}

// In the expected text `@c` marks the call site and `x@x` a token that carries the span of the
// source's `x`.
TEST(enum_spans) {
  // Variant and field identifiers keep their spans; the rest is call site.
  const std::string enum_write = lwtest::write_spans("\"E\"@\" E\"");
  // The enum's literal points at the enum's own doc text in both arms, although it is written once
  // per variant. `x` keeps its field's span, but `_0` has no source token and so takes the call
  // site.
  CHECK_EQ(expand_spans(
               "/// E\n#[prefix_enum_doc_attributes]\nenum E { /// a\nA { x: u8 }, /// b\nB(u8) }",
               Section::Body),
           lwtest::match_body_spans(arms({
               lwtest::arm_spans(
                   "A@A", "{@c x@x }",
                   lwtest::prefixed_spans(enum_write, lwtest::write_spans("\"a\"@\" a\""))),
               lwtest::arm_spans(
                   "B@B", "(@c _0@c )",
                   lwtest::prefixed_spans(enum_write, lwtest::write_spans("\"b\"@\" b\""))),
           })));
  CHECK_EQ(expand_spans("enum E { /// a\nA }", Section::Header), lwtest::header_spans("", "E@E"));
}

TEST(enum_errors_and_their_spans) {
  struct Row {
    // A `#n` suffix picks a token by its preorder record index where its text alone would be
    // ambiguous. In the last row `enum` is 0, the doc attribute's `#` is 3 and the `#` of `allow`
    // is 10, hence `##10`; B's parentheses are record 16.
    const char* source;
    // The whole output: compile-error tokens at `at`, their group at `group`.
    const char* at;
    // The end of the reported range, so `B = 3` runs from `B` to `3`, discriminant included.
    const char* group;
    const char* message;
  };
  const char* const none = "\"Missing doc comments\"";
  const char* const one = "\"missing doc comment\"";
  // An undocumented variant's range starts at its first attribute, not at its name, and C is not
  // reported once B has been.
  const Row rows[] = {
      // No variant documented: over the whole item, from its first token to
      // its braces.
      {"enum E { A, B }", "enum", "{}", none},
      {"/// e\nenum E { A(u8) }", "#", "{}", none},
      {"pub enum E { #[derive(x)] A }", "pub", "{}", none},
      // Some documented: over the first undocumented variant only.
      {"enum E { /// a\nA, B, C }", "B", "B", one},
      {"enum E { /// a\nA, B = 3 }", "B", "3", one},
      {"enum E { /// a\nA, B { x: u8 } }", "B", "{}#11", one},
      {"enum E {\n/// a\nA,\n#[allow(x)] B(u8),\nC }", "##10", "()#16", one},
  };
  for (const Row& row : rows) {
    SCOPE(row.source);
    CHECK_EQ(expand_spans(row.source), lwtest::compile_error_spans(row.at, row.group, row.message));
  }
  // The same two errors by text alone, so a wrong message shows apart from a wrong span.
  CHECK_EQ(expand("enum E { A, B }"), lwtest::compile_error("\"Missing doc comments\""));
  CHECK_EQ(expand("enum E { /// a\nA, B, C }"), lwtest::compile_error("\"missing doc comment\""));
}

TEST(enum_abort_precedence) {
  struct Row {
    const char* source;
    std::string outcome;
  };
  const std::string lorewrit_literal =
      "abort: #[lorewrit(\"foo\")] must contain string arguments: Error(\"expected string "
      "literal\")";
  const std::string multi_line =
      "abort: Multi-line comments are disabled by default by lorewrit. Please consider using block "
      "doc comments (/** */) or adding the #[ignore_extra_doc_attributes] attribute to your type "
      "next to the derive.";
  // The order is the enum's own attributes, then the variants from first to last, then the
  // missing-documentation errors. `enum E { A, B }` under the prefix flag therefore aborts instead
  // of reporting its variants, and C's bad argument wins over the undocumented B before it.
  const Row rows[] = {
      {"#[prefix_enum_doc_attributes]\nenum E { /// a\nA }", kPrefixAbort},
      {"#[prefix_enum_doc_attributes]\nenum E { A, B }", kPrefixAbort},
      {"#[prefix_enum_doc_attributes]\n#[doc(hidden)]\nenum E { A }", "abort: not implemented"},
      {"/// a\n/// b\n#[prefix_enum_doc_attributes]\nenum E { /// v\nA }", multi_line},
      // The enum's display is read before the first variant's.
      {"#[prefix_enum_doc_attributes]\nenum E { #[lorewrit] A }", kPrefixAbort},
      // Every variant is read before the missing-documentation tests.
      {"enum E { /// a\nA, B, #[lorewrit(x)] C }", lorewrit_literal},
      {"enum E { A, B, /// a\n/// b\nC }", multi_line},
      {"enum E { #[lorewrit(1)] A, #[lorewrit] B }", lorewrit_literal},
      // A variant's own flag does not allow its extra doc lines.
      {"enum E { #[ignore_extra_doc_attributes]\n/// a\n/// b\nA }", multi_line},
  };
  for (const Row& row : rows) {
    SCOPE(row.source);
    // An abort yields no tokens, so its message must be the entire output.
    CHECK_EQ(expand(row.source), row.outcome);
  }
}
