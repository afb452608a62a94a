use std::fmt::Display;
use std::marker::PhantomData;

// The bound is added for every unbounded parameter, used in the text or not.
/// marker
#[derive(lorewrit::Display)]
struct Marker<T>(PhantomData<T>);

fn show<T: Display>(_: T) {}

fn main() {
    show(Marker::<u8>(PhantomData));
    show(Marker::<Vec<u8>>(PhantomData));
}
