// The template writer: one pass over a plan's steps, each one operation.
#include "output/template.hpp"

namespace lorewrit::output {

using syntax::Delimiter;
using syntax::Span;
using syntax::Spacing;
using syntax::Text;

void Template::write() {
  while (at_ < plan_.size) {
    const Step& step = plan_.steps[at_++];
    const Span span = step.mixed ? Span::mixed_site() : span_;
    const Text text(plan_.source + step.offset, step.length);
    switch (step.kind) {
      case Step::kIdent:
        out_.ident(text, span);
        break;
      case Step::kPunct:
        out_.punct(text[0], static_cast<Spacing>(step.detail), span);
        break;
      case Step::kString:
        out_.string_literal(text, span);
        break;
      case Step::kOpen:
        groups_[depth_++] = out_.open(static_cast<Delimiter>(step.detail), span);
        break;
      case Step::kClose:
        out_.close(groups_[--depth_]);
        break;
      default:
        at_hole_ = true;
        return;
    }
  }
  at_hole_ = false;
}

void template_is_malformed() {}

}  // namespace lorewrit::output
