use lorewrit::Display;

/// value {0} is out of range
#[derive(Display)]
struct Overflow<T>(T);

/// Point at {x}, {y}
#[derive(Display)]
struct Point {
    x: i32,
    y: i32,
}

#[derive(Display, Debug)]
enum Error<'a, T> {
    /// not found: {path}
    NotFound { path: &'a str },
    /// code {0} ({1})
    Code(i32, T),
    /// end of file
    Eof,
}

/// Errors
#[derive(Display)]
#[prefix_enum_doc_attributes]
enum Prefixed {
    /// first
    A,
}

/// Empty
#[derive(Display)]
enum Never {}

fn main() {
    println!("{}", Overflow(7));
    println!("{}", Point { x: 1, y: 2 });
    println!("{}", Error::NotFound::<u8> { path: "a.txt" });
    println!("{}", Error::Code(4, "x"));
    println!("{}", Error::<u8>::Eof);
    println!("{}", Prefixed::A);
    let _ = core::mem::size_of::<Never>();
}
