// Tests of the test support itself: the lexer's records (checked against
// what the compiler's proc_macro bridge gives for the same source) and the
// output dumps, on hand-made outputs.
#include "support/lexer.hpp"

#include <algorithm>
#include <vector>

#include "support/dump.hpp"
#include "support/harness.hpp"

using lwtest::dump_records;
using lwtest::lex;

namespace {

// Dumps without record numbers; lexer_indexed_dump covers the numbered form.
std::string records(std::string_view source) {
  return dump_records(lex(source));
}

}  // namespace

TEST(lexer_records) {
  struct Row {
    const char* source;
    const char* records;
  };
  const Row rows[] = {
      {"struct S;", "struct S p:;"},
      {"'a", "p:'j a"},
      {"&'a T", "p:& p:'j a T"},
      {"::core", "p::j p:: core"},
      {"a::b -> c => d", "a p::j p:: b p:-j p:> c p:=j p:> d"},
      {"x+ =1", "x p:+ p:= lit:1"},
      {"a+/**/+b", "a p:+ p:+ b"},
      {"#[a] #![b]", "p:# [1 a p:#j p:! [1 b"},
      {"(a, [b]) {}", "(4 a p:, [1 b {0"},
      {"\u27E6 u8 \u27E7", "\u27E61 u8"},
      {"r#type r#fn _ é", "r#type r#fn _ é"},
      {"'c' '\\n' '\\'' b'x' 'ab '_", "lit:'c' lit:'\\n' lit:'\\'' lit:b'x' p:'j ab p:'j _"},
      {"\"s\\\"t\" r\"r\" r#\"a\"b\"# b\"y\" br#\"z\"# c\"c\"",
       "lit:\"s\\\"t\" lit:r\"r\" lit:r#\"a\"b\"# lit:b\"y\" lit:br#\"z\"# lit:c\"c\""},
      {"1u8 1.5e3f32 0x1F_u32 1..2 2. 1e-3",
       "lit:1u8 lit:1.5e3f32 lit:0x1F_u32 lit:1 p:.j p:. lit:2 lit:2. lit:1e-3"},
      {"// plain\n/* a /* nested */ b */ x //// four\n/**/ /***/ y", "x y"},
  };
  for (const Row& row : rows) {
    SCOPE(row.source);
    CHECK_EQ(records(row.source), row.records);
  }
}

// Counting all descendants lets a reader step over a group: the next sibling is at index + count +
// 1. For the parenthesis at record 2 that is 2 + 3 + 1 = 6, the `d`; for the brace at 0 it is 7,
// the `e`.
TEST(lexer_group_counts_are_descendants) {
  lwtest::Tokens t = lex("{ a ( b [ c ] ) d } e");
  CHECK_EQ(t.records.size(), std::size_t(8));
  CHECK_EQ(t.records[0].count, 6u);  // a ( b [ c ] ) d
  CHECK_EQ(t.records[2].count, 3u);  // b [ c ]
  CHECK_EQ(t.records[4].count, 1u);  // c
  CHECK_EQ(t.text_of(7), "e");
  CHECK_EQ(lex("\u27E6a\u27E7").records[0].detail, LW_DELIMITER_NONE);
}

TEST(lexer_doc_comments) {
  struct Row {
    const char* source;
    const char* records;
  };
  // A doc comment becomes `#[doc = "..."]`, whose group holds three records: `doc`, `=` and the
  // literal. Inner comments put a `!` before the group, and their `#` is alone, unlike that of a
  // written `#![b]`. The carriage return of a CRLF line end never reaches the text.
  const Row rows[] = {
      {"/// hi", "p:# [3 doc p:= lit:\" hi\""},
      {"///", "p:# [3 doc p:= lit:\"\""},
      {"///hi", "p:# [3 doc p:= lit:\"hi\""},
      {"/// a \"q\" it's \\ \t", "p:# [3 doc p:= lit:\" a \\\"q\\\" it\\'s \\\\ \\t\""},
      {"/// crlf\r\nstruct S;", "p:# [3 doc p:= lit:\" crlf\" struct S p:;"},
      {"/** a\n * b\n */", "p:# [3 doc p:= lit:\" a\\n * b\\n \""},
      {"/** crlf\r\n */", "p:# [3 doc p:= lit:\" crlf\\n \""},
      {"//! inner", "p:# p:! [3 doc p:= lit:\" inner\""},
      {"/*! inner */", "p:# p:! [3 doc p:= lit:\" inner \""},
      // Escapes of the compiler's escape_debug: invisible characters become \u{...}.
      {"/// \u00A0x\u3000y\u200Bz e\u0301 \U0001F600",
       "p:# [3 doc p:= lit:\" \\u{a0}x\\u{3000}y\\u{200b}z e\\u{301} \U0001F600\""},
      // A punct before a doc comment stays alone, the `#` is alone.
      {"+/// d\n+", "p:+ p:# [3 doc p:= lit:\" d\" p:+"},
  };
  for (const Row& row : rows) {
    SCOPE(row.source);
    CHECK_EQ(records(row.source), row.records);
  }
}

