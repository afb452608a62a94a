// Readable dumps of the core's output, and the helpers through which tests
// expand Rust source with the real entry `lw_derive_display`.
//
// Plain dump: tokens separated by single spaces, except that a joint punct is
// followed by no space, and that a `::` (a joint `:` and a `:`) has no space
// after it nor before it when an identifier other than a keyword (`impl`,
// `mut`, `for`, ...; `self`, `Self`, `super`, `crate` do glue) precedes it.
// So paths read
// `::core::fmt::Display` and `Self::A`, a leading `::` after other tokens
// keeps its space (`-> ::core`, `T : ::core`), and `->`, `=>`, `'a` print
// glued. Only joint spacing glues, so `: :` (two alone colons) and `::`
// differ, and `>:` shows a `>` that is joint.
// Groups print with their delimiters (`( a , b )`, an empty one as `()`), a
// group without delimiter as `⟦ a ⟧`. Identifiers and copied literals print
// as their text, a new string literal (LW_OP_STRING) as a Rust string literal
// of its value (`"`, `\`, controls and invisible characters escaped as Rust's
// escape_debug does, `'` not). An abort prints as `abort: <message>`.
//
// Span dump: every token, and every group's opening delimiter, followed by its
// span: `@c` the call site, `@m` the mixed site, `@<text>` the span of the
// input record with that text (a group record's text is its pair of
// delimiters, `{}`), with `#<record index>` added when several input records
// have that text (`T@T#6`). A token that resolves names at another span
// than its location adds `~` and that span: `x@"{x}"~x` is located at the
// literal and resolves where the field `x` was declared. That is an
// identifier or punctuation whose `arg` differs from its `span`, or any
// token whose span carries LW_SPAN_MIXED_RESOLUTION (`:@pub~m`). Tokens are
// all separated by single spaces there.
//
// Tokens copied from the input (LW_OP_COPY) print as the input records they
// copy, with those records' spans. A malformed output (bad index, group
// overrunning its parent, text out of range...) prints as
// `invalid output: <what>`, never crashes the test.
#pragma once

#include <string>
#include <string_view>

#include "lorewrit/abi.h"
#include "support/lexer.hpp"

namespace lwtest {

// Which tokens of an expansion to print. When the part cannot be found (an
// abort, compile-error tokens, an empty wrapper block) the whole output is
// printed instead, so a failing check shows what came back.
enum class Section {
  All,
  // The implementation header: from `impl` up to, not including, the brace
  // group of the implementation body.
  Header,
  // What the brace group of the body of `fmt` holds.
  Body,
};

std::string dump_output(const Tokens& input, const lw_output& output, bool spans = false,
                        Section part = Section::All);

struct ListingOptions {
  // PUNCT's `arg` is its resolution span. Off for a core from before the ABI
  // said so, when `arg` was 0 and punctuation resolved where it stood.
  bool punct_resolution = true;
  // Operation kind 5, which a core from before it wrote every token as an
  // operation used for runs of call-site tokens written as source text:
  // lexed with the test lexer into the tokens a run stood for.
  bool text_runs = false;
};

// The whole output one token a line, for comparing two builds of the core:
// `ident <text>`, `punct <char> joint|alone`, `literal <text as copied>`,
// `string <value as a literal>` or `group <delimiters>`, then `@` and the
// span as in the span dump but with records named by index (`@#5`,
// `@#5~m`, `@c`); a group's trees follow it, indented two more spaces. Text
// runs (see ListingOptions) and copies are expanded; an abort prints as
// `abort: <message escaped>`, a malformed output as `invalid output: ...`.
std::string dump_listing(const Tokens& input, const lw_output& output,
                         ListingOptions options = ListingOptions());

// Lexes `source`, expands it through lw_derive_display, dumps the result and
// frees it with lw_output_free.
std::string expand(std::string_view source, Section part = Section::All);
std::string expand_spans(std::string_view source, Section part = Section::All);

// `dump` with the message literal of each `::core::compile_error ! { ... }`
// replaced by `"…"`, for checks that only care that an error came back; any
// other dump is returned unchanged.
std::string erase_messages(std::string_view dump);

}  // namespace lwtest
