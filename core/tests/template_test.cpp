// The template writer (output/template.hpp): a plan's tokens with the
// spacing, sites and groups its text gives them, and holes that are counted,
// so that a template filled with too few or too many parts marks its stream.
#include "output/template.hpp"

#include <string>

#include "support/harness.hpp"

using lorewrit::output::emit;
using lorewrit::output::Plan;
using lorewrit::output::plan;
using lorewrit::output::Template;
using lorewrit::syntax::Span;
using lorewrit::syntax::TokenStream;

namespace {

// The stream's operations, one a word: an identifier or punctuation as its
// text (punctuation `j` when joint), a string in quotes, a group as its
// opening delimiter and its count of trees; `@m` marks the mixed site, `@e`
// the span the test gave, `_` an operation a hole's filler wrote.
std::string ops(const TokenStream& out) {
  std::string s;
  for (const lw_op& op : out.ops()) {
    if (!s.empty()) s += ' ';
    std::string text(out.text().text().data() + op.text_offset,
                     op.kind == LW_OP_GROUP ? 0 : op.text_len);
    switch (op.kind) {
      case LW_OP_IDENT:
        s += text;
        break;
      case LW_OP_PUNCT:
        s += text + (op.detail == LW_SPACING_JOINT ? "j" : "");
        break;
      case LW_OP_STRING:
        s += '"' + text + '"';
        break;
      case LW_OP_GROUP:
        s += std::string(1, "({[?"[op.detail]) + std::to_string(op.text_len);
        break;
      default:
        s += '_';
        break;
    }
    if (op.kind != LW_OP_COPY) {
      if (op.span == LW_SPAN_MIXED_SITE) s += "@m";
      if (op.span == 7) s += "@e";
    }
  }
  return s;
}

constexpr Plan kTwoHoles = plan("f($, $)");

}  // namespace

TEST(template_tokens) {
  struct Row {
    const Plan& plan;
    const char* ops;
  };
  static constexpr Plan spacing = plan("a::b -> c => #[d] x!(y);");
  static constexpr Plan mixed = plan("@::core::write!(@formatter, \": \") :@: e");
  static constexpr Plan groups = plan("{ (a) [] } ()");
  const Row rows[] = {
      // A punctuation mark is joint exactly when another follows it.
      {spacing, "a :j : b -j > c =j > # [1 d x ! (1 y ;"},
      // `@` marks a path, a name or one punctuation mark; a string keeps
      // its text as written.
      {mixed, ":j@m :@m core@m :j@m :@m write@m ! (3 formatter@m , \": \" :j :@m e"},
      // Each group counts the trees it holds directly.
      {groups, "{2 (1 a [0 (0"},
  };
  for (const Row& row : rows) {
    SCOPE(row.plan.source);
    TokenStream out;
    emit(out, row.plan);
    CHECK_EQ(ops(out), std::string(row.ops));
    CHECK(!out.is_misfilled());
  }
  // Everything but the mixed-site tokens takes the template's span.
  TokenStream out;
  emit(out, mixed, Span::of(7));
  CHECK_EQ(ops(out),
           std::string(":j@m :@m core@m :j@m :@m write@m !@e (3@e formatter@m ,@e \": \"@e "
                       ":j@e :@m e@e"));
}

TEST(template_holes_are_counted) {
  // Filled once for each hole: nothing marked.
  TokenStream exact;
  Template ok(exact, kTwoHoles);
  exact.copy(0);
  ok.next();
  exact.copy(1);
  ok.finish();
  CHECK_EQ(ops(exact), std::string("f (3 _ , _"));
  CHECK(!exact.is_misfilled());

  // A hole left empty: the rest is still written, and the stream marked.
  TokenStream too_few;
  Template few(too_few, kTwoHoles);
  too_few.copy(0);
  few.finish();
  CHECK_EQ(ops(too_few), std::string("f (2 _ ,"));
  CHECK(too_few.is_misfilled());

  // A hole filled that the template does not have.
  TokenStream too_many;
  Template many(too_many, kTwoHoles);
  many.next();
  many.next();
  many.next();
  many.finish();
  CHECK(too_many.is_misfilled());

  // A template without holes takes no part at all.
  static constexpr Plan kNoHole = plan("a");
  TokenStream none;
  Template plain(none, kNoHole);
  plain.next();
  CHECK(none.is_misfilled());
}
