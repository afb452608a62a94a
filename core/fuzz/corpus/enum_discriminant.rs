#[repr(u8)]
enum E {
    /// one
    A = 1,
    /// two
    B = 1 << 1,
    /// cmp
    C = (2 < 3) as u8,
    /// path
    D = Foo::<u8>::X,
}
