#[lorewrit(r#"raw "{0}" text"#)]
struct S(u8);
