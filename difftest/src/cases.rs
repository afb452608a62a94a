//! Hand-written items for the corners that real code rarely reaches. Every
//! case must read the same in both parsers unless it says why not.
//!
//! `__none!(...)` stands for an undelimited group, the form in which the
//! compiler hands over `macro_rules!` fragments such as `$t:ty` or `$v:vis`;
//! cases with it are not Rust source and are not given to the compiler.

use proc_macro2::{Delimiter, Group, TokenStream, TokenTree};
use std::str::FromStr;

pub struct Case {
    pub source: &'static str,
    /// Why syn and the compiler read this item differently, when they do;
    /// the case then checks that the readings differ as `differs` says.
    pub known: Option<Known>,
}

pub struct Known {
    pub why: &'static str,
    /// The first differing line as syn describes it, then as the core does.
    pub syn: &'static str,
    pub core: &'static str,
    /// The core's whole description, for syntax that syn does not read at
    /// all and so cannot check line by line.
    pub core_reads: &'static [&'static str],
}

const fn agree(source: &'static str) -> Case {
    Case { source, known: None }
}

const fn syn_rejects(
    source: &'static str,
    why: &'static str,
    syn: &'static str,
    core_reads: &'static [&'static str],
) -> Case {
    Case { source, known: Some(Known { why, syn, core: core_reads[0], core_reads }) }
}

