#[lorewrit = "x"]
struct S;
