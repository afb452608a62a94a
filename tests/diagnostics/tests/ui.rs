//! Diagnostics of the derive, compared with the files next to each case.
//! Those files hold rustc's wording, so build.rs runs them only on the
//! toolchain that rust-toolchain.toml pins; elsewhere the test is ignored,
//! and says why.

/// The test; with a reason, ignored for it.
macro_rules! ui {
    ($($skip:literal)?) => {
        #[test]
        $(#[ignore = $skip])?
        fn ui() {
            let cases = trybuild::TestCases::new();
            cases.compile_fail("tests/ui/*.rs");
        }
    };
}

// `ui!();` on the pinned toolchain, `ui!("why not")` on any other.
include!(concat!(env!("OUT_DIR"), "/gate.rs"));
