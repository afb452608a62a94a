// The enum implementation: match form, empty form, the prefix
// form, and the enum errors with their spans and precedence.
#include "support/dump.hpp"
#include "support/forms.hpp"
#include "support/harness.hpp"

using lwtest::expand;
using lwtest::expand_spans;
using lwtest::Section;
using lwtest::write;

namespace {

// Expected when an enum that has variants carries the prefix flag but no documentation of its own.
// An enum without variants expands normally under the same flag (enum_empty_form).
const char kPrefixAbort[] =
    "abort: Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the "
    "attribute or add a doc comment to the enum itself.";

// The arms of the match of a documented enum (what the match's braces hold).
std::string arms(std::string_view source) {
  std::string body = expand(source, Section::Body);
  // Ends in the space after the opening brace, so what remains after the cut starts at the first
  // arm's pattern.
  static const std::string head = lwtest::kAllowUnused + " match self { ";
  // Drops the head and the two characters " }" that close the match: head + "X , }" gives "X ,".
  // The size test comes first because the length passed to substr is unsigned and would wrap on a
  // body with less than two characters after the head.
  if (body.compare(0, head.size(), head) == 0 && body.size() >= head.size() + 2) {
    return body.substr(head.size(), body.size() - head.size() - 2);
  }
  // An abort, or a body of another form, comes back whole, so a failed comparison shows what was
  // really produced.
  return body;
}

}  // namespace

// Compares the whole expansion, wrapper and impl included, where enum_arms looks only inside the
// match. All fields of a variant are bound even if its text uses one of them: `_1`, `_2` and `y`
// stay unused here, which is what the allow attribute in front of the match covers.
TEST(enum_match_form_full_output) {
  CHECK_EQ(expand("enum E {\n"
                  "  /// unit\n  A,\n"
                  "  /// tuple {0}\n  B(u8, u16, u32),\n"
                  "  /// named {x}\n  C { x: u8, y: u8 },\n"
                  "}"),
           lwtest::wrapper(lwtest::implementation(
               "impl ::core::fmt::Display for E",
               lwtest::kAllowUnused +
                   " match self { "
                   "Self::A => { ::core::write ! ( formatter , \"unit\" ) } , "
                   "Self::B ( _0 , _1 , _2 ) => { ::core::write ! ( formatter , \"tuple {}\" , _0 ) } , "
                   "Self::C { x , y } => { ::core::write ! ( formatter , \"named {}\" , x ) } , "
                   "}")));
}

TEST(enum_arms) {
  struct Row {
    const char* source;
    std::string arms;
  };
  const Row rows[] = {
      {"enum E { /// a\nA }", "Self::A => { " + write("\"a\"") + " } ,"},
      {"enum E { /// a\nA = 1, }", "Self::A => { " + write("\"a\"") + " } ,"},
      {"enum E { /// a\nA = 1 + 2, /// b\nB = \u27E6 { 3 } \u27E7 }",
       "Self::A => { " + write("\"a\"") + " } , Self::B => { " + write("\"b\"") + " } ,"},
      {"\u27E6pub\u27E7 enum E { /// a\n#[default] A(\u27E6 Vec<u8, u16> \u27E7) }",
       "Self::A ( _0 ) => { " + write("\"a\"") + " } ,"},
      {"enum E { /// a\nA(), /// b\nB {} }",
       "Self::A () => { " + write("\"a\"") + " } , Self::B {} => { " + write("\"b\"") + " } ,"},
      {"enum E { /// a\nA(u8,), /// b\nB { x: u8, } }", "Self::A ( _0 ) => { " + write("\"a\"") +
                                                            " } , Self::B { x } => { " +
                                                            write("\"b\"") + " } ,"},
      {"enum E { /// a\nA { r#type: u8, y: Vec<(u8, u16)> } }",
       "Self::A { r#type , y } => { " + write("\"a\"") + " } ,"},
      {"enum E { /// {1}\nA(HashMap<u8, u16>, fn(u8) -> u8) }",
       "Self::A ( _0 , _1 ) => { " + write("\"{}\" , _1") + " } ,"},
      {"enum E { #[lorewrit(\"{x} {x}\")] A { x: u8 } }",
       "Self::A { x } => { " + write("\"{} {}\" , x , x") + " } ,"},
      // The enum's own doc comment is not read without the prefix flag.
      {"/// enum\n/// two lines\nenum E { /// a\nA }", "Self::A => { " + write("\"a\"") + " } ,"},
      {"#[lorewrit(bad)]\nenum E { /// a\nA }", "Self::A => { " + write("\"a\"") + " } ,"},
      // The enum's flags govern the variants; a variant's are ignored.
      {"#[ignore_extra_doc_attributes]\nenum E { /// a\n/// b\nA }",
       "Self::A => { " + write("\"a\"") + " } ,"},
      {"enum E { #[prefix_enum_doc_attributes]\n/// v\nA }",
       "Self::A => { " + write("\"v\"") + " } ,"},
      // The prefix form.
      {"/// Enum\n#[prefix_enum_doc_attributes]\nenum E { /// V\nA }",
       "Self::A => { " + write("\"Enum\"") + " ? ; ::core::write ! ( formatter , \": \" ) ? ; " +
           write("\"V\"") + " } ,"},
      {"#[lorewrit(\"L {0}\")]\n#[prefix_enum_doc_attributes]\nenum E { /// V {0}\nA(u8), /// W\nB "
       "}",
       "Self::A ( _0 ) => { " + write("\"L {}\" , _0") +
           " ? ; ::core::write ! ( formatter , \": \" ) ? ; " + write("\"V {}\" , _0") +
           " } , Self::B => { " + write("\"L {}\" , _0") +
           " ? ; ::core::write ! ( formatter , \": \" ) ? ; " + write("\"W\"") + " } ,"},
  };
  for (const Row& row : rows) {
    SCOPE(row.source);
    CHECK_EQ(arms(row.source), row.arms);
  }
}

