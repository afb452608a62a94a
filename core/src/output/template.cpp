// The template writer: one pass over a plan's steps, each one operation.
#include "output/template.hpp"

namespace lorewrit::output {

using syntax::Delimiter;
using syntax::Span;

void Template::advance() {
  while (at_ < plan_.size) {
    const std::uint32_t step = plan_.steps[at_++];
    const Span span = Step::mixed(step) ? Span::mixed_site() : span_;
    // A step's offset counts from the start of the template, so the stream's copy of that text is
    // added as the base.
    const syntax::Slice text{source_.offset + Step::offset(step), Step::length(step)};
    const Step::Kind kind = Step::kind(step);
    if (kind <= Step::kString) {
      out_.kept_token(kind, Step::detail(step), text, span);
      continue;
    }
    switch (kind) {
      case Step::kOpen:
        // Needs no bounds check: plan() stops at nesting past kMaxDepth and at an unmatched
        // closer.
        groups_[depth_++] = out_.open(static_cast<Delimiter>(Step::detail(step)), span);
        break;
      case Step::kClose:
        out_.close(groups_[--depth_]);
        break;
      default:
        // `at_` is already past the hole, so the next call resumes behind it.
        at_hole_ = true;
        return;
    }
  }
  // With the steps used up, a further next() marks the stream misfilled.
  at_hole_ = false;
}

void template_is_malformed() {}

}  // namespace lorewrit::output
