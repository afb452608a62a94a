/// first line
/// second line
struct S;
