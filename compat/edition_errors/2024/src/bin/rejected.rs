// Edition 2024: the errors for the items in rejected.rs.
include!("../../../rejected.rs");
