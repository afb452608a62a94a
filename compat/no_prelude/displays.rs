// What each item in items.rs displays, checked for the items of the crate
// without the prelude and for those of this test's module without it.

fn is_display<T: ::std::fmt::Display + ?Sized>() {}

macro_rules! check_displays {
    ($items:ident) => {
        assert_eq!($items::Unit.to_string(), "unit");
        assert_eq!($items::Tuple(1, "two").to_string(), "tuple 1 and \"two\"");
        assert_eq!($items::Named { left: 3, right: 4 }.to_string(), "named 3 and   4");
        assert_eq!($items::Fixed::<char, 8> { inner: 'x' }.to_string(), "x of 8");

        let shapes: [$items::Shapes<'_, Option<u8>>; 5] = [
            $items::Shapes::Unit,
            $items::Shapes::Tuple(Some(5), "six"),
            $items::Shapes::Named { name: "seven", unused: 0 },
            $items::Shapes::EmptyTuple(),
            $items::Shapes::EmptyNamed {},
        ];
        let shown: Vec<String> = shapes.iter().map(ToString::to_string).collect();
        assert_eq!(shown, ["unit", "tuple Some(5) six", "named seven", "empty tuple", "empty named"]);

        assert_eq!($items::Connect::Refused("example.org").to_string(), "cannot connect: host example.org refused");
        assert_eq!($items::Connect::TimedOut { seconds: 9 }.to_string(), "cannot connect: timed out after 9s");
        assert_eq!($items::Connect::NoRoute.to_string(), "cannot connect: no route");

        is_display::<$items::Never>();
    };
}

#[test]
fn crate_without_prelude() {
    check_displays!(no_prelude);
}

#[test]
fn module_without_prelude() {
    check_displays!(module);
}
