/// first {a}
/// second
#[ignore_extra_doc_attributes]
struct S { a: u8 }