TEST(lexer_rejects_broken_source) {
  // An unclosed, an unopened and a mismatched delimiter, then an unterminated string, block
  // comment and raw string.
  const char* broken[] = {"(", ")", "(]", "\"open", "/* open", "r#\"open\""};
  for (const char* source : broken) {
    SCOPE(source);
    bool threw = false;
    try {
      lex(source);
    } catch (const std::runtime_error&) {
      // Another exception type would not be caught here, so the kind of error is part of what is
      // tested.
      threw = true;
    }
    CHECK(threw);
  }
}

TEST(lexer_indexed_dump) {
  // These numbers are the record indices that spans and copies in the operations below refer to.
  CHECK_EQ(dump_records(lex("S<T>"), true), "0:S 1:p:< 2:T 3:p:>");
}

namespace {

// An lw_output over hand-made operations.
struct Built {
  std::vector<lw_op> ops;
  // The texts of all operations end to end, each found by its offset and length; for an abort it
  // holds the message instead.
  std::string text;

  Built& op(std::uint8_t kind, std::uint8_t detail, std::uint32_t span, std::uint32_t arg,
            std::string_view t = "") {
    lw_op o{};
    o.kind = kind;
    o.detail = detail;
    o.span = span;
    o.arg = arg;
    // Must be taken before the text is appended, while the size is still the start of the new
    // piece.
    o.text_offset = static_cast<std::uint32_t>(text.size());
    o.text_len = static_cast<std::uint32_t>(t.size());
    text += t;
    ops.push_back(o);
    return *this;
  }
  // The result points into `ops` and `text`, so this object must outlive it and must not get
  // another operation while it is in use.
  lw_output output(std::uint32_t status = LW_STATUS_TOKENS) const {
    lw_output out{};
    out.status = status;
    out.ops = ops.data();
    // An abort has no operations, only its text.
    out.op_count = status == LW_STATUS_TOKENS ? ops.size() : 0;
    out.text = text.data();
    out.text_len = text.size();
    return out;
  }
};

constexpr std::uint32_t C = LW_SPAN_CALL_SITE;
constexpr std::uint32_t M = LW_SPAN_MIXED_SITE;

}  // namespace

TEST(dump_plain_and_spans) {
  lwtest::Tokens input = lex("struct T<T> { x: u8 }");
  // 0:struct 1:T 2:< 3:T 4:> 5:{ 6:x 7:: 8:u8
  Built b;
  // The last argument of a copy is the record to copy, and a copied group brings its contents
  // along. That of a group is how many of the following trees it holds: the parenthesis takes the
  // string, the comma and the empty braces. A copy counts as one tree, so the last group holds 1
  // although record 5 brings three more records.
  b.op(LW_OP_PUNCT, LW_SPACING_JOINT, C, C, ":")
      .op(LW_OP_PUNCT, LW_SPACING_ALONE, M, M, ":")
      .op(LW_OP_IDENT, 0, C, C, "core")
      .op(LW_OP_COPY, 0, 0, 3)
      .op(LW_OP_GROUP, LW_DELIMITER_PARENTHESIS, C, 3)
      .op(LW_OP_STRING, 0, 6, 0, "a\"b\\c\nd'")
      .op(LW_OP_PUNCT, LW_SPACING_ALONE, C, C, ",")
      .op(LW_OP_GROUP, LW_DELIMITER_BRACE, 1, 0)
      .op(LW_OP_GROUP, LW_DELIMITER_NONE, C, 1)
      .op(LW_OP_COPY, 0, 0, 5);
  lw_output out = b.output();
  // String operations carry raw text, which the dump quotes and escapes; the single quote stays as
  // it is, unlike in the lexer's doc literals.
  CHECK_EQ(lwtest::dump_output(input, out),
           "::core T ( \"a\\\"b\\\\c\\nd'\" , {} ) \u27E6 { x : u8 } \u27E7");
  // `T` occurs twice in the input, so its spans need a record number: the copy shows `T#3`, the
  // braces `T#1`.
  CHECK_EQ(lwtest::dump_output(input, out, true),
           ":@c :@m core@c T@T#3 (@c \"a\\\"b\\\\c\\nd'\"@x ,@c {@T#1 } ) \u27E6@c {@{} x@x :@: "
           "u8@u8 } \u27E7");
}

