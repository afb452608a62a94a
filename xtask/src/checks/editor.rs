//! The derive in rust-analyzer, as editors run it: through the toolchain's
//! proc-macro server, its errors where rustc puts them, and its
//! documentation and the crate's on hover.

use crate::check::{Check, Toolchain};
use crate::tools::{PROC_MACRO_SERVER, RUST_ANALYZER, RUST_SRC};

mod diagnostics;
mod hover;
mod server;

// Each runs on the newest stable too: the server and rust-analyzer are the
// toolchain's own, and a new release may speak another protocol.
pub const CHECKS: &[Check] = &[
    Check {
        name: "ra-server",
        group: "editor",
        about: "rust-analyzer's proc-macro server expands the derive: cases, spans, 100,000 nested groups, 8,000 expansions in one process with flat memory",
        needs: &[&PROC_MACRO_SERVER],
        toolchain: Toolchain::ActiveAndStable,
        run: server::run,
    },
    Check {
        name: "ra-diagnostics",
        group: "editor",
        about: "rust-analyzer shows the derive's errors at rustc's lines and columns, editions 2015 to 2024, with and without the prelude, no_std",
        needs: &[&RUST_ANALYZER, &RUST_SRC],
        toolchain: Toolchain::ActiveAndStable,
        run: diagnostics::run,
    },
    Check {
        name: "ra-hover",
        group: "editor",
        about: "rust-analyzer shows the derive's documentation on hover, in a use and in derive lists, and the crate's on its name",
        needs: &[&RUST_ANALYZER, &RUST_SRC],
        toolchain: Toolchain::ActiveAndStable,
        run: hover::run,
    },
];
