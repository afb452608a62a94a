/// ignored
#[lorewrit("custom {a} and {b:?}")]
struct S { a: u8, b: String }
