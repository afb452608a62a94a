#[::lorewrit("leading separator")]
#[a::doc = "two segments"]
#[lorewrit::x]
/// the real doc {0}
struct S(u8);
