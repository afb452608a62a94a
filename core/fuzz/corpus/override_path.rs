#[lorewrit]
struct S;
