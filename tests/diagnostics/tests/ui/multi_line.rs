/// first
/// second
#[derive(lorewrit::Display)]
struct TwoLines;

/// a comment
#[doc(hidden)]
#[derive(lorewrit::Display)]
struct CommentAndHidden;

// The flag is read from the enum only, never from a variant.
#[derive(lorewrit::Display)]
enum FlagOnVariant {
    /// first
    /// second
    #[ignore_extra_doc_attributes]
    Variant,
}

/// one
/// two
#[derive(lorewrit::Display)]
#[prefix_enum_doc_attributes]
enum PrefixedMultiLine {
    /// variant
    Variant,
}

fn main() {}
