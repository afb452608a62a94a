/// {0} {1:>8} {{literal}} {0:?} {}
struct S(u8, u16);
