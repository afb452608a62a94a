// Robustness of the entry: inputs that are no derive input give
// compile-error tokens (message free), malformed records an abort, and the
// output is always well formed and freed to empty.
#include <cstring>
#include <vector>

#include "lorewrit/abi.h"
#include "support/dump.hpp"
#include "support/forms.hpp"
#include "support/harness.hpp"
#include "support/lexer.hpp"

using lwtest::erase_messages;
using lwtest::expand;

// Messages are erased to `…` on both sides of the comparison, so the parser may reword them
// freely, while a change to the tokens around a message fails here.
TEST(not_a_derive_input_gives_a_compile_error) {
  const std::string error = lwtest::compile_error("\"…\"");
  const char* sources[] = {
      "",
      "fn f(){}",
      "struct",
      "struct S<",
      "struct S",
      "struct S(u8)",
      "struct S { a }",
      "struct S { a: }",
      "struct S { a: u8, , }",
      "struct S;;",
      "struct S; struct T;",
      "struct 1;",
      "struct S<T,,>;",
      "struct S<T>(T) where T: Copy",
      "enum",
      "enum E",
      "enum E { A B }",
      "enum E { A(u8) = }",
      "union U;",
      "impl X {}",
      "const _: () = ();",
      "#[x]",
      "#",
      "pub",
      "\"lit\"",
      "(struct S;)",
      "; ; ;",
      "=> ::",
      "{ } [ ] ( )",
      "/// doc",
      "'a",
      "struct S<'a 'b>;",
  };
  for (const char* source : sources) {
    SCOPE(source);
    CHECK_EQ(erase_messages(expand(source)), error);
  }
}

TEST(compile_error_spans_point_into_the_input) {
  // Whatever the parser's message, the error's spans are valid ones.
  const char* sources[] = {"struct S { a: }", "enum E { A B }", "struct S<T,,>;"};
  for (const char* source : sources) {
    SCOPE(source);
    std::string spans = lwtest::expand_spans(source);
    // `rfind` at position 0 is a prefix test: the first token has to be the leading colon of
    // `::core::compile_error`, with a span after its `@`.
    CHECK(spans.rfind(":@", 0) == 0);
    CHECK(spans.find("invalid output") == std::string::npos);
  }
}

namespace {

// Calls the C entry on hand-built records, past the test lexer, and boils the result down to one
// string: `abort: ` and the message for an abort, `tokens` for any other status.
std::string run(const std::vector<lw_token>& records, std::string_view text) {
  lw_output out{};
  lw_derive_display(records.data(), records.size(), text.data(), text.size(), &out);
  lwtest::Tokens input;
  input.records = records;
  input.text = std::string(text);
  // The dump reads input records only for copies; a copy of a malformed
  // record would be an error of the core anyway.
  std::string dump = out.status == LW_STATUS_ABORT
                         ? "abort: " + std::string(out.text ? out.text : "", out.text_len)
                         : "tokens";
  // An abort has to come without operations. This replacement text lacks the colon, so the
  // callers' `abort: ` prefix test fails on it.
  if (out.status == LW_STATUS_ABORT && out.op_count != 0) dump = "abort with operations";
  // Freed whatever the status, and only now: `out.text` is read above, and `dump` holds its own
  // copy of the message.
  lw_output_free(&out);
  return dump;
}

lw_token record(std::uint8_t kind, std::uint8_t detail, std::uint32_t count, std::uint32_t offset,
                std::uint32_t length) {
  lw_token t{};
  t.kind = kind;
  t.detail = detail;
  t.count = count;
  t.text_offset = offset;
  t.text_len = length;
  return t;
}

}  // namespace

