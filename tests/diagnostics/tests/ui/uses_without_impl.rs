// A derive error, like an abort, is the whole expansion: the item gets no
// `Display`, and each use of it reports E0277 as well. An error the compiler
// finds in the generated code (`Arity`) leaves the impl, and its use compiles.

/// a union
#[derive(lorewrit::Display)]
union Bits {
    int: u32,
}

#[derive(lorewrit::Display)]
enum Undocumented {
    North,
}

#[derive(lorewrit::Display)]
enum Shape {
    /// a circle of radius {0}
    Circle(f64),
    Square(f64),
}

/// shown as {self}
#[derive(lorewrit::Display)]
struct Recursive;

/// first
/// second
#[derive(lorewrit::Display)]
struct TwoLines;

/// expected {} arguments
#[derive(lorewrit::Display)]
struct Arity(usize);

fn main() {
    println!("{}", Bits { int: 1 });
    println!("{}", Undocumented::North);
    println!("{}", Shape::Square(2.0));
    println!("{}", Recursive);
    println!("{}", TwoLines);
    println!("{}", Arity(3));
}
