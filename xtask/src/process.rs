//! Running the programs a check drives, with what a reader needs when one
//! fails: the command and the end of its output.

use std::process::{Command, ExitStatus, Output, Stdio};

use crate::check::{failed, missing, Outcome, Problem};
use crate::ctx::Ctx;

/// How many lines of a failed command's output a failure shows.
const TAIL: usize = 40;

fn describe(command: &Command) -> String {
    let mut line = command.get_program().to_string_lossy().into_owned();
    for arg in command.get_args() {
        line.push(' ');
        line.push_str(&arg.to_string_lossy());
    }
    line
}

/// `text` quoted under a check's line, each line after `    | `.
pub fn quoted(text: &str) -> String {
    text.trim_end()
        .lines()
        .map(|line| format!("    | {line}\n"))
        .collect()
}

fn tail(text: &[u8]) -> String {
    let text = String::from_utf8_lossy(text);
    let lines: Vec<&str> = text.lines().collect();
    let start = lines.len().saturating_sub(TAIL);
    quoted(&lines[start..].join("\n"))
}

/// The command's exit status, its output shown as it comes.
fn status(command: &mut Command) -> Result<ExitStatus, Problem> {
    command
        .stdin(Stdio::null())
        .status()
        .map_err(|error| failed(format!("cannot run {}: {error}", describe(command))))
}

/// Runs the command with its output shown as it comes; fails if it does.
pub fn run(command: &mut Command) -> Outcome {
    let status = status(command)?;
    if status.success() {
        Ok(())
    } else {
        Err(failed(format!(
            "{} exited with {status}",
            describe(command)
        )))
    }
}

/// The command's whole output, whether or not it succeeded.
pub fn capture(command: &mut Command) -> Result<Output, Problem> {
    command
        .stdin(Stdio::null())
        .output()
        .map_err(|error| failed(format!("cannot run {}: {error}", describe(command))))
}

/// The command's standard output, if it succeeds; else a failure with the
/// tail of what it printed.
pub fn output(command: &mut Command) -> Result<String, Problem> {
    let result = capture(command)?;
    if result.status.success() {
        return Ok(String::from_utf8_lossy(&result.stdout).into_owned());
    }
    Err(failed(format!(
        "{} exited with {}\n{}{}",
        describe(command),
        result.status,
        tail(&result.stdout),
        tail(&result.stderr)
    )))
}

/// Runs one of the repository's shell entries with its output shown. Exit
/// status 77 means that the script found a tool missing and has said which.
pub fn legacy_script(ctx: &Ctx, script: &str, args: &[&str]) -> Outcome {
    let mut command = ctx.command(ctx.path(script));
    command.args(args);
    let status = status(&mut command)?;
    match status.code() {
        Some(0) => Ok(()),
        Some(77) => Err(missing(format!(
            "{script} found a tool missing (see above)"
        ))),
        _ => Err(failed(format!(
            "{} exited with {status}",
            describe(&command)
        ))),
    }
}
