// `{self}` displayed with `Display` would call the derived `fmt` itself.

/// shown as {self}
#[derive(lorewrit::Display)]
struct Doc;

#[derive(lorewrit::Display)]
enum Variant {
    /// fine {0:?}
    Fine(u8),
    #[lorewrit("padded [{self:>8}]")]
    Padded,
}

// Any other trait formats the value without recursion.
/// shown as {self:?}
#[derive(Debug, lorewrit::Display)]
struct Debugged;

fn main() {
    let _ = Debugged.to_string();
}
