//! The fake compiler and wrapper of the build path's checks (the
//! `recorder` program, src/bin/recorder.rs), linked under the names a
//! check needs, and the calls it recorded.

use std::fmt;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::OnceLock;

use crate::cargo_json;
use crate::check::{failed, Problem};
use crate::ctx::Ctx;
use crate::process::output;

/// The variable that names the file the recorder appends its calls to.
pub const LOG: &str = "RECORDER_LOG";

/// One run of the recorder: the name it ran as, and its arguments.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Call {
    pub name: String,
    pub args: Vec<String>,
}

impl Call {
    /// Whether `arg` is one of the arguments.
    pub fn has(&self, arg: &str) -> bool {
        self.args.iter().any(|a| a == arg)
    }

    /// The argument after each `flag`, as in `-l NAME`.
    pub fn values_of<'a>(&'a self, flag: &'a str) -> impl Iterator<Item = &'a str> + 'a {
        self.args
            .windows(2)
            .filter(move |pair| pair[0] == flag)
            .map(|pair| pair[1].as_str())
    }
}

/// `name [arg] [arg]`, as a failure shows a call.
impl fmt::Display for Call {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str(&self.name)?;
        for arg in &self.args {
            write!(f, " [{arg}]")?;
        }
        Ok(())
    }
}

/// A directory of links to the recorder, one for each name, and the log
/// its calls go to.
pub struct Recorder {
    dir: PathBuf,
    log: PathBuf,
}

impl Recorder {
    /// Links `program` as each of `names` (paths relative to `dir`, which
    /// may hold a directory) in `dir`, and logs to `dir/calls`.
    pub fn new(program: &Path, dir: &Path, names: &[&str]) -> Result<Self, Problem> {
        for name in names {
            let link = dir.join(name);
            let made = std::fs::create_dir_all(link.parent().unwrap_or(dir)).and_then(|()| {
                if link.symlink_metadata().is_ok() {
                    std::fs::remove_file(&link)?;
                }
                link_to(program, &link)
            });
            made.map_err(|error| {
                failed(format!(
                    "cannot link the recorder as {}: {error}",
                    link.display()
                ))
            })?;
        }
        Ok(Recorder {
            dir: dir.to_path_buf(),
            log: dir.join("calls"),
        })
    }

    /// The directory to put first on PATH.
    pub fn dir(&self) -> &Path {
        &self.dir
    }

    /// The recorder linked as `name`.
    pub fn path(&self, name: &str) -> PathBuf {
        self.dir.join(name)
    }

    /// Tells the recorder, wherever `command` runs it, where to log.
    pub fn apply<'a>(&self, command: &'a mut Command) -> &'a mut Command {
        command.env(LOG, &self.log)
    }

    /// Forgets the calls so far.
    pub fn clear(&self) -> Result<(), Problem> {
        std::fs::write(&self.log, "")
            .map_err(|error| failed(format!("cannot clear {}: {error}", self.log.display())))
    }

    /// The calls so far, in the order they were made; none if there was
    /// none.
    pub fn calls(&self) -> Result<Vec<Call>, Problem> {
        read_calls(&self.log)
    }
}

#[cfg(unix)]
fn link_to(program: &Path, link: &Path) -> std::io::Result<()> {
    std::os::unix::fs::symlink(program, link)
}

#[cfg(not(unix))]
fn link_to(program: &Path, link: &Path) -> std::io::Result<()> {
    std::fs::copy(program, link).map(|_| ())
}

/// The calls in a recorder's log.
pub fn read_calls(log: &Path) -> Result<Vec<Call>, Problem> {
    let text = match std::fs::read_to_string(log) {
        Ok(text) => text,
        Err(error) if error.kind() == std::io::ErrorKind::NotFound => return Ok(Vec::new()),
        Err(error) => return Err(failed(format!("cannot read {}: {error}", log.display()))),
    };
    text.lines()
        .map(|line| {
            let words: Vec<String> = serde_json::from_str(line).map_err(|error| {
                failed(format!(
                    "{}: not a recorded call: {line}: {error}",
                    log.display()
                ))
            })?;
            let mut words = words.into_iter();
            let name = words
                .next()
                .ok_or_else(|| failed(format!("{}: an empty call", log.display())))?;
            Ok(Call {
                name,
                args: words.collect(),
            })
        })
        .collect()
}

/// The calls, one a line, for a failure to show.
pub fn show(calls: &[Call]) -> String {
    calls.iter().map(|call| format!("    | {call}\n")).collect()
}

/// The recorder program, built by cargo if it is not up to date; cargo's
/// messages say where it went.
pub fn program(ctx: &Ctx) -> Result<PathBuf, Problem> {
    static PROGRAM: OnceLock<PathBuf> = OnceLock::new();
    if let Some(path) = PROGRAM.get() {
        return Ok(path.clone());
    }
    let stdout = output(ctx.cargo().args([
        "build",
        "--quiet",
        "--locked",
        "--package",
        "xtask",
        "--bin",
        "recorder",
        "--message-format=json",
    ]))?;
    let path = cargo_json::executable_of(&cargo_json::messages(&stdout), "recorder")?;
    Ok(PROGRAM.get_or_init(|| path).clone())
}
