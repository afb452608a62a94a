#[lorewrit(1)]
struct S;
