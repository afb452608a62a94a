/// {0}
struct S<T, U>(T, U) where T: core::fmt::Debug, U: Iterator<Item = T>, for<'a> &'a U: Clone, 'static: 'static;
