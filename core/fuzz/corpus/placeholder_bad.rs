/// {x {y} }} {
struct S { x: u8, y: u8 }
