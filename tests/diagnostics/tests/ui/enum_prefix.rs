#[derive(lorewrit::Display)]
#[prefix_enum_doc_attributes]
enum UndocumentedEnum {
    /// variant
    Variant,
}

// The prefix abort comes before the missing variant docs.
#[derive(lorewrit::Display)]
#[prefix_enum_doc_attributes]
enum NothingDocumented {
    Variant,
}

fn main() {}