pub const CASES: &[Case] = &[
    // Generic parameters: kinds, order, bounds, defaults, attributes.
    agree("struct S<'a, T: 'a + Clone, const N: usize = 3, U = u8>(&'a [T; N], U);"),
    agree("struct S<T, 'a, const N: usize, 'b>(&'a &'b T);"),
    agree("struct S<'a:, T:>(&'a T);"),
    agree("struct S<'a, 'b: 'a + 'c, 'c: 'static>(&'a &'b &'c ());"),
    agree("struct S<T: ?Sized + for<'a> Fn(&'a u8) -> &'a u8 + 'static>(Box<T>);"),
    agree("struct S<T: Iterator<Item = u8> + Send>(T);"),
    agree("struct S<T: Tr<{ 1 + 2 }>, U: Tr<<T as Tr2>::A>>(T, U);"),
    agree("struct S<F: Fn(u8) -> Vec<u8>, G: FnMut() -> u8>(F, G);"),
    agree("struct S<T = Vec<Vec<u8>>, const N: usize = { 4 > 2 }, U: A<u8>= u8>(T, U);"),
    agree("struct S<const N: usize = 3, const M: bool = true, const K: char = 'k'>;"),
    agree("struct S<#[cfg(x)] 'a, #[attr(x)] T: Clone, #[a] const N: u8>(&'a T);"),
    agree("struct S<T: (Clone) + ?Sized + (for<'a> Tr<'a>)>(Box<T>);"),
    agree("struct S<T: Tr<A: Clone, B = u8>>(T);"),
    agree("struct S<T: Tr +>(T);"),
    agree("struct S<T: 'static, U: 'a + 'b>(T, U);"),
    agree("struct S<T,>(T);"),
    agree("struct S<>(u8);"),
    agree("struct r#type<r#in, 'r#fn>(r#in, &'r#fn ());"),
    agree("struct S<T: ::std::fmt::Debug + self::Tr + super::Tr + crate::Tr>(T);"),
    agree("struct S<T: Tr<fn(u8) -> u8>>(T);"),
    agree("struct S<F: Fn() -> u8 = fn() -> u8, const N: usize = 1>(F);"),
    agree("struct S<T = fn() -> u8>(T) where T: Fn() -> u8;"),
    // Where clauses.
    agree("struct S<T>(T) where T: Clone;"),
    agree("struct S<T> where T: Clone, { t: T }"),
    agree("struct S<T> where T: Clone;"),
    agree(
        "struct S<'a, 'b, T> where for<'c> &'c T: IntoIterator, Vec<T>: Debug, <T as Tr>::A: Copy, \
         'a: 'b + 'static, 'b:, T: 'a +, T:, [T; 2]: Sized, fn(T) -> T: Copy, (T,): Clone { t: &'a &'b T }",
    ),
    agree("struct S<T> where T: for<'a> Tr<'a> + ?Sized, Self: Sized { t: T }"),
    agree("struct S<T>(T) where T: Fn(u8) -> u8;"),
    agree("struct S<T>(T) where T: Fn() -> Box<dyn Tr<X = u8> + Send>,;"),
    agree("struct S<T> where ::std::vec::Vec<T>: Clone, T::A: Clone, self::T: Copy { t: T }"),
    agree("struct S<const N: usize> where [u8; N]: Sized, Foo<{ N }>: Tr { }"),
    agree("struct S<T> where { t: T }"),
    agree("struct S<T> where T: Tr<{ 3 }> + Tr2<X = { 3 }> { t: T }"),
    agree("enum E<T> where T: X { A(T) }"),
    agree("union U<T: Copy> where T: Clone { a: T, b: u8 }"),
    // Fields and visibility.
    agree("pub(crate) struct S { pub(self) a: u8, pub(super) b: u8, pub(in crate::m) c: u8, pub d: u8 }"),
    agree("pub(in super::super) struct S(pub (u8, u16), pub(crate) u8, pub (crate::A), pub ());"),
    agree("struct S(u8,);"),
    agree("struct S();"),
    agree("struct S {}"),
    agree("struct S;"),
    agree(
        "struct S<T: Tr> { pub r#type: u8, #[a] b: fn(u8) -> u8, c: [u8; 1 << 3], d: Vec<Vec<u8>>, \
         e: <T as Tr>::A, f: &'static dyn Fn(u8) -> u8, g: m!(a, b), h: m![,], i: (u8, u16), }",
    ),
    agree("struct S(unsafe extern \"C\" fn(u8, ...) -> u8, Box<dyn Tr + Send + 'static>, impl Tr);"),
    agree("struct S { a: HashMap<K, V>, b: Result<(), Box<dyn Error + Send + Sync>>, c: fn() -> Vec<u8> }"),
    agree("union U { a: u8, b: ManuallyDrop<String> }"),
    // Enums: variants, fields, discriminants.
    agree("enum E { A, B(u8, u16), C { x: u8, y: Vec<u8> }, D = 4, E = 1 << 2, F = (1 < 2) as isize, }"),
    agree("enum E { A = Foo::<u8>::X, B = { 3 }, C = a < b, D = c > d, E = -1, F = !0 }"),
    agree("enum E { A = <T as Tr<u8, u16>>::X, B = 0 as Foo<u8, u16>, C = <[u8]>::len(&[]) }"),
    agree("enum E { A = size_of::<(u8, u16)>(), B = m!(a, b), C = if x { 1 } else { 2 } }"),
    agree("enum E { A = 1 << 2, B = a < b, C = x >> 1, D = a < b && c > d, E = 1 <= 2, F = a<<b }"),
    agree("enum E { A = X::<Vec<u8>, u16>::Y, B = <<T as A>::B as C<u8, u16>>::D, C = 1 as *const Foo<u8, u16> as usize }"),
    agree("enum E { A = -<u8>::MAX, B = 1 < <u8>::MAX, C = X::<fn() -> u8, u16>::Y, D = a? < b }"),
    agree("enum E { A(u8) = 1, B { x: u8 } = 2, C = 3 }"),
    agree("#[repr(u8)] enum E { #[doc = \"x\"] #[cfg(a)] A, /// b\n B, /** c */ C }"),
    agree("enum E {}"),
    agree("enum E { A, }"),
    agree("enum E { pub A, pub(crate) B(u8) }"),
    agree("enum E { A = 1 as isize, B = X as usize as isize, C = 1 as i8 as isize }"),
    agree("struct S<T: [const] Tr, U: (const Tr), V: ([const] Tr)>(T, U, V) where T: [const] Tr;"),
    // Syntax the compiler reads, some of it behind unstable features, and
    // syn does not.
    syn_rejects(
        "struct S<T: use<T>>(T);",
        "the compiler parses precise capturing in any bound and rejects it \
         only after expansion; syn refuses it while parsing",
        "rejected: `use<...>` precise capturing syntax is not allowed here",
        &["item struct S", "impl ⟨< T : use < T > >⟩", "type ⟨< T >⟩", "where ⟨⟩",
          "param type T ⟨use < T >⟩ bounded no-trait", "fields unnamed 1"],
    ),
    syn_rejects(
        "struct S { a: u8 = 3, pub b: Vec<u8> = Vec::new() }",
        "default field values (unstable): syn has no syntax for them",
        "rejected: expected `,`",
        &["item struct S", "impl ⟨⟩", "type ⟨⟩", "where ⟨⟩", "fields named 2 a b"],
    ),
    syn_rejects(
        "struct S { unsafe a: u8, pub unsafe b: u8 }",
        "unsafe fields (unstable): syn has no syntax for them",
        "rejected: expected identifier, found keyword `unsafe`",
        &["item struct S", "impl ⟨⟩", "type ⟨⟩", "where ⟨⟩", "fields named 2 a b"],
    ),
    syn_rejects(
        "struct S<T: ~const Tr>(T) where T: ~const Tr;",
        "`~const` bounds (unstable, the older spelling of `[const]`): syn no longer reads them",
        "rejected: expected identifier",
        &["item struct S", "impl ⟨< T : ~ const Tr >⟩", "type ⟨< T >⟩", "where ⟨where T : ~ const Tr⟩",
          "param type T ⟨~ const Tr⟩ bounded no-trait", "predicate type T ⟨⟩ ⟨T⟩",
          "bound verbatim ⟨~ const Tr⟩", "fields unnamed 1"],
    ),
    syn_rejects(
        "struct S<T: async Fn()>(T);",
        "async closure bounds (unstable): syn does not read them",
        "rejected: expected identifier, found keyword `async`",
        &["item struct S", "impl ⟨< T : async Fn ( ) >⟩", "type ⟨< T >⟩", "where ⟨⟩",
          "param type T ⟨async Fn ( )⟩ bounded trait", "fields unnamed 1"],
    ),
    // Attributes.
    agree("#[a::b(c)] #[::a] #[a = 1 + 2] #[a[b]] #[a{b}] #[r#a] #[unsafe(no_mangle)] struct S;"),
    agree("#[doc = concat!(\"a\", \"b\")] #[doc = \"x\"] #[doc(hidden)] #[path = r\"p\"] struct S;"),
    agree("/// one\n/// two\n/** three */\nstruct S;"),
    agree("#[derive(Clone)] #[cfg_attr(x, derive(Debug))] pub struct S;"),
    // Macro fragments, as `macro_rules!` hands them over.
    agree("__none!(pub) struct S { __none!(pub(crate)) a: __none!(Vec<u8>), b: __none!(u8) }"),
    agree("__none!() struct S(__none!() u8, __none!(pub) u8);"),
    agree("struct S<T: __none!(Clone) + __none!(::std::fmt::Debug)>(T);"),
    Case {
        source: "struct S<T> where __none!(T): Clone { t: T }",
        known: Some(Known {
            why: "syn reads a `$t:ty` fragment as a group type, which is no path type; the \
                  compiler reads the type inside it, here the path `T`",
            syn: "predicate type - ⟨⟩ ⟨T⟩",
            core: "predicate type T ⟨⟩ ⟨T⟩",
            core_reads: &[],
        }),
    },
    agree("#[doc = __none!(\"x\")] #[__none!(doc = \"y\")] struct S;"),
    agree("enum E { A = __none!(1 + 2), B = __none!(X::<u8, u16>::Y) }"),
];

