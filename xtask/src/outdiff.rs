//! `cargo xtask outdiff BASE [NEW] [--show N] [--max-files N] [--keep DIR]`:
//! the output differential. The core's expansion of a fixed set of items,
//! token by token with kinds, texts, spacing, delimiters and spans (location
//! and resolution), compared between the core of an earlier commit and the
//! working tree's, or a second commit's. For changes to the core that must
//! not change its output.
//!
//! BASE and NEW are commits (anything `git rev-parse` takes: HEAD~1, a hash,
//! a tag), or directories holding a core/ (a scratch copy). NEW defaults to
//! the working tree, uncommitted changes included. Only core/ of each is
//! taken; the dumper (tools/outdump.cpp with the test support's dump and
//! lexer) and the items always come from the working tree.
//!
//! Items: difftest's curated cases and every struct, enum and union item of
//! the crates in the local cargo registry, each as written and as macro
//! fragments (`lorewrit-difftest --dump-items`; --max-files bounds the files
//! read); the fuzz seed corpus and regressions, each also in 50 seeded
//! mutations; 4000 seeded random items (structs, enums and unions with
//! generics, fragments and the helper attributes); 2000 seeded random inputs
//! of the `tokens` fuzz target's decoder. Aborts and compile errors are
//! compared like any expansion.
//!
//! Exits 0 when every expansion is the same, 1 when any differs (the first N
//! differing items are printed, 5 by default, with their input records and
//! the lines around the first difference), 2 on a usage or build error, 77
//! when cargo, git or a C++ compiler is missing. --keep DIR keeps both dumps
//! there. Scratch files live in target/xtask/scratch/outdiff-active, removed
//! at the end.
//!
//! The dumper's sources, flags and items are public here: the platform
//! checks build the same dumper and dump the same items elsewhere.

use std::ffi::{OsStr, OsString};
use std::fs::File;
use std::io::{BufRead, BufReader};
use std::path::{Path, PathBuf};
use std::process::{Child, Command, ExitCode, Stdio};

use crate::cargo_json;
use crate::check::{failed, missing, Problem};
use crate::core_sources::CoreSources;
use crate::ctx::Ctx;
use crate::process::{output, run};
use crate::tools::answers;

const USAGE: &str = "usage: cargo xtask outdiff BASE [NEW] [--show N] [--max-files N] [--keep DIR]";

/// The dumper and what it links beside a core, from the repository's root.
pub const DUMPER_SOURCES: &[&str] = &[
    "tools/outdump.cpp",
    "core/tests/support/dump.cpp",
    "core/tests/support/lexer.cpp",
    "core/fuzz/check.cpp",
    "core/fuzz/decode.cpp",
];
/// The dumper's include directories beside the core's, from the root.
pub const DUMPER_INCLUDES: &[&str] = &["core/tests", "core/fuzz"];
/// Every dumper build's optimisation, the core's included: low enough to
/// build in seconds, high enough that the optimiser is in play.
pub const DUMPER_OPT: &str = "-O1";
/// Seeded random items (`--generate`) and decoded random inputs
/// (`--random`) in every dump.
pub const GENERATED_ITEMS: u32 = 4000;
pub const RANDOM_INPUTS: u32 = 2000;
/// The fuzz seeds, each dumped as written and mutated; from the root.
pub const SEED_DIRS: &[&str] = &["core/fuzz/corpus", "core/fuzz/regressions"];

/// Every file under SEED_DIRS, from the root, in byte order.
pub fn seeds(root: &Path) -> std::io::Result<Vec<String>> {
    fn walk(dir: &Path, into: &mut Vec<PathBuf>) -> std::io::Result<()> {
        for entry in std::fs::read_dir(dir)? {
            let entry = entry?;
            if entry.file_type()?.is_dir() {
                walk(&entry.path(), into)?;
            } else {
                into.push(entry.path());
            }
        }
        Ok(())
    }
    let mut files = Vec::new();
    for dir in SEED_DIRS {
        walk(&root.join(dir), &mut files)?;
    }
    let mut seeds: Vec<String> = files
        .iter()
        .map(|path| {
            path.strip_prefix(root)
                .unwrap_or(path)
                .display()
                .to_string()
        })
        .collect();
    seeds.sort();
    Ok(seeds)
}

/// The dumper's arguments for the items: an items file of difftest's if
/// given, the generated items and inputs, and the seeds.
pub fn dump_args(items: Option<&Path>, seeds: &[impl AsRef<OsStr>]) -> Vec<OsString> {
    let mut args: Vec<OsString> = Vec::new();
    if let Some(items) = items {
        args.push("--items".into());
        args.push(items.into());
    }
    args.push("--generate".into());
    args.push(GENERATED_ITEMS.to_string().into());
    args.push("--random".into());
    args.push(RANDOM_INPUTS.to_string().into());
    args.extend(seeds.iter().map(|seed| seed.as_ref().to_os_string()));
    args
}

