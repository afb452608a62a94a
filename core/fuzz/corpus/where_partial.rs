/// {x}
struct S<T: Into<u8>, U> where U: ?Sized + Send {
    x: T,
    y: Box<U>,
}
