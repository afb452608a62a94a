/// {0}
struct S(Vec<Vec<Option<(u8, [u16; 4], fn(&str) -> Result<(), Box<dyn core::error::Error>>)>>>);
