/// A unit
struct Unit;