TEST(dump_resolution_spans) {
  // A token resolved elsewhere than it is located shows both spans.
  lwtest::Tokens input = lex("struct T { x: u8 }");
  // 0:struct 1:T 2:{ 3:x 4:: 5:u8
  constexpr std::uint32_t R = LW_SPAN_MIXED_RESOLUTION;
  Built b;
  // For identifiers and puncts the span is the location and `arg` the resolution; the dump shows
  // the second after `~` only where they differ. Groups and strings have no resolution in `arg`,
  // so for them the flag on the span decides.
  b.op(LW_OP_IDENT, 0, 1, 3, "x")
      .op(LW_OP_IDENT, 0, 1, C, "_0")
      .op(LW_OP_IDENT, 0, M, M, "formatter")
      .op(LW_OP_IDENT, 0, 1, 1, "y")
      .op(LW_OP_PUNCT, LW_SPACING_JOINT, 4, M, ":")
      .op(LW_OP_PUNCT, LW_SPACING_ALONE, 4, 4, ":")
      // Located at `T`, resolving at the mixed site: by the flag, or by
      // `arg`; `arg` decides where a token's resolution comes from.
      .op(LW_OP_IDENT, 0, 1 | R, 1 | R, "core")
      .op(LW_OP_PUNCT, LW_SPACING_ALONE, 1, 1 | R, "!")
      .op(LW_OP_IDENT, 0, 1 | R, 1, "z")
      .op(LW_OP_GROUP, LW_DELIMITER_BRACE, 2 | R, 1)
      .op(LW_OP_STRING, 0, 3 | R, 0, "m")
      .op(LW_OP_IDENT, 0, C, M, "w");
  CHECK_EQ(lwtest::dump_output(input, b.output()), "x _0 formatter y::core ! z { \"m\" } w");
  CHECK_EQ(lwtest::dump_output(input, b.output(), true),
           "x@T~x _0@T~c formatter@m y@T :@:~m :@: core@T~m !@T~m z@T {@{}~m \"m\"@x~m } w@c~m");
  // The listing names records by index, one operation to a line, and indents what a group holds.
  CHECK_EQ(lwtest::dump_listing(input, b.output()),
           "ident x @#1~#3\n"
           "ident _0 @#1~c\n"
           "ident formatter @m\n"
           "ident y @#1\n"
           "punct : joint @#4~m\n"
           "punct : alone @#4\n"
           "ident core @#1~m\n"
           "punct ! alone @#1~m\n"
           "ident z @#1\n"
           "group {} @#2~m\n"
           "  string \"m\" @#3~m\n"
           "ident w @c~m\n");
  // Before the ABI gave punctuation a resolution, its `arg` meant nothing.
  lwtest::ListingOptions before;
  before.punct_resolution = false;
  CHECK_EQ(lwtest::dump_listing(input, Built().op(LW_OP_PUNCT, 0, 1, 0, ";").output(), before),
           "punct ; alone @#1\n");
}

TEST(dump_abort_and_invalid_outputs) {
  // Three records, 0 to 2, so 3 is the first index out of range in the rows below.
  lwtest::Tokens input = lex("struct S;");
  Built abort;
  abort.text = "not implemented";
  CHECK_EQ(lwtest::dump_output(input, abort.output(LW_STATUS_ABORT)), "abort: not implemented");

  struct Row {
    const char* what;
    Built built;
    const char* dump;
  };
  // Each row breaks one rule. The overrunning group, for example, claims two trees where one
  // operation follows.
  Row rows[] = {
      {"copy out of range", Built().op(LW_OP_COPY, 0, 0, 3),
       "invalid output: operation 0: copy of input 3 out of range"},
      {"span out of range", Built().op(LW_OP_IDENT, 0, 3, 3, "x"),
       "invalid output: operation 0: span 3 out of range"},
      {"resolution span out of range", Built().op(LW_OP_IDENT, 0, C, 3, "x"),
       "invalid output: operation 0: resolution span 3 out of range"},
      {"group overruns", Built().op(LW_OP_GROUP, 0, C, 2).op(LW_OP_IDENT, 0, C, C, "x"),
       "invalid output: operation 0: group overruns its parent"},
      {"long punct", Built().op(LW_OP_PUNCT, 0, C, 0, "::"),
       "invalid output: operation 0: punct of other than one character"},
      {"unknown kind", Built().op(9, 0, C, 0), "invalid output: operation 0: unknown kind 9"},
  };
  for (Row& row : rows) {
    SCOPE(row.what);
    CHECK_EQ(lwtest::dump_output(input, row.built.output()), row.dump);
  }
  Built bad_text;
  bad_text.op(LW_OP_IDENT, 0, C, C, "x");
  // `op` always stores the true length, so the overrun is made by hand: five bytes claimed of a
  // text of one.
  bad_text.ops[0].text_len = 5;
  CHECK_EQ(lwtest::dump_output(input, bad_text.output()),
           "invalid output: operation 0: text out of range");
}

TEST(erase_messages_keeps_the_shape) {
  // The escaped quote must not end the literal, or part of the message would be left over.
  CHECK_EQ(lwtest::erase_messages("::core::compile_error ! { \"a \\\" b\" }"),
           "::core::compile_error ! { \"…\" }");
  CHECK_EQ(
      lwtest::erase_messages("::core::compile_error ! { \"a\" } ::core::compile_error ! { \"b\" }"),
      "::core::compile_error ! { \"…\" } ::core::compile_error ! { \"…\" }");
  CHECK_EQ(lwtest::erase_messages("abort: x"), "abort: x");
}