struct Options {
    base: String,
    new: Option<String>,
    show: String,
    max_files: Option<String>,
    keep: Option<PathBuf>,
}

fn parse(args: &[String]) -> Option<Options> {
    let mut options = Options {
        base: String::new(),
        new: None,
        show: "5".into(),
        max_files: None,
        keep: None,
    };
    let mut args = args.iter();
    while let Some(arg) = args.next() {
        match arg.as_str() {
            "--show" => options.show = args.next()?.clone(),
            "--max-files" => options.max_files = Some(args.next()?.clone()),
            "--keep" => options.keep = Some(PathBuf::from(args.next()?)),
            flag if flag.starts_with('-') => return None,
            _ if options.base.is_empty() => options.base = arg.clone(),
            _ if options.new.is_none() => options.new = Some(arg.clone()),
            _ => return None,
        }
    }
    (!options.base.is_empty()).then_some(options)
}

pub fn main(root: &Path, args: &[String]) -> ExitCode {
    let Some(options) = parse(args) else {
        eprintln!("{USAGE}");
        return ExitCode::from(2);
    };
    let result = Ctx::new(root, false, None, "outdiff")
        .map_err(Problem::from)
        .and_then(|ctx| {
            let result = outdiff(root, &options, ctx.scratch());
            ctx.remove_scratch();
            result
        });
    match result {
        Ok(code) => ExitCode::from(code),
        Err(Problem::Missing(why)) => {
            eprintln!("outdiff: {why}");
            ExitCode::from(77)
        }
        Err(Problem::Failed(why)) => {
            eprintln!("outdiff: {why}");
            ExitCode::from(2)
        }
    }
}

/// The comparison's exit status: outdump's, 0 for the same output, 1 for
/// any difference.
fn outdiff(root: &Path, options: &Options, scratch: &Path) -> Result<u8, Problem> {
    let cxx = std::env::var("CXX").unwrap_or_else(|_| "c++".into());
    for tool in ["cargo", cxx.as_str(), "git"] {
        if !answers(tool, &["--version"]) {
            return Err(missing(format!("{tool} not found")));
        }
    }
    let base_core = core_of(root, scratch, "base", Some(&options.base))?;
    let new_core = core_of(root, scratch, "new", options.new.as_deref())?;
    let new_name = options.new.as_deref().unwrap_or("the working tree");
    println!("outdiff: {} against {new_name}", options.base);

    let base_sources = sources_of(&base_core)?;
    let new_sources = sources_of(&new_core)?;
    // The records must be laid out alike on both sides: the dumper is
    // compiled against the working tree's abi.h.
    let ours = layout(&cxx, scratch, &root.join("core"))?;
    if layout(&cxx, scratch, &base_core)? != ours || layout(&cxx, scratch, &new_core)? != ours {
        return Err(failed(
            "the ABI's records are laid out otherwise on one side",
        ));
    }

    println!("outdiff: building the dumper and both cores");
    let base_build = build_core(&cxx, &scratch.join("obj-base"), &base_core, &base_sources)?;
    let new_build = build_core(&cxx, &scratch.join("obj-new"), &new_core, &new_sources)?;
    let ours = CoreSources::read(root)?;
    let mut flags = vec![DUMPER_OPT.to_string()];
    flags.extend(ours.flags(&root.join("core")));
    flags.extend(
        DUMPER_INCLUDES
            .iter()
            .map(|dir| format!("-I{}", root.join(dir).display())),
    );
    let dumper_sources: Vec<(String, PathBuf)> = DUMPER_SOURCES
        .iter()
        .map(|source| (source.to_string(), root.join(source)))
        .collect();
    let dumper = Build::start(&cxx, &scratch.join("obj-dumper"), &flags, &dumper_sources)?;
    // Every compile ends before any failure is told.
    let (dumper, base_objects, new_objects) =
        (dumper.finish(), base_build.finish(), new_build.finish());
    let dumper = dumper.ok_or_else(|| failed("the dumper does not build"))?;
    let base_objects = base_objects
        .ok_or_else(|| failed(format!("the core of {} does not build", options.base)))?;
    let new_objects =
        new_objects.ok_or_else(|| failed(format!("the core of {new_name} does not build")))?;
    let mut programs = Vec::new();
    for (side, objects) in [("base", &base_objects), ("new", &new_objects)] {
        let program = scratch.join(format!("outdump-{side}"));
        run(Command::new(&cxx)
            .args(&dumper)
            .args(objects)
            .arg("-o")
            .arg(&program))?;
        programs.push(program);
    }

    println!("outdiff: the items of difftest's corpus");
    let items = scratch.join("items.txt");
    let mut dump_items = Command::new(difftest(root)?);
    dump_items.arg("--dump-items").arg(&items);
    if let Some(max_files) = &options.max_files {
        dump_items.args(["--max-files", max_files]);
    }
    run(&mut dump_items)?;

    let seeds: Vec<PathBuf> = seeds(root)?.iter().map(|seed| root.join(seed)).collect();
    println!("outdiff: expanding with both cores");
    let mut dumpers = Vec::new();
    for (side, (program, core)) in ["base", "new"]
        .into_iter()
        .zip(programs.iter().zip([&base_core, &new_core]))
    {
        let dump = scratch.join(format!("{side}.txt"));
        let child = Command::new(program)
            .args(flags_of(core)?)
            .args(dump_args(Some(&items), &seeds))
            .stdin(Stdio::null())
            .stdout(File::create(&dump)?)
            .spawn()
            .map_err(|error| failed(format!("cannot run {}: {error}", program.display())))?;
        dumpers.push((side, dump, child));
    }
    let mut ok = true;
    for (side, dump, mut child) in dumpers {
        if !child.wait()?.success() {
            // Output is flushed a MiB at a time: the item is at most that far on.
            eprintln!("outdiff: the {side} core's dumper failed; the last item it wrote out:");
            eprintln!("{}", last_item(&dump)?);
            ok = false;
        }
    }
    if !ok {
        return Err(failed("no comparison: a dumper failed"));
    }
    let (base_dump, new_dump) = (scratch.join("base.txt"), scratch.join("new.txt"));
    if let Some(keep) = &options.keep {
        std::fs::create_dir_all(keep)?;
        std::fs::copy(&base_dump, keep.join("base.txt"))?;
        std::fs::copy(&new_dump, keep.join("new.txt"))?;
    }
    let status = Command::new(&programs[1])
        .arg("--compare")
        .arg(&base_dump)
        .arg(&new_dump)
        .args(["--show", &options.show])
        .stdin(Stdio::null())
        .status()?;
    // A signal has no code; outdump's own failures are 2.
    Ok(status.code().map_or(2, |code| code.clamp(0, 255) as u8))
}

