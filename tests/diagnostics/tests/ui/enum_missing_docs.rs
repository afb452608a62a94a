/// the enum's own text does not count
#[derive(lorewrit::Display)]
enum NoVariantDocs {
    First,
    Second(u8),
}

#[derive(lorewrit::Display)]
enum SecondAndThirdMissing {
    /// documented
    First,
    Second { a: u8 },
    Third,
}

#[derive(lorewrit::Display)]
enum AttributedVariant {
    /// documented
    First,
    #[allow(dead_code)]
    Second(u8),
}

fn main() {}
