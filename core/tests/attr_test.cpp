// The attribute reader. Which text a struct displays (or which
// abort ends the expansion), the line processing of doc texts, the flags,
// and the spans of the record's literal.
#include "support/dump.hpp"
#include "support/forms.hpp"
#include "support/harness.hpp"

using lwtest::expand;
using lwtest::expand_spans;
using lwtest::Section;

namespace {

const std::string kLetUnit = lwtest::struct_binding("_") + " ";

// What `fmt` of a unit struct with these attributes does: the write (with
// its literal and arguments), `(none)` for the empty wrapper block, or the
// whole output (an abort, say).
std::string display(std::string_view attributes) {
  std::string out = expand(std::string(attributes) + "\nstruct S;", Section::Body);
  if (out == lwtest::wrapper()) return "(none)";
  if (out.compare(0, kLetUnit.size(), kLetUnit) == 0) return out.substr(kLetUnit.size());
  return out;
}

// The literal of that write (and its arguments), when there is one.
std::string text(std::string_view attributes) {
  std::string out = display(attributes);
  static const std::string head = lwtest::kWriteOpen + " ";
  if (out.compare(0, head.size(), head) == 0 && out.size() >= head.size() + 2) {
    return out.substr(head.size(), out.size() - head.size() - 2);
  }
  return out;
}

const char kMultiLine[] =
    "abort: Multi-line comments are disabled by default by lorewrit. Please consider using block "
    "doc comments (/** */) or adding the #[ignore_extra_doc_attributes] attribute to your type "
    "next to the derive.";

std::string lorewrit_abort(std::string_view parser_message) {
  return "abort: #[lorewrit(\"foo\")] must contain string arguments: Error(\"" +
         std::string(parser_message) + "\")";
}

}  // namespace

TEST(attr_which_text_is_displayed) {
  struct Row {
    const char* attributes;
    std::string text;  // the write's literal, `(none)`, or the abort
  };
  const Row rows[] = {
      {"/// hi", "\"hi\""},
      {"///hi", "\"hi\""},
      {"///", "\"\""},
      {"#[doc = \"a\"]", "\"a\""},
      {"#[doc = r\"  raw \\n \"]", "\"raw \\\\n\""},
      {"/** one */", "\"one\""},
      // Several doc attributes.
      {"/// a\n/// b", kMultiLine},
      {"#[ignore_extra_doc_attributes]\n/// a\n/// b", "\"a\""},
      {"/// a\n/// b\n#[ignore_extra_doc_attributes]", "\"a\""},
      {"#[ignore_extra_doc_attributes = false]\n/// a\n/// b", "\"a\""},
      {"#[ignore_extra_doc_attributes(no)]\n/// a\n/// b", "\"a\""},
      {"/// a\n#[doc(hidden)]", kMultiLine},
      {"#[doc]\n#[doc = \"b\"]", kMultiLine},
      {"#[ignore_extra_doc_attributes]\n#[doc(hidden)]\n/// a", "abort: not implemented"},
      {"#[ignore_extra_doc_attributes]\n/// a\n#[doc(hidden)]", "\"a\""},
      {"#[ignore_extra_doc_attributes]\n/// a\n#[doc = concat!(\"x\")]", "\"a\""},
      // The first doc attribute must be a name-value with a string literal.
      {"#[doc]", "abort: not implemented"},
      {"#[doc(hidden)]", "abort: not implemented"},
      {"#[doc[hidden]]", "abort: not implemented"},
      {"#[doc = concat!(\"a\", \"b\")]", "abort: not implemented"},
      {"#[doc = 1]", "abort: not implemented"},
      {"#[doc = b\"x\"]", "abort: not implemented"},
      {"#[doc = 'c']", "abort: not implemented"},
      {"#[doc = x]", "abort: not implemented"},
      // A macro_rules fragment `#[doc = $d]` arrives in a None group.
      {"#[doc = \u27E6\" x\"\u27E7]", "\"x\""},
      // The override.
      {"#[lorewrit(\"o\")]", "\"o\""},
      {"#[lorewrit(\"o\")]\n/// a\n/// b", "\"o\""},
      {"/// a\n/// b\n#[lorewrit(\"o\")]", "\"o\""},
      {"#[lorewrit(\"o\")]\n#[doc(hidden)]", "\"o\""},
      {"#[lorewrit(\"one\")]\n#[lorewrit(two)]", "\"one\""},
      {"#[lorewrit(\" *  lead\\n\")]", "\" *  lead\\n\""},
      {"#[lorewrit(r#\"raw \"q\"\"#)]", "\"raw \\\"q\\\"\""},
      {"#[lorewrit(\"x\\u{3000}\")]", "\"x\\u{3000}\""},
      {"#[lorewrit[\"x\"]]", "\"x\""},
      {"#[lorewrit{\"x\"}]", "\"x\""},
      {"#[lorewrit(\u27E6\"x\"\u27E7)]", "\"x\""},
      // Paths that are not the single identifier.
      {"#[lorewrit::x(\"o\")]\n/// a", "\"a\""},
      {"#[::lorewrit(\"o\")]\n/// a", "\"a\""},
      {"#[doc::x = \"b\"]\n/// a", "\"a\""},
      {"#[Doc = \"b\"]\n/// a", "\"a\""},
      // Neither doc nor lorewrit.
      {"", "(none)"},
      {"#[ignore_extra_doc_attributes]", "(none)"},
      {"#[derive(Debug)]\n#[lorewrit::x]", "(none)"},
  };
  for (const Row& row : rows) {
    SCOPE(row.attributes);
    CHECK_EQ(text(row.attributes), row.text);
  }
}

