//! Shrinks an item to a small one that still shows the same kind of
//! difference: greedy removal of runs of sibling trees, halving the run
//! length, at every level of nesting.

use proc_macro2::{Group, TokenStream, TokenTree};

/// The smallest variant of `tokens` found for which `keeps` holds. `keeps`
/// must hold for `tokens` itself. Stops after `budget` calls of `keeps`.
pub fn reduce(
    tokens: &TokenStream,
    mut budget: usize,
    keeps: &mut dyn FnMut(&TokenStream) -> bool,
) -> TokenStream {
    let mut current: Vec<TokenTree> = tokens.clone().into_iter().collect();
    'outer: loop {
        // Every place a run can be cut: a path of child positions to a
        // sequence (empty: the top level), and that sequence's length.
        for (path, len) in sequences(&current) {
            let mut run = len.div_ceil(2).max(1);
            loop {
                let mut start = 0;
                while start + run <= len {
                    if budget == 0 {
                        break 'outer;
                    }
                    budget -= 1;
                    let candidate = without(&current, &path, start, run);
                    if keeps(&candidate.iter().cloned().collect()) {
                        current = candidate;
                        continue 'outer;
                    }
                    start += run;
                }
                if run == 1 {
                    break;
                }
                run = run.div_ceil(2);
            }
        }
        break;
    }
    current.into_iter().collect()
}

/// Every sequence in the trees, outermost first, with its length.
fn sequences(trees: &[TokenTree]) -> Vec<(Vec<usize>, usize)> {
    let mut out = vec![(Vec::new(), trees.len())];
    let mut pending: Vec<(Vec<usize>, Vec<TokenTree>)> = vec![(Vec::new(), trees.to_vec())];
    while let Some((path, trees)) = pending.pop() {
        for (i, tree) in trees.iter().enumerate() {
            if let TokenTree::Group(group) = tree {
                let inner: Vec<TokenTree> = group.stream().into_iter().collect();
                let mut child = path.clone();
                child.push(i);
                if !inner.is_empty() {
                    out.push((child.clone(), inner.len()));
                }
                pending.push((child, inner));
            }
        }
    }
    out
}

/// `trees` with `run` trees from `start` removed in the sequence at `path`.
fn without(trees: &[TokenTree], path: &[usize], start: usize, run: usize) -> Vec<TokenTree> {
    let Some((&first, rest)) = path.split_first() else {
        let mut out = trees.to_vec();
        out.drain(start..start + run);
        return out;
    };
    let mut out = trees.to_vec();
    if let TokenTree::Group(group) = &trees[first] {
        let inner: Vec<TokenTree> = group.stream().into_iter().collect();
        let inner = without(&inner, rest, start, run);
        let mut new = Group::new(group.delimiter(), inner.into_iter().collect());
        new.set_span(group.span());
        out[first] = new.into();
    }
    out
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::str::FromStr;

    #[test]
    fn keeps_only_what_the_property_needs() {
        let tokens =
            TokenStream::from_str("struct S<T: Clone, U> { a: (u8, [T; 3]), b: U }").unwrap();
        // The property: some bracket group still holds `3`.
        let mut keeps = |tokens: &TokenStream| {
            fn holds(tokens: &TokenStream) -> bool {
                tokens.clone().into_iter().any(|tree| match tree {
                    TokenTree::Group(group) => {
                        (group.delimiter() == proc_macro2::Delimiter::Bracket
                            && group.stream().to_string() == "3")
                            || holds(&group.stream())
                    }
                    _ => false,
                })
            }
            holds(tokens)
        };
        let reduced = reduce(&tokens, 10_000, &mut keeps);
        assert_eq!(crate::describe::render(&reduced), "{ ( [ 3 ] ) }");
    }
}
