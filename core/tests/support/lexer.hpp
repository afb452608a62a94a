// The test-only Rust lexer: Rust source text in, the core's input records out,
// exactly as the compiler's proc_macro bridge (src/lib.rs) flattens the
// TokenStream that a derive receives. The core's tests, the output dumps, the
// fuzz targets and the stress driver all read source through it, so that they
// agree on what a piece of source is.
//
// - Identifiers as written, raw ones with their `r#`.
// - A lifetime `'a` is a `'` punct with joint spacing, then the identifier.
// - Punctuation is one record per character. A punct is joint when the next
//   token is a punct with nothing (no white space, no comment) in between,
//   which is the rule of proc_macro: `::` gives a joint and an alone `:`,
//   `#[` gives an alone `#` (a group is no punct), `&'a` an alone `&` (a
//   lifetime is no punct either).
// - Literals as written in the source (the compiler prints them so): strings
//   with their escapes, raw strings, byte and C strings, chars, numbers with
//   suffixes.
// - Groups () [] {} with `count` = the number of records inside them.
// - The markers ⟦ and ⟧, or « and », delimit a group without delimiter, as a
//   `macro_rules!` fragment such as `$t:ty` reaches a derive. Each closes
//   only its own opener.
// - `/// text` becomes `#` and the bracket group `doc = "<text>"`, the text
//   being everything after `///` escaped as the compiler does (each char's
//   `escape_debug`); `/** text */` is one such attribute with the whole inner
//   text; `//!` and `/*! */` are the inner forms `# ! [...]`. Plain comments
//   are skipped. CRLF is read as LF, as the compiler reads source files.
//
// Character classes are ASCII plus "any other non-space character is an
// identifier character", which is all that test sources need.
//
// Strict lexing (tests) throws std::runtime_error on a lexing error (an
// unterminated string, an unbalanced group): the source of a test is
// expected to be valid. Forgiving lexing (fuzzing, stress) takes any bytes and
// always gives records that keep the ABI's rules, so that every input reaches
// the parser: a closer closes the innermost group it matches and those inside
// it, one that matches none is dropped, open groups are closed at the end, an
// unterminated literal or comment runs to the end, a `'` that starts neither
// a character nor a lifetime is an alone punct, a raw-string prefix without
// its quote is the identifier, and an ASCII byte that starts no token is
// skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lorewrit/abi.h"

namespace lwtest {

struct Tokens {
  std::vector<lw_token> records;
  std::string text;

  std::string_view text_of(std::size_t index) const {
    const lw_token& r = records[index];
    return std::string_view(text).substr(r.text_offset, r.text_len);
  }
};

enum class Lexing { Strict, Forgiving };

Tokens lex(std::string_view source, Lexing mode = Lexing::Strict);

// The records as one line, for tests of the lexer and for finding a record's
// index: identifiers as their text, `p:` and the character for a punct (and
// `j` after it when joint), `lit:` and the text for a literal, a group as its
// opening delimiter (⟦ for none) followed by its count. With `indexed`, each
// record is preceded by its index and a colon.
std::string dump_records(const Tokens& tokens, bool indexed = false);

// Escapes a text the way the compiler escapes a doc comment's text into the
// literal of its `doc` attribute (char::escape_debug of each character).
// Without `escape_single_quote`, `'` stays as it is. A byte that starts no
// valid UTF-8 sequence is kept as it is.
std::string escape_debug(std::string_view text, bool escape_single_quote = true);

}  // namespace lwtest
