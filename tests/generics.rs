//! Generic items: the impl carries the item's parameters, and every type
//! parameter without a trait bound of its own gets a `Display` bound.

use std::fmt::{Debug, Display};
use std::marker::PhantomData;

fn check(cases: &[(&dyn Display, &str)]) {
    for (index, (value, expected)) in cases.iter().enumerate() {
        assert_eq!(value.to_string(), *expected, "case {index}");
    }
}

/// wrapped {0}
#[derive(lorewrit::Display)]
struct Wrapper<T>(T);

/// {first} then {second}
#[derive(lorewrit::Display)]
struct TwoParams<A, B> {
    first: A,
    second: B,
}

// `T: Clone` is a trait bound, so no `Display` bound is added: a `T` that is
// not `Display` still formats, as long as the text does not use it.
/// tagged {name}
#[derive(lorewrit::Display)]
struct Tagged<T: Clone> {
    #[allow(dead_code)]
    tag: T,
    name: &'static str,
}

/// unsized contents
#[derive(lorewrit::Display)]
#[allow(dead_code)]
struct Unsized<T: ?Sized>(Box<T>);

/// copyable
#[derive(lorewrit::Display)]
#[allow(dead_code)]
struct BoundInWhere<T>(T)
where
    T: Copy;

/// borrowed {name}
#[derive(lorewrit::Display)]
struct Borrowed<'a> {
    name: &'a str,
}

/// ref {0}
#[derive(lorewrit::Display)]
struct LifetimeBoundOnly<'a, T: 'a>(&'a T);

/// static {0}
#[derive(lorewrit::Display)]
struct StaticInWhere<T>(T)
where
    T: 'static;

// rustfmt would normalise away the where-clause shapes under test below.
/// ref {0}
#[rustfmt::skip]
#[derive(lorewrit::Display)]
struct TrailingPlus<'a, T>(&'a T)
where
    T: 'a +;

// No space after the colon: it then reaches the derive joined to the `;`.
/// empty bound list {0}
#[rustfmt::skip]
#[derive(lorewrit::Display)]
struct EmptyBoundList<T>(T)
where
    T:;

/// bare where {0}
#[rustfmt::skip]
#[derive(lorewrit::Display)]
struct BareWhere<T>(T)
where;

/// {1}
#[rustfmt::skip]
#[derive(lorewrit::Display)]
#[allow(dead_code)]
struct TrailingComma<A, B>(A, B)
where
    A: Clone,;

/// two lifetimes {0}
#[derive(lorewrit::Display)]
struct TwoLifetimePredicates<'a, 'b, T>(&'a T, &'b T)
where
    T: 'a,
    T: 'b;

/// outlives {0}
#[derive(lorewrit::Display)]
#[allow(dead_code)]
struct LifetimePredicate<'a, 'b, T>(&'a T, &'b T)
where
    'a: 'b;

/// items {0:?} of {1}
#[derive(lorewrit::Display)]
struct PredicateOnOtherType<T>(Vec<T>, T)
where
    Vec<T>: Debug;

/// buffer {data:?}
#[derive(lorewrit::Display)]
struct Buffer<const N: usize> {
    data: [u8; N],
}

/// {0} in {1:?}
#[derive(lorewrit::Display)]
struct Mixed<'a, T, const N: usize>(&'a T, [u8; N]);

/// defaulted {0}
#[derive(lorewrit::Display)]
struct Defaults<T = u8, const N: usize = 2>(T, PhantomData<[u8; N]>);

/// iterator {label}
#[derive(lorewrit::Display)]
struct NestedAngles<I: Iterator<Item = u8>> {
    #[allow(dead_code)]
    iter: I,
    label: &'static str,
}

/// marker
#[derive(lorewrit::Display)]
struct Marker<T>(PhantomData<T>);

#[test]
fn unbounded_parameters_get_display() {
    check(&[
        (&Wrapper(5), "wrapped 5"),
        (&Wrapper("text"), "wrapped text"),
        (&TwoParams { first: 'a', second: 2.5 }, "a then 2.5"),
        (&StaticInWhere(1), "static 1"),
        (&LifetimeBoundOnly(&2), "ref 2"),
        (&TrailingPlus(&3), "ref 3"),
        (&EmptyBoundList(4), "empty bound list 4"),
        (&BareWhere(5), "bare where 5"),
        (&TrailingComma(vec![0u8], 6), "6"),
        (&TwoLifetimePredicates(&7, &8), "two lifetimes 7"),
        (&LifetimePredicate(&9, &10), "outlives 9"),
        (&PredicateOnOtherType(vec![1, 2], 3), "items [1, 2] of 3"),
        (&Marker::<u8>(PhantomData), "marker"),
        (&NestedAngles { iter: vec![1u8].into_iter(), label: "l" }, "iterator l"),
    ]);
}

#[test]
fn bounded_parameters_get_nothing() {
    // None of these type arguments is `Display`.
    let tag: Vec<u8> = vec![1];
    let contents: Box<[u8]> = Box::new([1, 2]);
    check(&[
        (&Tagged { tag, name: "n" }, "tagged n"),
        (&Unsized(contents), "unsized contents"),
        (&BoundInWhere(()), "copyable"),
    ]);
}

#[test]
fn lifetimes_and_const_generics() {
    let name = String::from("local");
    let defaulted: Defaults = Defaults(1, PhantomData);
    check(&[
        (&Borrowed { name: &name }, "borrowed local"),
        (&Buffer { data: [1, 2, 3] }, "buffer [1, 2, 3]"),
        (&Buffer::<0> { data: [] }, "buffer []"),
        (&Mixed(&"t", [9]), "t in [9]"),
        (&defaulted, "defaulted 1"),
        (&Defaults::<&str, 5>("s", PhantomData), "defaulted s"),
    ]);
}
