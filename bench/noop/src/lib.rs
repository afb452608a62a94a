//! A derive that visits every token of its input, nested groups included,
//! and emits nothing. Set beside hand-written impls it measures what the
//! compiler charges for running any proc macro at all: the floor under which
//! no derive can go.

use proc_macro::{TokenStream, TokenTree};

#[proc_macro_derive(Noop)]
pub fn noop(input: TokenStream) -> TokenStream {
    // An explicit stack, so depth costs no recursion.
    let mut stack = vec![input.into_iter()];
    let mut seen = 0usize;
    while let Some(top) = stack.last_mut() {
        match top.next() {
            Some(TokenTree::Group(group)) => {
                seen += 1;
                stack.push(group.stream().into_iter());
            }
            Some(_) => seen += 1,
            None => {
                stack.pop();
            }
        }
    }
    // Keeps the walk from being optimised away.
    std::hint::black_box(seen);
    TokenStream::new()
}
