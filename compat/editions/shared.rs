// Items and tests that every edition crate includes. Paths are written so
// that they resolve the same way in every edition: derives by their full
// path, `std` items through the crate root.

/// value {0} is out of range
#[derive(lorewrit::Display)]
pub struct Overflow<T>(pub T);

/// {label}: {value:>5}
#[derive(lorewrit::Display)]
pub struct Labeled<'a, T> {
    pub label: &'a str,
    pub value: T,
}

/// id {0}
#[derive(lorewrit::Display)]
pub struct Id<T: ?Sized>(pub u64, pub ::std::marker::PhantomData<T>);

/** block
 * {0}
 */
#[derive(lorewrit::Display)]
pub struct Block(pub u8);

#[derive(lorewrit::Display, Debug)]
pub enum Lookup<'a, K> {
    /// no entry named `{name}`
    NotFound { name: &'a str },
    /// key {0} is taken by {1:?}
    Taken(K, &'a str),
    #[lorewrit("closed")]
    Closed,
}

/// cannot connect
#[derive(lorewrit::Display)]
#[prefix_enum_doc_attributes]
pub enum Connect {
    /// host {0} refused
    Refused(&'static str),
}

/// Never displayed.
#[derive(lorewrit::Display)]
pub enum Never {}

#[cfg(test)]
mod shared_tests {
    use super::*;

    #[test]
    fn structs() {
        assert_eq!(Overflow(300).to_string(), "value 300 is out of range");
        assert_eq!(Labeled { label: "speed", value: 7 }.to_string(), "speed:     7");
        assert_eq!(Id::<str>(9, ::std::marker::PhantomData).to_string(), "id 9");
        assert_eq!(Block(4).to_string(), "block\n4");
    }

    #[test]
    fn enums() {
        assert_eq!(Lookup::NotFound::<u8> { name: "ana" }.to_string(), "no entry named `ana`");
        assert_eq!(Lookup::Taken(3, "bo").to_string(), "key 3 is taken by \"bo\"");
        assert_eq!(Lookup::<u8>::Closed.to_string(), "closed");
        assert_eq!(Connect::Refused("example.org").to_string(), "cannot connect: host example.org refused");
        assert_eq!(::std::mem::size_of::<Never>(), 0);
    }
}
