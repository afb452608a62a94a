#[derive(Debug)]
enum Error<'a, T> {
    /// not found: {path}
    NotFound { path: &'a str },
    /// code {0} ({1})
    Code(i32, T),
    /// end of file
    Eof,
}
