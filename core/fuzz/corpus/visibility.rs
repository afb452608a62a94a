/// {0}
pub(in crate::a) struct S(pub(crate) u8, pub(self) u8, pub (u8, u16), pub(super) u8);
