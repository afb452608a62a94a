struct Silent { a: u8 }
