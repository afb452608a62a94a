#[doc = "　 wide {0} \u{2028}"]
struct S(u8);
