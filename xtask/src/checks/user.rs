//! The crate as its users meet it: lints, `no_std`, editions, the errors at
//! their items, the examples, the docs and the package.

use crate::check::{Check, Toolchain};
use crate::ctx::Ctx;
use crate::process::legacy_script;
use crate::tools::PYTHON3;

fn compat(ctx: &Ctx, name: &str) -> crate::check::Outcome {
    legacy_script(ctx, "compat/run.sh", &[name])
}

const fn user(
    name: &'static str,
    about: &'static str,
    run: fn(&Ctx) -> crate::check::Outcome,
) -> Check {
    Check {
        name,
        group: "compat",
        about,
        needs: &[&PYTHON3],
        toolchain: Toolchain::Active,
        run,
    }
}

/// A check whose expected text is the compiler's own wording.
const fn pinned(check: Check) -> Check {
    Check {
        toolchain: Toolchain::Pinned,
        ..check
    }
}

pub const CHECKS: &[Check] = &[
    user("lints", "strict rustc lints and clippy's pedantic group find nothing, in generated code least of all", |ctx| compat(ctx, "lints")),
    user("no-std", "a #![no_std] crate of derived items builds and passes its tests", |ctx| compat(ctx, "no_std")),
    user("editions", "crates of editions 2015, 2018, 2021 and 2024 build and pass their tests", |ctx| compat(ctx, "editions")),
    pinned(user("edition-errors", "the derive's errors at the items they are about, in editions 2015, 2018 and 2024", |ctx| compat(ctx, "edition-errors"))),
    pinned(user("quick-fix", "the compiler's fix for a misspelt placeholder, applied: repairs an override, replaces a doc comment", |ctx| compat(ctx, "quick-fix"))),
    user("no-prelude", "crates without the implicit prelude, editions 2015, 2021 and 2024", |ctx| compat(ctx, "no-prelude")),
    user("strict-lints", "every allow-by-default lint denied over derived items", |ctx| compat(ctx, "strict-lints")),
    user("examples", "the examples print what compat/expected/ holds", |ctx| compat(ctx, "examples")),
    user("readme", "the README's quick start prints what the README shows", |ctx| compat(ctx, "readme")),
    user("docs", "the documentation builds without warnings", |ctx| compat(ctx, "docs")),
    user("package", "cargo package holds the core and no test tooling; a user crate builds against it", |ctx| compat(ctx, "package")),
    pinned(user("thiserror", "the derive's examples with thiserror build and print, or fail, as the docs show", |ctx| compat(ctx, "thiserror"))),
    user("doc-expansion", "the code the derive's documentation shows is what it generates", |ctx| compat(ctx, "doc-expansion")),
    user("bench-floor", "the bench's output floor is the code the derive generates", |ctx| compat(ctx, "bench-floor")),
];
