/// Point at {x}, {y}
#[derive(Debug)]
pub(crate) struct Point {
    pub x: i32,
    pub(crate) y: i32,
}