/// The core/ that `rev` names: the working tree's when none, a directory's
/// own core/, or a commit's, unpacked into the scratch directory as `side`.
fn core_of(root: &Path, scratch: &Path, side: &str, rev: Option<&str>) -> Result<PathBuf, Problem> {
    let Some(rev) = rev else {
        return Ok(root.join("core"));
    };
    let dir = Path::new(rev).join("core");
    if dir.join("src").is_dir() {
        return Ok(dir.canonicalize()?);
    }
    let commit = Command::new("git")
        .arg("-C")
        .arg(root)
        .args([
            "rev-parse",
            "--verify",
            "--quiet",
            &format!("{rev}^{{commit}}"),
        ])
        .stderr(Stdio::null())
        .output()?;
    if !commit.status.success() {
        return Err(failed(format!("{rev} is not a commit")));
    }
    let commit = String::from_utf8_lossy(&commit.stdout).trim().to_string();
    let into = scratch.join(side);
    std::fs::create_dir_all(&into)?;
    let tar = into.join("core.tar");
    run(Command::new("git")
        .arg("-C")
        .arg(root)
        .args(["archive", "--format=tar", "-o"])
        .arg(&tar)
        .args([commit.as_str(), "core"]))?;
    run(Command::new("tar")
        .arg("-x")
        .arg("-f")
        .arg(&tar)
        .arg("-C")
        .arg(&into))?;
    Ok(into.join("core"))
}

/// A core's sources.txt, read: older trees kept it among the sources.
fn sources_of(core: &Path) -> Result<CoreSources, Problem> {
    let path = [
        core.join("compile/sources.txt"),
        core.join("src/sources.txt"),
    ]
    .into_iter()
    .find(|path| path.is_file())
    .ok_or_else(|| {
        failed(format!(
            "{} has no sources.txt: too old for this tool",
            core.display()
        ))
    })?;
    CoreSources::read_file(&path)
}

/// The sizes and offsets of the ABI's records as the core's abi.h lays
/// them out, as one line.
fn layout(cxx: &str, scratch: &Path, core: &Path) -> Result<String, Problem> {
    const PROBE: &str = r#"#include <stddef.h>
#include <stdio.h>
#include "lorewrit/abi.h"
int main(void) { printf("%zu %zu %zu %zu %zu %zu %zu %zu\n", sizeof(lw_token),
  sizeof(lw_op), sizeof(lw_output), offsetof(lw_op, span), offsetof(lw_op, arg),
  offsetof(lw_op, text_offset), offsetof(lw_output, text), offsetof(lw_token, count)); }
"#;
    let source = scratch.join("layout.cpp");
    let program = scratch.join("layout");
    std::fs::write(&source, PROBE)?;
    run(Command::new(cxx)
        .arg(format!("-I{}", core.join("include").display()))
        .arg(&source)
        .arg("-o")
        .arg(&program))
    .map_err(|_| {
        failed(format!(
            "the ABI's layout probe does not build against {}",
            core.display()
        ))
    })?;
    output(&mut Command::new(&program))
}

