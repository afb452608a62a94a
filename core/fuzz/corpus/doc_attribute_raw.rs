#[doc = r#"raw "doc" {x}"#]
struct S { x: u8 }
