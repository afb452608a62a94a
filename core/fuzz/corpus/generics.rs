/// {a} {b}
struct S<'a, 'b: 'a, T: Clone + 'a, U, const N: usize, V = u8> {
    a: &'a T,
    b: [U; N],
    c: V,
    d: &'b str,
}
