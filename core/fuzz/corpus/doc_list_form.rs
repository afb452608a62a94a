#[doc(hidden)]
struct S;
