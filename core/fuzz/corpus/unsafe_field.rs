/// {a}
struct S { unsafe a: u8 }
