// Edition 2024: the errors for the items in unresolved.rs.
include!("../../../unresolved.rs");
