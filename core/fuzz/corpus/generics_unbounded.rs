/// {0}
struct S<T, U: ?Sized, W: 'static>(T, Box<U>, W);
