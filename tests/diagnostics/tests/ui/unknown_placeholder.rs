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

fn main() {}
