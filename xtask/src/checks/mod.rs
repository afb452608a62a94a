//! The registry: every check, declared once in its group's module. This
//! is the only list; `cargo xtask list` and the README's table come from it.

use crate::check::Check;

mod build_path;
mod core;
mod difftest;
mod editor;
mod fuzz;
mod platforms;
mod repo;
mod rust;
pub(crate) mod stress;
mod user;
mod windows_rustc;

/// Every check, in the order a full run takes them.
pub fn all() -> Vec<&'static Check> {
    [
        rust::CHECKS,
        core::CHECKS,
        user::CHECKS,
        build_path::CHECKS,
        editor::CHECKS,
        platforms::CHECKS,
        difftest::CHECKS,
        stress::CHECKS,
        repo::CHECKS,
    ]
    .into_iter()
    .flatten()
    .collect()
}
