/// Errors
#[prefix_enum_doc_attributes]
enum Prefixed {
    /// first {0}
    A(u8),
    /// second {x}
    B { x: u8 },
}
