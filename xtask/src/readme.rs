//! The README's table of checks, made from the registry: `cargo xtask
//! readme` writes it, and a test fails when the README's is another.

use crate::check::{Check, Toolchain};

pub const BEGIN: &str = "<!-- checks: written by `cargo xtask readme` from the registry -->";
pub const END: &str = "<!-- end of checks -->";

fn toolchain(check: &Check) -> &'static str {
    match check.toolchain {
        Toolchain::Active => "active",
        Toolchain::Pinned => "pinned",
        Toolchain::ActiveAndStable => "active, newest stable",
    }
}

/// The table, one row a check, in the registry's order.
pub fn table(checks: &[&Check]) -> String {
    let mut table = String::from(
        "| Check | Group | Toolchain | Needs, beyond Rust and a C++17 compiler | What passing shows |\n\
         |---|---|---|---|---|\n",
    );
    for check in checks {
        let needs: Vec<String> = check
            .needs
            .iter()
            .map(|tool| format!("{} (`{}`)", tool.name, tool.install))
            .collect();
        let needs = if needs.is_empty() {
            "nothing more".to_string()
        } else {
            needs.join(", ")
        };
        table.push_str(&format!(
            "| `{}` | {} | {} | {} | {} |\n",
            check.name,
            check.group,
            toolchain(check),
            needs,
            check.about
        ));
    }
    table
}

/// The README with its table section replaced by `table`, or `None` when
/// it has no such section.
pub fn with_table(readme: &str, table: &str) -> Option<String> {
    let start = readme.find(BEGIN)? + BEGIN.len();
    let end = start + readme[start..].find(END)?;
    Some(format!("{}\n{}{}", &readme[..start], table, &readme[end..]))
}
