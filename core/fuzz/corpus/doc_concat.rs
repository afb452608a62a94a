#[doc = concat!("a", "b")]
struct S;
