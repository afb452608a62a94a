// Derived items in a scope without the implicit prelude, where the generated
// code finds nothing it does not name by its full path. Each edition's crate
// declares them at its root, and its test declares them again in a
// `#[no_implicit_prelude]` module. The items' own paths start with `::std`,
// which names the same crate in every edition.

/// unit
#[derive(::lorewrit::Display)]
pub struct Unit;

/// tuple {0} and {1:?}
#[derive(::lorewrit::Display)]
pub struct Tuple(pub u8, pub &'static str);

/// named {left} and {right:>3}
#[derive(::lorewrit::Display)]
pub struct Named {
    pub left: u8,
    pub right: u16,
}

/// {inner} of {N}
#[derive(::lorewrit::Display)]
pub struct Fixed<T, const N: usize> {
    pub inner: T,
}

#[derive(::lorewrit::Display)]
pub enum Shapes<'a, T: ::std::fmt::Debug> {
    /// unit
    Unit,
    /// tuple {0:?} {1}
    Tuple(T, &'a str),
    /// named {name}
    Named { name: &'a str, unused: u8 },
    /// empty tuple
    EmptyTuple(),
    /// empty named
    EmptyNamed {},
}

/// cannot connect
#[derive(::lorewrit::Display)]
#[prefix_enum_doc_attributes]
pub enum Connect<'a> {
    /// host {0} refused
    Refused(&'a str),
    /// timed out after {seconds}s
    TimedOut { seconds: u32 },
    /// no route
    NoRoute,
}

/// Never displayed.
#[derive(::lorewrit::Display)]
pub enum Never {}
