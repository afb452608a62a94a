//! A quick look at each kind of item the derive accepts.
//!
//! Run with `cargo run --example quick`.

use lorewrit::Display;

/// value {0} is out of range
#[derive(Display)]
struct Overflow<T>(T);

/// cursor at {x}, {y}
#[derive(Display)]
struct Cursor {
    x: i32,
    y: i32,
}

#[derive(Debug, Display)]
enum LookupError<'a, K> {
    /// no entry named `{name}`
    NotFound { name: &'a str },
    /// key {0} is taken by {1:?}
    Taken(K, &'a str),
    /// the table is closed
    Closed,
}

/// cannot connect
#[derive(Display)]
#[prefix_enum_doc_attributes]
enum ConnectError {
    /// host {0} refused
    Refused(&'static str),
    /// gave up after {attempts} attempts
    Exhausted { attempts: u32 },
}

/// Errors of an operation that cannot fail.
#[derive(Display)]
enum Infallible {}

fn describe(result: Result<u32, Infallible>) -> String {
    match result {
        Ok(count) => format!("{count} rows"),
        Err(error) => error.to_string(),
    }
}

fn main() {
    println!("{}", Overflow(300u32));
    println!("{}", Cursor { x: 12, y: -3 });
    println!("{}", LookupError::NotFound::<u8> { name: "alice" });
    println!("{}", LookupError::Taken(7, "bob"));
    println!("{}", LookupError::<u8>::Closed);
    println!("{}", ConnectError::Refused("example.org"));
    println!("{}", ConnectError::Exhausted { attempts: 3 });
    println!("{}", describe(Ok(42)));
}