/// How to read a core's output: punctuation's `arg` became its resolution
/// with the text runs, which later went again.
fn flags_of(core: &Path) -> Result<Vec<&'static str>, Problem> {
    let abi = std::fs::read_to_string(core.join("include/lorewrit/abi.h"))?;
    Ok(if abi.contains("LW_OP_TEXT") {
        vec!["--text-runs"]
    } else if !abi.contains("IDENT, PUNCT: the span whose resolution") {
        vec!["--punct-arg-unused"]
    } else {
        vec![]
    })
}

/// Compiles a core's objects as its own sources.txt describes them.
fn build_core(cxx: &str, out: &Path, core: &Path, sources: &CoreSources) -> Result<Build, Problem> {
    let mut flags = vec![format!("-std={}", sources.standard), DUMPER_OPT.to_string()];
    flags.extend(
        sources
            .includes
            .iter()
            .map(|dir| format!("-I{}", core.join(dir).display())),
    );
    let files: Vec<(String, PathBuf)> = sources
        .sources
        .iter()
        .map(|source| (source.clone(), core.join(source)))
        .collect();
    Build::start(cxx, out, &flags, &files)
}

/// Objects compiling side by side.
struct Build {
    children: Vec<Child>,
    objects: Vec<PathBuf>,
}

impl Build {
    /// Starts a compile of each `(name, path)` into `out`, the object named
    /// after the name.
    fn start(
        cxx: &str,
        out: &Path,
        flags: &[String],
        sources: &[(String, PathBuf)],
    ) -> Result<Self, Problem> {
        std::fs::create_dir_all(out)?;
        let mut build = Build {
            children: Vec::new(),
            objects: Vec::new(),
        };
        for (name, source) in sources {
            let object = out.join(format!("{}.o", name.replace('/', "_")));
            let child = Command::new(cxx)
                .args(flags)
                .arg("-c")
                .arg(source)
                .arg("-o")
                .arg(&object)
                .stdin(Stdio::null())
                .spawn()
                .map_err(|error| failed(format!("cannot run {cxx}: {error}")))?;
            build.children.push(child);
            build.objects.push(object);
        }
        Ok(build)
    }

    /// The objects, once every compile has ended; none if one failed.
    fn finish(self) -> Option<Vec<PathBuf>> {
        let mut ok = true;
        for mut child in self.children {
            ok &= child.wait().is_ok_and(|status| status.success());
        }
        ok.then_some(self.objects)
    }
}

/// difftest's program, built by cargo in its own workspace; cargo's
/// messages say where it went.
pub fn difftest(root: &Path) -> Result<PathBuf, Problem> {
    let stdout = output(
        Command::new("cargo")
            .current_dir(root.join("difftest"))
            .args([
                "build",
                "--locked",
                "--quiet",
                "--message-format=json-render-diagnostics",
            ])
            .stderr(Stdio::inherit()),
    )?;
    cargo_json::executable_of(&cargo_json::messages(&stdout), "lorewrit-difftest")
}

/// The header of the last item in a dump, up to 300 bytes of it.
fn last_item(dump: &Path) -> Result<String, Problem> {
    let mut last = Vec::new();
    let mut reader = BufReader::new(File::open(dump)?);
    let mut line = Vec::new();
    while reader.read_until(b'\n', &mut line)? > 0 {
        if line.starts_with(b"== ") {
            last.clear();
            last.extend(line.iter().take(300).filter(|&&byte| byte != b'\n'));
        }
        line.clear();
    }
    Ok(String::from_utf8_lossy(&last).into_owned())
}

#[cfg(test)]
mod tests {
    use super::parse;

    #[test]
    fn options_as_the_usage_gives_them() {
        let options = parse(&[
            "HEAD~1".into(),
            "--show".into(),
            "9".into(),
            "HEAD".into(),
            "--keep".into(),
            "k".into(),
        ])
        .expect("valid");
        assert_eq!(
            (
                options.base.as_str(),
                options.new.as_deref(),
                options.show.as_str()
            ),
            ("HEAD~1", Some("HEAD"), "9")
        );
        assert_eq!(options.keep.as_deref(), Some(std::path::Path::new("k")));
        for wrong in [
            &[][..],
            &["--frob", "HEAD"],
            &["a", "b", "c"],
            &["HEAD", "--show"],
        ] {
            let args: Vec<String> = wrong.iter().map(|arg| arg.to_string()).collect();
            assert!(parse(&args).is_none(), "{wrong:?}");
        }
    }
}
