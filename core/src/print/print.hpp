// Printing syntax back as tokens: the two halves of the generics split.
#pragma once

#include "parse/ast.hpp"
#include "tokens/tokens.hpp"

namespace lorewrit::syntax {

// `<'a: 'b, T: Bound, const N: usize>`: the parameters with attributes and
// bounds but without defaults, lifetimes first. Nothing without parameters.
void print_impl_generics(const TokenTrees& trees, const Generics& generics, TokenStream& out);

// `<'a, T, N>`: the parameters' names only, lifetimes first.
void print_type_generics(const TokenTrees& trees, const Generics& generics, TokenStream& out);

}  // namespace lorewrit::syntax
