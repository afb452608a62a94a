/// {0}
struct S<const N: usize = 3, T = Vec<u8>>(T, [u8; N]) where [u8; N]: Sized;
