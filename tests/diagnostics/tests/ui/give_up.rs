// A text the shorthand cannot read reaches `write!` exactly as written.

/// no argument for {}
#[derive(lorewrit::Display)]
struct EmptyPlaceholder(u8);

/// {x} is not rewritten either: {}
#[derive(lorewrit::Display)]
struct RewriteDropped {
    x: u8,
}

/// ends in {
#[derive(lorewrit::Display)]
struct TrailingBrace;

/// ends inside {x
#[derive(lorewrit::Display)]
struct EndsInName {
    x: u8,
}

/// spaced { x}
#[derive(lorewrit::Display)]
struct LeadingSpace {
    x: u8,
}

fn main() {}
