// Edition 2015: the errors for the items in rejected.rs.
include!("../../../rejected.rs");
