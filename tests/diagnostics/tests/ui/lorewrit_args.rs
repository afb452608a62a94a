#[derive(lorewrit::Display)]
#[lorewrit]
struct Bare;

#[derive(lorewrit::Display)]
#[lorewrit = "text"]
struct NameValue;

#[derive(lorewrit::Display)]
#[lorewrit()]
struct Empty;

#[derive(lorewrit::Display)]
#[lorewrit(text)]
struct Identifier;

#[derive(lorewrit::Display)]
#[lorewrit(1)]
struct Number;

#[derive(lorewrit::Display)]
#[lorewrit(b"bytes")]
struct ByteString;

#[derive(lorewrit::Display)]
#[lorewrit(("nested"))]
struct NestedGroup;

// rustfmt would drop the comma under test.
#[rustfmt::skip]
#[derive(lorewrit::Display)]
#[lorewrit("text",)]
struct TrailingComma;

#[derive(lorewrit::Display)]
#[lorewrit("one" "two")]
struct TwoLiterals;

/// a doc comment does not stand in for a broken override
#[derive(lorewrit::Display)]
#[lorewrit(text)]
struct WithDoc;

fn main() {}
