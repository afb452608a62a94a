//! What a check is, and what it ends with.
//!
//! A check passes, fails, or finds something missing that it needs. Only the
//! runner decides what a miss means: a skip on a developer's machine, a
//! failure under `CI=true`.

use crate::ctx::Ctx;
use crate::tools::Tool;

/// One check of the registry: declared once, with all the runner needs.
pub struct Check {
    /// Unique, as given on the command line.
    pub name: &'static str,
    /// Selects several checks at once on the command line.
    pub group: &'static str,
    /// One line: what passing proves.
    pub about: &'static str,
    /// Probed before the check runs; a miss is a skip naming the tool.
    pub needs: &'static [&'static Tool],
    pub toolchain: Toolchain,
    pub run: fn(&Ctx) -> Outcome,
}

/// Which Rust toolchains a check runs on.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum Toolchain {
    /// Whatever toolchain runs the runner.
    Active,
    /// The pinned one only: the check compares the compiler's own wording.
    Pinned,
    /// The active one, and the newest stable where that is another release.
    ActiveAndStable,
}

pub type Outcome = Result<(), Problem>;

#[derive(Debug)]
pub enum Problem {
    Failed(String),
    /// Something the check needs is not on this machine; says what and how
    /// to get it.
    Missing(String),
}

impl Problem {
    /// What the problem says, whichever it is: for a check that gathers
    /// several into one failure.
    pub fn why(&self) -> &str {
        match self {
            Problem::Failed(why) | Problem::Missing(why) => why,
        }
    }
}

pub fn failed(message: impl Into<String>) -> Problem {
    Problem::Failed(message.into())
}

pub fn missing(message: impl Into<String>) -> Problem {
    Problem::Missing(message.into())
}

impl From<std::io::Error> for Problem {
    fn from(error: std::io::Error) -> Self {
        Problem::Failed(error.to_string())
    }
}

/// Fails the check unless `condition` holds.
pub fn ensure(condition: bool, message: impl FnOnce() -> String) -> Outcome {
    if condition {
        Ok(())
    } else {
        Err(failed(message()))
    }
}
