// Edition 2018: the errors for the items in unresolved.rs.
include!("../../../unresolved.rs");
