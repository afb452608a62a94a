#[prefix_enum_doc_attributes]
enum E {
    /// a
    A,
}
