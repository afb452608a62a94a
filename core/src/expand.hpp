// Implementation generation: the dispatcher with its wrapper block, the
// struct and enum generators, and the where clause with display bounds.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "syntax/ast.hpp"
#include "syntax/result.hpp"
#include "syntax/tokens.hpp"

namespace lorewrit::expand {

using syntax::DeriveInput;
using syntax::Index;
using syntax::Result;
using syntax::TokenStream;
using syntax::TokenTrees;

Result<TokenStream> derive(const TokenTrees& trees, const DeriveInput& input);
TokenStream specialization();
Result<TokenStream> impl_struct(const TokenTrees& trees, const DeriveInput& input,
                                const syntax::Fields& fields);
Result<TokenStream> impl_enum(const TokenTrees& trees, const DeriveInput& input,
                              const std::vector<syntax::Variant>& variants);

// The item's where clause, or a new one, with `::core::fmt::Display` added
// for every type parameter that has no trait bound.
syntax::WhereClause generate_where_clause(const TokenTrees& trees, const syntax::Generics& generics,
                                          const std::optional<syntax::WhereClause>& where_clause);

// The steps of `generate_where_clause`, exposed for their own tests.
using TypeParams = std::vector<const syntax::GenericParam*>;

struct Constraint {
  Index ident;  // the parameter's identifier
  bool constrained = false;
  // The first type predicate of the where clause that names the parameter.
  std::optional<std::size_t> naming_predicate;
};
// Constraints in the parameters' declaration order, so that new predicates
// come out in a stable order.
using ConstraintMap = std::vector<Constraint>;

void ensure_where_clause_has_display_for_all_unconstrained_members(
    const TokenTrees& trees, syntax::WhereClause& where_clause, const TypeParams& params);
ConstraintMap extract_trait_constraints_from_source(const TokenTrees& trees,
                                                    const syntax::WhereClause& where_clause,
                                                    const TypeParams& params);
void ensure_display_in_where_clause_for_type(syntax::WhereClause& where_clause,
                                             const Constraint& parameter);
void add_display_constraint_to_type_predicate(syntax::TypePredicate& predicate);
void append_where_clause_type_predicate(syntax::WhereClause& where_clause,
                                        syntax::TypePredicate predicate);
syntax::TypePredicate new_empty_where_type_predicate(Index ident);
syntax::WhereClause new_empty_where_clause(const TokenTrees& trees);
syntax::Path join_paths(const std::vector<std::string_view>& name_segments);

}  // namespace lorewrit::expand
