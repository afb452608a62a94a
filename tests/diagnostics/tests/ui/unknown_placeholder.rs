/// value {missing}
#[derive(lorewrit::Display)]
struct FromDocComment {
    present: u8,
}

#[derive(lorewrit::Display)]
#[lorewrit("value {missing}")]
struct FromOverride {
    present: u8,
}

/// second field {1}
#[derive(lorewrit::Display)]
struct TupleIndex(u8);

#[derive(lorewrit::Display)]
enum Variant {
    /// {other}
    Named { field: u8 },
}

// Each arm binds only its own fields.
/// code {code}
#[derive(lorewrit::Display)]
#[prefix_enum_doc_attributes]
enum PrefixNamesField {
    /// with code
    WithCode { code: u8 },
    /// without
    Without,
}

/// raw {r#type}
#[derive(lorewrit::Display)]
struct RawIdentifier {
    r#type: u8,
}

// A misspelt field. In an override the compiler marks the name, and its
// suggestion replaces the name alone; a doc comment it can only mark whole.
#[derive(lorewrit::Display)]
enum Misspelt {
    #[lorewrit("cannot read `{pth}`")]
    Read { path: String },
    /// cannot write `{pth}`
    Write { path: String },
    // Beside a placeholder the derive rewrites, the text is no longer the
    // literal as written: the whole literal is marked.
    #[lorewrit("{path}: cannot remove `{pth}`")]
    Remove { path: String },
}

fn main() {}
