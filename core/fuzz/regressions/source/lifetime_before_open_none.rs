#[lorewrit(\'«"from a macro {0}"»)]
struct S(«u8»);