TEST(attr_lorewrit_argument_aborts) {
  struct Row {
    const char* attribute;
    const char* parser_message;
  };
  const Row rows[] = {
      {"#[lorewrit]", "expected attribute arguments in parentheses: #[lorewrit(...)]"},
      {"#[lorewrit = \"x\"]", "expected parentheses: #[lorewrit(...)]"},
      {"#[lorewrit()]", "unexpected end of input, expected string literal"},
      {"#[lorewrit[]]", "unexpected end of input, expected string literal"},
      {"#[lorewrit{}]", "unexpected end of input, expected string literal"},
      {"#[lorewrit(text)]", "expected string literal"},
      {"#[lorewrit(1)]", "expected string literal"},
      {"#[lorewrit(b\"x\")]", "expected string literal"},
      {"#[lorewrit('x')]", "expected string literal"},
      {"#[lorewrit((\"x\"))]", "expected string literal"},
      {"#[lorewrit[text]]", "expected string literal"},
      {"#[lorewrit{1}]", "expected string literal"},
      {"#[lorewrit(\"a\", )]", "unexpected token"},
      {"#[lorewrit(\"a\" \"b\")]", "unexpected token"},
      {"#[lorewrit(\"a\", \"b\")]", "unexpected token"},
      {"#[lorewrit{\"a\" x}]", "unexpected token"},
  };
  for (const Row& row : rows) {
    SCOPE(row.attribute);
    CHECK_EQ(text(row.attribute), lorewrit_abort(row.parser_message));
    // The doc attributes are not looked at, so their aborts cannot win.
    CHECK_EQ(text(std::string(row.attribute) + "\n/// a\n/// b\n#[doc(hidden)]"),
             lorewrit_abort(row.parser_message));
  }
  // The first lorewrit is parsed; a second broken one is never read.
  CHECK_EQ(text("#[lorewrit(\"a\")]\n#[lorewrit]"), "\"a\"");
  CHECK_EQ(text("#[lorewrit]\n#[lorewrit(\"a\")]"),
           lorewrit_abort("expected attribute arguments in parentheses: #[lorewrit(...)]"));
  CHECK_EQ(text("#[lorewrit(text)]"),
           "abort: #[lorewrit(\"foo\")] must contain string arguments: "
           "Error(\"expected string literal\")");
}

