// Every variant is read before any missing doc comment is reported, so the
// abort on the later variant is all that shows.
#[derive(lorewrit::Display)]
enum LaterOverrideAborts {
    Undocumented,
    #[lorewrit(1)]
    Broken,
}

#[derive(lorewrit::Display)]
enum LaterDocAborts {
    Undocumented,
    /// one
    /// two
    Broken,
}

fn main() {}
