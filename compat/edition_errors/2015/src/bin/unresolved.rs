// Edition 2015: the errors for the items in unresolved.rs.
include!("../../../unresolved.rs");