TEST(attr_line_processing) {
  // Doc literal as written (Rust escapes) -> value of the record's literal,
  // printed as a Rust string literal.
  struct Row {
    const char* literal;
    const char* text;
  };
  const Row rows[] = {
      {"\" value `x` is out of range\"", "\"value `x` is out of range\""},
      {"\"\\n * first line\\n *\\n * second x\\n\"", "\"first line\\n\\nsecond x\""},
      {"\" **Note** all lines\"", "\"Note** all lines\""},
      {"\"\"", "\"\""},
      {"\"   \\n\"", "\"\""},
      {"\"a\\r\\nb\\r\\n\"", "\"a\\nb\""},
      {"\"a \\r\\n  b\"", "\"a\\nb\""},
      {"\"x\\ry\"", "\"x\\ry\""},
      {"\"  a  \\n\\n  b  \"", "\"a\\n\\nb\""},
      {"\"\\n\\na\\n\\n\"", "\"a\""},
      {"\"a \\t b\"", "\"a \\t b\""},
      {"\" *** \"", "\"\""},
      {"\"* a *\"", "\"a *\""},
      {"\" * * a\"", "\"* a\""},
      {"\"a\\n*\\n b\"", "\"a\\n\\nb\""},
      // Unicode White_Space is trimmed, other invisible characters are not.
      {"\"\\u{3000}a\\u{a0}\"", "\"a\""},
      {"\"\\u{a0}* a\"", "\"a\""},
      {"\"\\u{2028}a\\u{85}\\u{2003}\"", "\"a\""},
      {"\" a\\u{3000}\\n\\u{3000}*b\"", "\"a\\nb\""},
      {"\"\\u{200b}a\"", "\"\\u{200b}a\""},
      {"\"a\\u{feff}\"", "\"a\\u{feff}\""},
      {"\"a\\u{3000}b\"", "\"a\\u{3000}b\""},
      // Escapes are resolved before, raw strings taken as written.
      {"\"\\x41\\u{42}\\\"\\\\\"", "\"AB\\\"\\\\\""},
      {"r\" a\\n \"", "\"a\\\\n\""},
      {"r#\" \"q\" \"#", "\"\\\"q\\\"\""},
  };
  for (const Row& row : rows) {
    SCOPE(row.literal);
    CHECK_EQ(text(std::string("#[doc = ") + row.literal + "]"), row.text);
  }
  // The same through comments, as the compiler turns them into doc literals.
  CHECK_EQ(text("/**\n * first\n *\n * second\n */"), "\"first\\n\\nsecond\"");
  CHECK_EQ(text("/** crlf\r\n * b\r\n */"), "\"crlf\\nb\"");
  CHECK_EQ(text("/// \u3000it's \"quoted\" \\ \u00A0"), "\"it's \\\"quoted\\\" \\\\\"");
  CHECK_EQ(text("/// tab\there"), "\"tab\\there\"");
  // An override is used unchanged.
  CHECK_EQ(text("#[lorewrit(\"  * a \\n\")]"), "\"  * a \\n\"");
}

TEST(attr_spans) {
  // The doc text's literal has the span of the doc attribute's literal, the
  // override's literal its own; the write is at the call site.
  CHECK_EQ(expand_spans("/// hi\nstruct S;", Section::Body),
           lwtest::struct_body_spans("_@c", "\"hi\"@\" hi\""));
  CHECK_EQ(expand_spans("#[ignore_extra_doc_attributes]\n/// a\n/// b\nstruct S;", Section::Body),
           lwtest::struct_body_spans("_@c", "\"a\"@\" a\""));
  CHECK_EQ(expand_spans("#[lorewrit(\"o\")]\n/// a\nstruct S;", Section::Body),
           lwtest::struct_body_spans("_@c", "\"o\"@\"o\""));
  CHECK_EQ(expand_spans("#[doc = \u27E6\"x\"\u27E7]\nstruct S;", Section::Body),
           lwtest::struct_body_spans("_@c", "\"x\"@\"x\""));
}
