/// d
fn f() {}
