enum E<T> where T: Clone {
    #[lorewrit("over {0}")]
    A(T),
    /// doc
    #[ignore_extra_doc_attributes]
    B,
}
