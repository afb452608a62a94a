// The wrapper block, the implementation skeleton, the struct body
// and its field patterns, the union error and the form of compile-error
// tokens.
#include "support/dump.hpp"
#include "support/forms.hpp"
#include "support/harness.hpp"

using lwtest::expand;
using lwtest::expand_spans;
using lwtest::Section;

TEST(struct_without_display_gets_the_empty_wrapper_block) {
  const char* sources[] = {
      "struct S;",
      "pub struct S { a: u8 }",
      "struct S<T>(T);",
      "#[derive(Debug)] struct S;",
      "#[ignore_extra_doc_attributes] struct S;",
      "#[prefix_enum_doc_attributes] struct S;",
      "#[lorewrit::x] #[doc::y = \"z\"] struct S;",
  };
  for (const char* source : sources) {
    SCOPE(source);
    CHECK_EQ(expand(source), lwtest::wrapper());
  }
}

TEST(documented_unit_struct_full_output) {
  CHECK_EQ(expand("/// hi\nstruct S;"),
           lwtest::wrapper(lwtest::implementation(lwtest::header("", "S"),
                                                  lwtest::struct_body("_", "\"hi\""))));
}

TEST(overview_example_full_output) {
  CHECK_EQ(expand("/// value {0} is out of range\nstruct Overflow<T>(T);"),
           lwtest::wrapper(lwtest::implementation(
               lwtest::header("< T >", "Overflow < T >", "where T : " + lwtest::kDisplayBound),
               lwtest::struct_body("Self ( _0 )", "\"value {} is out of range\" , _0"))));
}

TEST(struct_field_patterns) {
  struct Row {
    const char* source;  // after `/// x`
    // A unit struct has nothing to bind and gets `_`, while an empty tuple or brace struct keeps
    // its delimiters. Unnamed fields are `_N` by position, and named ones appear under their own
    // identifier; visibility and attributes are left out.
    const char* pattern;
  };
  const Row rows[] = {
      {"struct S;", "_"},
      {"struct S(u8, u16, u32);", "Self ( _0 , _1 , _2 )"},
      {"struct S(u8,);", "Self ( _0 )"},
      {"struct S { a: u8, b: u16 }", "Self { a , b }"},
      {"struct S { pub a: u8, #[serde(x)] pub(crate) b: u16, }", "Self { a , b }"},
      {"struct S { r#type: u8 }", "Self { r#type }"},
      {"struct S {}", "Self {}"},
      {"struct S();", "Self ()"},
      {"struct S(u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8);",
       "Self ( _0 , _1 , _2 , _3 , _4 , _5 , _6 , _7 , _8 , _9 , _10 )"},
      {"struct S(pub u8, #[a] pub(crate) u16);", "Self ( _0 , _1 )"},
      // Commas and `>` inside field types do not end a field.
      {"struct S(HashMap<u8, u16>, u32);", "Self ( _0 , _1 )"},
      {"struct S { a: HashMap<u8, Vec<u16>>, b: u8 }", "Self { a , b }"},
      {"struct S { a: fn(u8, u16) -> u8, b: u8 }", "Self { a , b }"},
      {"struct S(<u8 as Tr<u16, u32>>::X, [u8; 3], (u8, u16));", "Self ( _0 , _1 , _2 )"},
      {"struct S(impl Fn(u8) -> Vec<u8>, u8);", "Self ( _0 , _1 )"},
      // A field type from a macro_rules fragment arrives in a None group.
      {"struct S(\u27E6 HashMap<u8, u16> \u27E7, u8);", "Self ( _0 , _1 )"},
      {"struct S { a: \u27E6 Vec<u8> \u27E7, b: u8 }", "Self { a , b }"},
      // So does a `$vis:vis` fragment, empty or not.
      {"\u27E6pub\u27E7 struct S(\u27E6pub(crate)\u27E7 u8, \u27E6\u27E7 u16);",
       "Self ( _0 , _1 )"},
      {"\u27E6\u27E7 struct S { \u27E6pub\u27E7 a: u8, \u27E6\u27E7 b: u8 }", "Self { a , b }"},
      {"pub(in crate::a) struct S(pub(super) u8);", "Self ( _0 )"},
      // A where clause before the fields, or after a tuple's.
      {"struct S<T> where T: Copy { a: T }", "Self { a }"},
      {"struct S<T>(T, u8) where T: Copy;", "Self ( _0 , _1 )"},
  };
  for (const Row& row : rows) {
    SCOPE(row.source);
    // The text is the same `x` in each row, so only the pattern varies. A field split wrongly
    // shows up as a surplus name: cutting `HashMap<u8, u16>, u32` at every comma would give `_0 ,
    // _1 , _2` for two fields.
    CHECK_EQ(expand(std::string("/// x\n") + row.source, Section::Body),
             lwtest::struct_body(row.pattern, "\"x\""));
  }
}

TEST(struct_identifier_is_the_items_own) {
  CHECK_EQ(expand("/// x\nstruct r#type;", Section::Header), lwtest::header("", "r#type"));
  CHECK_EQ(expand("/// x\npub(crate) struct S<T> where T: Copy { a: T }", Section::Header),
           lwtest::header("< T >", "S < T >", "where T : Copy"));
}

TEST(struct_spans) {
  // Everything fixed is at the call site; the item's identifier and named
  // fields keep their own spans; the literal has the doc literal's.
  CHECK_EQ(expand_spans("/// x\nstruct S { a: u8, b: u16 }"),
           lwtest::wrapper_spans(lwtest::implementation_spans(
               lwtest::header_spans("", "S@S"),
               lwtest::struct_body_spans("Self@c {@c a@a ,@c b@b }", "\"x\"@\" x\""))));
  CHECK_EQ(expand_spans("/// x\nstruct S(u8, u16);", Section::Body),
           lwtest::struct_body_spans("Self@c (@c _0@c ,@c _1@c )", "\"x\"@\" x\""));
  CHECK_EQ(expand_spans("/// x\nstruct S;", Section::Body),
           lwtest::struct_body_spans("_@c", "\"x\"@\" x\""));
}

TEST(union_is_a_spanned_error_over_the_whole_item) {
  struct Row {
    const char* source;
    // The spans of the compile-error tokens and of their group.
    const char* at;
    const char* group;
  };
  const std::string message = "\"Unions are not supported\"";
  const Row rows[] = {
      {"union U { a: u8 }", "union", "{}"},
      {"/// doc\nunion U { a: u8 }", "#", "{}"},
      {"pub union U<T: Copy> { a: T, b: u8 }", "pub", "{}"},
      {"pub(crate) union U { a: u8 }", "pub", "{}"},
      {"#[lorewrit(\"x\")] #[derive(Copy)] union U { a: u8 }", "##0", "{}"},
  };
  for (const Row& row : rows) {
    SCOPE(row.source);
    CHECK_EQ(expand(row.source), lwtest::compile_error(message));
    CHECK_EQ(expand_spans(row.source), lwtest::compile_error_spans(row.at, row.group, message));
  }
}

// The union test above spells the same tokens out, so this ties the `compile_error` helper to that
// text.
TEST(compile_error_tokens_spacing) {
  // `::` joint then alone, `!` alone, the message in a brace group; no
  // wrapper block around it.
  CHECK_EQ(expand("union U { a: u8 }"), lwtest::compile_error("\"Unions are not supported\""));
}
