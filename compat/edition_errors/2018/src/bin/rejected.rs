// Edition 2018: the errors for the items in rejected.rs.
include!("../../../rejected.rs");