TEST(enum_empty_form) {
  const std::string unreachable =
      "::core::unreachable ! ( \"empty enums cannot be instantiated and thus cannot be printed\" )";
  // Emptiness is decided before the enum's attributes can abort: the prefix flag without a doc
  // comment and the two doc lines without the ignore flag both abort on enums with variants
  // (enum_abort_precedence), yet here they give the same unreachable body.
  const char* sources[] = {
      "enum E {}",
      "#[prefix_enum_doc_attributes]\nenum E {}",
      "/// a\n/// b\nenum E {}",
      "/// a\n/// b\n#[prefix_enum_doc_attributes]\nenum E {}",
      "#[lorewrit]\n#[prefix_enum_doc_attributes]\nenum E {}",
  };
  for (const char* source : sources) {
    SCOPE(source);
    CHECK_EQ(expand(source), lwtest::wrapper(lwtest::implementation(
                                 "impl ::core::fmt::Display for E", unreachable)));
  }
  // Bounds stay in the impl's parameter list and are dropped from the arguments of `E`. The
  // written predicate on `U` gains the Display bound, while `T`, bounded in the parameter list,
  // gets no predicate.
  CHECK_EQ(expand("pub enum E<'a, T: Clone, U> where U: 'a {}", Section::Header),
           "impl < 'a , T : Clone , U > ::core::fmt::Display for E < 'a , T , U > "
           "where U : 'a + ::core::fmt::Display");
  // In these dumps `@c` is the call site and `@m` the mixed site. The path up to the macro's name
  // is at the mixed site, its `!`, parentheses and message at the call site.
  CHECK_EQ(expand_spans("enum E {}", Section::Body),
           ":@m :@m core@m :@m :@m unreachable@m !@c (@c "
           "\"empty enums cannot be instantiated and thus cannot be printed\"@c )");
}

// A name after `@` is the input token whose span the output token carries. The literal "E" shows
// `@" E"`: it has the span of the doc comment's literal, still with its leading space, although
// the text was trimmed. The ": " between prefix and variant text comes from no input token and has
// the call site.
TEST(enum_spans) {
  // Variant and field identifiers keep their spans; the rest is call site.
  CHECK_EQ(expand_spans(
               "/// E\n#[prefix_enum_doc_attributes]\nenum E { /// a\nA { x: u8 }, /// b\nB(u8) }",
               Section::Body),
           "#@c [@c allow@c (@c unused_variables@c ) ] match@c self@c {@c "
           "Self@c :@c :@c A@A {@c x@x } =@c >@c {@c "
           ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \"E\"@\" E\" ) ?@c ;@c "
           ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \": \"@c ) ?@c ;@c "
           ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \"a\"@\" a\" ) } ,@c "
           "Self@c :@c :@c B@B (@c _0@c ) =@c >@c {@c "
           ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \"E\"@\" E\" ) ?@c ;@c "
           ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \": \"@c ) ?@c ;@c "
           ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \"b\"@\" b\" ) } ,@c }");
  // The header's `::core` path is at the call site, unlike the same path in the body, which is at
  // the mixed site.
  CHECK_EQ(expand_spans("enum E { /// a\nA }", Section::Header),
           "impl@c :@c :@c core@c :@c :@c fmt@c :@c :@c Display@c for@c E@E");
}

