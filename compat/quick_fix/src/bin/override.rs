// A misspelt placeholder in an override. The quick-fix check applies the
// compiler's suggestion for it, as an editor's quick fix does; the fixed
// crate must build and print the field. The `// error:` line is read as in
// compat/edition_errors.

#[derive(lorewrit::Display)]
enum Error {
    // error: cannot find value `pth` in this scope
    #[lorewrit("cannot read `{pth}`")]
    Read { path: String },
}

fn main() {
    println!("{}", Error::Read { path: "a.txt".into() });
}
