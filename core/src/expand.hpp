// Implementation generation: the dispatcher with its wrapper block, the
// struct and enum generators, and the where clause with display bounds.
#pragma once

#include "parse/ast.hpp"
#include "tokens/tokens.hpp"

namespace lorewrit::expand {

// Appends the wrapper block with the implementation of `Display` for the
// item, or returns false with `error` set. The where clause of `input`
// gains the generated bounds. On failure `out` holds a partial stream.
bool derive(const syntax::TokenTrees& trees, syntax::DeriveInput& input, syntax::TokenStream& out,
            syntax::Error& error);

}  // namespace lorewrit::expand
