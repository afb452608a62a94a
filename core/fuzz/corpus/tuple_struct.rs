/// value {0} is out of range
pub struct Overflow<T>(T);
