#[doc(hidden)]
/// the comment comes second
#[derive(lorewrit::Display)]
#[ignore_extra_doc_attributes]
struct HiddenFirst;

#[derive(lorewrit::Display)]
#[doc = concat!("built ", "by a macro")]
struct Concat;

#[derive(lorewrit::Display)]
enum VariantConcat {
    #[doc = concat!("built ", "by a macro")]
    Variant,
}

fn main() {}
