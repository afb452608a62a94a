// The wrapper block, the implementation skeleton, the struct body
// and its field patterns, the union error and the form of compile-error
// tokens.
#include "support/dump.hpp"
#include "support/forms.hpp"
#include "support/harness.hpp"

using lwtest::expand;
using lwtest::expand_spans;
using lwtest::Section;

// A struct with no text to display expands to a wrapper with nothing in it, not to an error. That
// holds for `#[lorewrit::x]` and `#[doc::y = "z"]` too: their paths only begin with a known name,
// so they supply no text.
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
  // Spelt out in full once, so that the `wrapper` helper, which other tests build their
  // expectations with, is itself held to fixed text.
  CHECK_EQ(expand("struct S;"),
           "# [ allow ( non_upper_case_globals , unused_attributes , unused_qualifications , single_use_lifetimes , deprecated ) ] "
           "const _ : () = {} ;");
}

TEST(documented_unit_struct_full_output) {
  // Fixed text again, now with the implementation and body. The doc comment holds ` hi` with its
  // leading space, which is trimmed from the literal written.
  CHECK_EQ(expand("/// hi\nstruct S;"),
           "# [ allow ( non_upper_case_globals , unused_attributes , unused_qualifications , single_use_lifetimes , deprecated ) ] "
           "const _ : () = { "
           "impl ::core::fmt::Display for S { "
           "fn fmt ( & self , formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result { "
           "# [ allow ( unused_variables ) ] let _ = self ; ::core::write ! ( formatter , \"hi\" ) "
           "} } } ;");
}

// The expectation is built from the helpers, inside out: body, implementation, wrapper. `{0}`
// turns into `{}` with `_0` as its argument, the name that the pattern `Self ( _0 )` binds, and
// the unbounded `T` gains a `Display` bound.
TEST(overview_example_full_output) {
  CHECK_EQ(expand("/// value {0} is out of range\nstruct Overflow<T>(T);"),
           lwtest::wrapper(lwtest::implementation(
               "impl < T > ::core::fmt::Display for Overflow < T > where T : ::core::fmt::Display",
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
  CHECK_EQ(expand("/// x\nstruct r#type;", Section::Header),
           "impl ::core::fmt::Display for r#type");
  // `T` has a trait bound already, so no `Display` bound is added to the where clause.
  CHECK_EQ(expand("/// x\npub(crate) struct S<T> where T: Copy { a: T }", Section::Header),
           "impl < T > ::core::fmt::Display for S < T > where T : Copy");
}

// In the dump `@c` is the call site, `@m` the mixed site, and other text after `@` names the input
// token whose span is used. `formatter` and the path `::core::write` are at the mixed site, so a
// field called `formatter` does not collide with the parameter.
TEST(struct_spans) {
  // Everything fixed is at the call site; the item's identifier and named
  // fields keep their own spans; the literal has the doc literal's.
  CHECK_EQ(expand_spans("/// x\nstruct S { a: u8, b: u16 }"),
           "#@c [@c allow@c (@c non_upper_case_globals@c ,@c unused_attributes@c ,@c "
           "unused_qualifications@c ,@c single_use_lifetimes@c ,@c deprecated@c ) ] const@c _@c :@c (@c ) =@c {@c "
           "impl@c :@c :@c core@c :@c :@c fmt@c :@c :@c Display@c for@c S@S {@c "
           "fn@c fmt@c (@c &@c self@c ,@c formatter@m :@c &@c mut@c :@c :@c core@c :@c :@c fmt@c "
           ":@c :@c Formatter@c ) -@c >@c :@c :@c core@c :@c :@c fmt@c :@c :@c Result@c {@c "
           "#@c [@c allow@c (@c unused_variables@c ) ] let@c Self@c {@c a@a ,@c b@b } =@c self@c "
           ";@c :@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \"x\"@\" x\" ) } } } ;@c");
  CHECK_EQ(expand_spans("/// x\nstruct S(u8, u16);", Section::Body),
           "#@c [@c allow@c (@c unused_variables@c ) ] let@c Self@c (@c _0@c ,@c _1@c ) =@c "
           "self@c ;@c :@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c \"x\"@\" x\" )");
  CHECK_EQ(expand_spans("/// x\nstruct S;", Section::Body),
           "#@c [@c allow@c (@c unused_variables@c ) ] let@c _@c =@c self@c ;@c :@m :@m core@m :@m :@m write@m !@c "
           "(@c formatter@m ,@c \"x\"@\" x\" )");
}

TEST(union_is_a_spanned_error_over_the_whole_item) {
  struct Row {
    const char* source;
    // The path and `!` lie at the item's first token, the brace group and message at its last, the
    // union's own braces; a compiler that joins the two ends underlines the whole item. `~m` marks
    // tokens located there but resolved at the mixed site. A doc comment starts with the `#` of
    // its attribute, and `##0` is the first of two `#` tokens.
    const char* spans;  // of the compile-error tokens
  };
  const Row rows[] = {
      {"union U { a: u8 }",
       ":@union~m :@union~m core@union~m :@union~m :@union~m compile_error@union !@union {@{}~m "
       "\"Unions are not supported\"@{} }"},
      {"/// doc\nunion U { a: u8 }",
       ":@#~m :@#~m core@#~m :@#~m :@#~m compile_error@# !@# {@{}~m \"Unions are not supported\"@{} }"},
      {"pub union U<T: Copy> { a: T, b: u8 }",
       ":@pub~m :@pub~m core@pub~m :@pub~m :@pub~m compile_error@pub !@pub {@{}~m "
       "\"Unions are not supported\"@{} }"},
      {"pub(crate) union U { a: u8 }",
       ":@pub~m :@pub~m core@pub~m :@pub~m :@pub~m compile_error@pub !@pub {@{}~m "
       "\"Unions are not supported\"@{} }"},
      {"#[lorewrit(\"x\")] #[derive(Copy)] union U { a: u8 }",
       ":@##0~m :@##0~m core@##0~m :@##0~m :@##0~m compile_error@##0 !@##0 {@{}~m "
       "\"Unions are not supported\"@{} }"},
  };
  for (const Row& row : rows) {
    SCOPE(row.source);
    CHECK_EQ(expand(row.source), "::core::compile_error ! { \"Unions are not supported\" }");
    CHECK_EQ(expand_spans(row.source), row.spans);
  }
}

// The union test above spells the same tokens out, so this ties the `compile_error` helper to that
// text.
TEST(compile_error_tokens_spacing) {
  // `::` joint then alone, `!` alone, the message in a brace group; no
  // wrapper block around it.
  CHECK_EQ(expand("union U { a: u8 }"), lwtest::compile_error("\"Unions are not supported\""));
}
