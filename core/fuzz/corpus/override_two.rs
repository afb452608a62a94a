#[lorewrit("a", "b")]
struct S;
