// The ra-hover check asks rust-analyzer for the hover on each `Display`
// that names the derive (in the `use`, in a derive list and as a path) and
// on each `lorewrit`, which names the crate.
use lorewrit::Display;

/// nothing was found
#[derive(Debug, Display)]
struct NotFound;

/// timed out after {0} ms
#[derive(lorewrit::Display)]
struct TimedOut(u64);

fn main() {
    println!("{NotFound:?}: {NotFound}; {}", TimedOut(250));
}
