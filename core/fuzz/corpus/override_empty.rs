#[lorewrit()]
struct S;
