// The same misspelt placeholder in a doc comment, which the compiler can
// only mark whole: its suggestion replaces the whole comment, and the fixed
// crate no longer builds.

#[derive(lorewrit::Display)]
enum Error {
    // error: cannot find value `pth` in this scope
    /// cannot read `{pth}`
    Read { path: String },
}

fn main() {
    println!("{}", Error::Read { path: "a.txt".into() });
}
