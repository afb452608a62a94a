//! The project's checks and the runner that runs them: `cargo xtask test`.
//! Each check is declared once, in its group's module under `checks`.

pub mod build_script;
pub mod cargo_json;
pub mod check;
pub mod checks;
pub mod core_sources;
pub mod ctx;
pub mod diff;
pub mod docs;
pub mod files;
pub mod lsp;
pub mod markdown;
pub mod outdiff;
pub mod platforms;
pub mod proc_macro_server;
pub mod process;
pub mod readme;
pub mod recorder;
pub mod runner;
pub mod toolchain;
pub mod tools;
pub mod weigh_core;
