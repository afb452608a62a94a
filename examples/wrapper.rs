//! Generic wrappers. A type parameter without bounds gets a `Display` bound,
//! so the wrapper displays whatever it holds; a parameter that carries a
//! bound of its own is left as it is.
//!
//! Run with `cargo run --example wrapper`.

use std::fmt;
use std::marker::PhantomData;

use lorewrit::Display;

/// {context}: {error}
///
/// Adds what the program was doing to an error from below.
#[derive(Debug, Display)]
#[ignore_extra_doc_attributes]
pub struct Context<E> {
    context: &'static str,
    error: E,
}

/// {value:.prec$} {unit}
#[derive(Display)]
pub struct Measured<V, U> {
    value: V,
    prec: usize,
    unit: U,
}

/// unexpected value {0:?}
#[derive(Display)]
pub struct Unexpected<T: fmt::Debug>(T);

/// {kind} #{number}
#[derive(Display)]
pub struct Id<K: Kind + ?Sized> {
    number: u64,
    kind: &'static str,
    marker: PhantomData<K>,
}

/// A kind of record; only used as a marker.
pub trait Kind {
    const NAME: &'static str;
}

pub struct User;

impl Kind for User {
    const NAME: &'static str = "user";
}

impl<K: Kind + ?Sized> Id<K> {
    fn new(number: u64) -> Self {
        Id { number, kind: K::NAME, marker: PhantomData }
    }
}

fn main() {
    let parse = "8o".parse::<u16>().unwrap_err();
    println!("{}", Context { context: "reading the port", error: parse });

    let nested = Context { context: "starting the server", error: Context { context: "binding", error: "address in use" } };
    println!("{nested}");

    println!("{}", Measured { value: 9.80665, prec: 2, unit: "m/s²" });
    println!("{}", Measured { value: 1.5f32, prec: 3, unit: 'V' });

    println!("{}", Unexpected(vec![Some(1), None]));
    println!("{}", Id::<User>::new(42));
}