/// The case's tokens, with `__none!(...)` turned into undelimited groups.
pub fn tokens(source: &str) -> TokenStream {
    let stream = TokenStream::from_str(source).unwrap_or_else(|e| panic!("case `{source}`: {e}"));
    undelimit(stream)
}

pub fn has_fragments(source: &str) -> bool {
    source.contains("__none!")
}

fn undelimit(stream: TokenStream) -> TokenStream {
    let trees: Vec<TokenTree> = stream.into_iter().collect();
    let mut out = Vec::new();
    let mut i = 0;
    while i < trees.len() {
        let marker = matches!(&trees[i], TokenTree::Ident(ident) if ident == "__none")
            && matches!(trees.get(i + 1), Some(TokenTree::Punct(p)) if p.as_char() == '!');
        if marker {
            if let Some(TokenTree::Group(group)) = trees.get(i + 2) {
                out.push(Group::new(Delimiter::None, undelimit(group.stream())).into());
                i += 3;
                continue;
            }
        }
        out.push(match &trees[i] {
            TokenTree::Group(group) => {
                let mut new = Group::new(group.delimiter(), undelimit(group.stream()));
                new.set_span(group.span());
                new.into()
            }
            tree => tree.clone(),
        });
        i += 1;
    }
    out.into_iter().collect()
}

/// Tokens as case source: undelimited groups written `__none!(...)`.
pub fn show(tokens: &TokenStream) -> String {
    let mut out = TokenStream::new();
    for tree in tokens.clone() {
        match tree {
            TokenTree::Group(group) => {
                let inner: TokenStream =
                    show(&group.stream()).parse().unwrap_or_else(|_| group.stream());
                if group.delimiter() == Delimiter::None {
                    out.extend(TokenStream::from_str("__none!").expect("marker"));
                    out.extend([TokenTree::from(Group::new(Delimiter::Parenthesis, inner))]);
                } else {
                    out.extend([TokenTree::from(Group::new(group.delimiter(), inner))]);
                }
            }
            tree => out.extend([tree]),
        }
    }
    out.to_string()
}