// Each row copies the good records and spoils one of them, so an abort can be put down to that one
// change.
TEST(malformed_records_abort) {
  // A good base: `struct S;` as records over the text "structS;".
  const std::string text = "structS;";
  std::vector<lw_token> good = {record(LW_TOKEN_IDENT, 0, 0, 0, 6),
                                record(LW_TOKEN_IDENT, 0, 0, 6, 1),
                                record(LW_TOKEN_PUNCT, 0, 0, 7, 1)};
  // The unspoilt base must pass first, or the aborts below would prove nothing.
  CHECK_EQ(run(good, text), "tokens");

  struct Row {
    const char* what;
    std::vector<lw_token> records;
  };
  std::vector<Row> rows;
  rows.push_back({"text beyond the buffer", good});
  rows.back().records[1].text_len = 50;
  rows.push_back({"offset beyond the buffer", good});
  rows.back().records[2].text_offset = 9;
  rows.push_back({"offset overflow", good});
  // With the record's length of 1 the end wraps to 0 in 32 bits, so a bounds check that added the
  // two at that width would let it through.
  rows.back().records[1].text_offset = 0xFFFFFFFF;
  rows.push_back({"unknown kind", good});
  rows.back().records[0].kind = 7;
  rows.push_back({"group overruns the input", good});
  rows.back().records[1] = record(LW_TOKEN_GROUP, LW_DELIMITER_BRACE, 5, 0, 0);
  rows.push_back({"group count overflow", good});
  // The group's contents start at index 2, and 2 plus this count wraps to 1 in 32 bits.
  rows.back().records[1] = record(LW_TOKEN_GROUP, LW_DELIMITER_BRACE, 0xFFFFFFFF, 0, 0);
  rows.push_back({"unknown delimiter", good});
  rows.back().records[1] = record(LW_TOKEN_GROUP, 9, 0, 0, 0);
  for (const Row& row : rows) {
    SCOPE(row.what);
    CHECK_EQ(run(row.records, text).rfind("abort: ", 0), std::size_t(0));
  }
  // A group that overruns its parent group.
  std::vector<lw_token> nested = {record(LW_TOKEN_IDENT, 0, 0, 0, 6),
                                  record(LW_TOKEN_IDENT, 0, 0, 6, 1),
                                  record(LW_TOKEN_GROUP, LW_DELIMITER_BRACE, 1, 0, 0),
                                  record(LW_TOKEN_GROUP, LW_DELIMITER_PARENTHESIS, 1, 0, 0),
                                  record(LW_TOKEN_PUNCT, 0, 0, 7, 1)};
  // The brace's count of 1 is used up by the parenthesis record, whose own count of 1 reaches the
  // `;` beyond the brace's end. That is still inside the five records, so a check against the
  // input's length alone would miss it.
  CHECK_EQ(run(nested, text).rfind("abort: ", 0), std::size_t(0));
}

TEST(output_is_freed_to_empty) {
  lwtest::Tokens input = lwtest::lex("/// x\nstruct S<T>(T);");
  lw_output out{};
  lw_derive_display(input.records.data(), input.records.size(), input.text.data(),
                    input.text.size(), &out);
  CHECK_EQ(out.status, LW_STATUS_TOKENS);
  CHECK(out.op_count > 0);
  lw_output_free(&out);
  CHECK(out.ops == nullptr);
  CHECK_EQ(out.op_count, std::size_t(0));
  CHECK(out.text == nullptr);
  CHECK_EQ(out.text_len, std::size_t(0));
  CHECK(out.owner == nullptr);
  // Freeing an empty output again is harmless.
  lw_output_free(&out);
  // The empty input, with null pointers.
  lw_output empty{};
  // As in the first test, empty input is a compile error, and that is delivered as tokens, not as
  // an abort.
  lw_derive_display(nullptr, 0, nullptr, 0, &empty);
  CHECK_EQ(empty.status, LW_STATUS_TOKENS);
  lw_output_free(&empty);
}

// The 20000 parentheses around `u8` make one field type, so the pattern is `_0` alone, as for a
// plain `S(u8)`. Code that recursed once per level could run out of stack here.
TEST(deep_nesting_does_not_crash) {
  std::string deep = "/// x\nstruct S(";
  for (int i = 0; i < 20000; ++i) deep += "(";
  deep += "u8";
  for (int i = 0; i < 20000; ++i) deep += ")";
  deep += ");";
  std::string out = expand(deep, lwtest::Section::Body);
  CHECK_EQ(out, lwtest::struct_body("Self ( _0 )", "\"x\""));
}

TEST(real_world_shapes_are_read) {
  // Shapes from published crates that once defeated the reader: `->` inside
  // generic parameters, `::` inside a bounded type, generic arguments in a
  // discriminant outside `::<>`, and `'a:` with nothing after the colon.
  struct Row {
    const char* item;
    // The header's parts (see lwtest::header).
    const char* impl_generics;
    const char* self_type;
    std::string where_clause;
  };
  const std::string& bound = lwtest::kDisplayBound;
  const Row rows[] = {
      {"struct Defer<F: FnOnce() -> R, R>(F, R);", "< F : FnOnce () -> R , R >", "Defer < F , R >",
       "where R : " + bound},
      {"struct S<T = fn() -> u8>(T);", "< T >", "S < T >", "where T : " + bound},
      {"struct S<G> where G::NodeId: Eq { a: u8 }", "< G >", "S < G >",
       "where G::NodeId : Eq , G : " + bound},
      {"enum E<T> { /// a\n A = <T as Tr<u8, u16>>::X, /// b\n B = 0 as Foo<u8, u16>,\n"
       " /// c\n C = X::<Vec<u8>, u16>::Y }",
       "< T >", "E < T >", "where T : " + bound},
      {"struct S<'a:, T: 'a>(&'a T);", "< 'a , T : 'a >", "S < 'a , T >", "where T : " + bound},
  };
  for (const Row& row : rows) {
    SCOPE(row.item);
    std::string source = "#[ignore_extra_doc_attributes]\n/// x\n" + std::string(row.item);
    CHECK_EQ(lwtest::header_of(expand(source)),
             lwtest::header(row.impl_generics, row.self_type, row.where_clause));
  }
}
