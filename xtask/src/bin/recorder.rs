//! A stand-in for a C++ compiler, an MSVC-like compiler or a compiler
//! wrapper, for the checks of the build path. It appends its name and its
//! arguments, as one JSON array on one line, to the file that
//! `RECORDER_LOG` names, and then acts by the name it was run as:
//!
//! - `c++`, a compiler: writes an empty file for each `-o FILE`;
//! - `cl`, an MSVC-like compiler: writes nothing;
//! - any other name, a wrapper: runs its arguments as a command.
//!
//! The checks link it under each name they need. It is std-only, so that
//! it builds in a moment wherever the checks run.

use std::ffi::OsString;
use std::fs::OpenOptions;
use std::io::Write;
use std::process::ExitCode;

fn json_string(text: &str) -> String {
    let mut out = String::with_capacity(text.len() + 2);
    out.push('"');
    for c in text.chars() {
        match c {
            '"' => out.push_str("\\\""),
            '\\' => out.push_str("\\\\"),
            '\n' => out.push_str("\\n"),
            c if u32::from(c) < 0x20 => out.push_str(&format!("\\u{:04x}", u32::from(c))),
            c => out.push(c),
        }
    }
    out.push('"');
    out
}

/// The name a program was run as: its path's last part, as `${0##*/}`.
fn name_of(arg0: &OsString) -> String {
    let text = arg0.to_string_lossy();
    text.rsplit(['/', '\\']).next().unwrap_or(&text).to_string()
}

fn main() -> ExitCode {
    let mut argv = std::env::args_os();
    let name = argv.next().map(|arg0| name_of(&arg0)).unwrap_or_default();
    let args: Vec<OsString> = argv.collect();
    let Some(log) = std::env::var_os("RECORDER_LOG") else {
        eprintln!("recorder ({name}): RECORDER_LOG names no file to record the call in");
        return ExitCode::from(2);
    };
    let mut line = format!("[{}", json_string(&name));
    for arg in &args {
        line.push(',');
        line.push_str(&json_string(&arg.to_string_lossy()));
    }
    line.push_str("]\n");
    // One write of the whole line: the compilers run side by side, and an
    // appending write this short is not interleaved with another.
    let written = OpenOptions::new()
        .create(true)
        .append(true)
        .open(&log)
        .and_then(|mut file| file.write_all(line.as_bytes()));
    if let Err(error) = written {
        eprintln!(
            "recorder ({name}): cannot append to {}: {error}",
            log.to_string_lossy()
        );
        return ExitCode::from(2);
    }
    match name.as_str() {
        "cl" => ExitCode::SUCCESS,
        "c++" => {
            for pair in args.windows(2) {
                if pair[0] == "-o" {
                    if let Err(error) = std::fs::write(&pair[1], "") {
                        eprintln!(
                            "recorder (c++): cannot write {}: {error}",
                            pair[1].to_string_lossy()
                        );
                        return ExitCode::FAILURE;
                    }
                }
            }
            ExitCode::SUCCESS
        }
        _ => wrap(&name, &args),
    }
}

/// Runs the command in `args`, as a compiler wrapper does.
fn wrap(name: &str, args: &[OsString]) -> ExitCode {
    let Some((program, rest)) = args.split_first() else {
        eprintln!("recorder ({name}): a wrapper needs a command to run");
        return ExitCode::from(2);
    };
    let mut command = std::process::Command::new(program);
    command.args(rest);
    #[cfg(unix)]
    {
        use std::os::unix::process::CommandExt;
        let error = command.exec();
        eprintln!(
            "recorder ({name}): cannot run {}: {error}",
            program.to_string_lossy()
        );
        ExitCode::from(127)
    }
    #[cfg(not(unix))]
    match command.status() {
        Ok(status) => ExitCode::from(status.code().map_or(1, |code| code as u8)),
        Err(error) => {
            eprintln!(
                "recorder ({name}): cannot run {}: {error}",
                program.to_string_lossy()
            );
            ExitCode::from(127)
        }
    }
}
