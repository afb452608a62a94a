//! The project's checks and the runner that runs them: `cargo xtask test`.
//! Each check is declared once, in its group's module under `checks`.

pub mod cargo_json;
pub mod check;
pub mod checks;
pub mod core_sources;
pub mod ctx;
pub mod platforms;
pub mod process;
pub mod readme;
pub mod runner;
pub mod toolchain;
pub mod tools;