TEST(enum_errors_and_their_spans) {
  struct Row {
    const char* source;
    const char* spans;  // the whole output
  };
  // `@enum~m` means located at `enum` but resolved at the mixed site. The path, `compile_error`
  // and `!` sit on the first token of the faulty range, the braces and the message on its last, so
  // the two together cover the range. A `#` and number follow where several input tokens look
  // alike: in the row with `B { x: u8 }`, `{}#11` is record 11, the variant's braces, as opposed
  // to the enum's at record 2. A variant's range starts at its attributes and ends at its
  // discriminant or fields, if it has them.
  const Row rows[] = {
      // No variant documented: over the whole item, from its first token to
      // its braces.
      {"enum E { A, B }",
       ":@enum~m :@enum~m core@enum~m :@enum~m :@enum~m compile_error@enum !@enum {@{}~m "
       "\"Missing doc comments\"@{} }"},
      {"/// e\nenum E { A(u8) }",
       ":@#~m :@#~m core@#~m :@#~m :@#~m compile_error@# !@# {@{}~m \"Missing doc comments\"@{} }"},
      {"pub enum E { #[derive(x)] A }",
       ":@pub~m :@pub~m core@pub~m :@pub~m :@pub~m compile_error@pub !@pub {@{}~m "
       "\"Missing doc comments\"@{} }"},
      // Some documented: over the first undocumented variant only.
      {"enum E { /// a\nA, B, C }",
       ":@B~m :@B~m core@B~m :@B~m :@B~m compile_error@B !@B {@B~m \"missing doc comment\"@B }"},
      {"enum E { /// a\nA, B = 3 }",
       ":@B~m :@B~m core@B~m :@B~m :@B~m compile_error@B !@B {@3~m \"missing doc comment\"@3 }"},
      {"enum E { /// a\nA, B { x: u8 } }",
       ":@B~m :@B~m core@B~m :@B~m :@B~m compile_error@B !@B {@{}#11~m \"missing doc comment\"@{}#11 }"},
      {"enum E {\n/// a\nA,\n#[allow(x)] B(u8),\nC }",
       ":@##10~m :@##10~m core@##10~m :@##10~m :@##10~m compile_error@##10 !@##10 {@()#16~m "
       "\"missing doc comment\"@()#16 }"},
  };
  for (const Row& row : rows) {
    SCOPE(row.source);
    CHECK_EQ(expand_spans(row.source), row.spans);
  }
  // The two messages differ in more than their spans: the capitalised plural is for an enum with
  // no documented variant, the lower-case singular for one with some.
  CHECK_EQ(expand("enum E { A, B }"), lwtest::compile_error("\"Missing doc comments\""));
  CHECK_EQ(expand("enum E { /// a\nA, B, C }"), lwtest::compile_error("\"missing doc comment\""));
}

TEST(enum_abort_precedence) {
  struct Row {
    const char* source;
    std::string outcome;
  };
  // The message quotes "foo" whatever the attribute really held; the rows below reach it with `x`
  // and `1`.
  const std::string lorewrit_literal =
      "abort: #[lorewrit(\"foo\")] must contain string arguments: Error(\"expected string "
      "literal\")";
  const std::string multi_line =
      "abort: Multi-line comments are disabled by default by lorewrit. Please consider using block "
      "doc comments (/** */) or adding the #[ignore_extra_doc_attributes] attribute to your type "
      "next to the derive.";
  // The rows fix this order: the enum's own attributes, then the missing prefix text, then the
  // variants' attributes, then missing documentation. So `#[doc(hidden)]` on the enum wins over
  // the prefix abort, and a bad attribute on `C` wins over the undocumented `B` before it.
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
    CHECK_EQ(expand(row.source), row.outcome);
  }
}
