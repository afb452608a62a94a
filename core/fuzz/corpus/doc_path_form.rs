#[doc]
struct S;
