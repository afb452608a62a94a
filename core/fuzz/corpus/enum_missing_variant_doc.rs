enum E {
    /// a
    A,
    B,
}
