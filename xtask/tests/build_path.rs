//! settings.awk and build.sh, run as build.rs runs them on Unix, with the
//! recorder standing in for the compiler: which programs compile the core,
//! what each target OS links, how the sources are dealt into unity units,
//! and the message when there is no compiler. Each test is a table of
//! cases.

use std::collections::BTreeMap;
use std::path::{Path, PathBuf};

use xtask::build_script::{no_compiler_message, printed, settings_awk, TARGET};
use xtask::core_sources::CoreSources;
use xtask::recorder::{show, Recorder};

fn root() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR"))
        .parent()
        .expect("xtask sits in the repository")
        .to_path_buf()
}

/// A new, empty directory for one test's files.
fn fresh(name: &str) -> PathBuf {
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR"))
        .join("build_path")
        .join(name);
    if dir.exists() {
        std::fs::remove_dir_all(&dir).expect("an earlier run's directory can be removed");
    }
    std::fs::create_dir_all(&dir).expect("a scratch directory can be made");
    dir
}

fn recorder(dir: &Path, names: &[&str]) -> Recorder {
    Recorder::new(Path::new(env!("CARGO_BIN_EXE_recorder")), dir, names)
        .expect("the recorder can be linked")
}

/// What one run of settings.awk gave.
struct Ran {
    ok: bool,
    code: Option<i32>,
    stdout: String,
    stderr: String,
}

impl Ran {
    /// The output, if the run failed.
    fn show_failed(&self) -> String {
        if self.ok {
            String::new()
        } else {
            self.show()
        }
    }

    fn show(&self) -> String {
        let text = format!("{}{}", self.stdout, self.stderr);
        text.lines().map(|line| format!("    | {line}\n")).collect()
    }
}

fn run(package: &Path, out: &Path, recorder: &Recorder, vars: &[(&str, &str)]) -> Ran {
    std::fs::create_dir_all(out).expect("OUT_DIR can be made");
    let mut command = settings_awk(package, out, recorder.dir(), vars);
    recorder.apply(&mut command);
    let output = command.output().expect("awk runs");
    Ran {
        ok: output.status.success(),
        code: output.status.code(),
        stdout: String::from_utf8_lossy(&output.stdout).into_owned(),
        stderr: String::from_utf8_lossy(&output.stderr).into_owned(),
    }
}

/// `{bin}` in a case's text is the recorder's directory.
fn expand(text: &str, bin: &Path) -> String {
    text.replace("{bin}", &bin.display().to_string())
}

/// Variables a case sets, as (name, value).
type Vars = &'static [(&'static str, &'static str)];

const SCCACHE: (&str, &str) = ("RUSTC_WRAPPER", "{bin}/sccache");

/// The programs that compile the core's one unit, each with its first
/// argument, for the variables given: RUSTC_WRAPPER's sccache and its kind
/// wrap the compiler as with the cc crate, other rustc wrappers do not,
/// and CXX is taken apart as the cc crate does.
const CHAINS: &[(&str, Vars)] = &[
    ("sccache [c++] | c++ [-std=c++17]", &[SCCACHE]),
    (
        "SCCACHE.exe [c++] | c++ [-std=c++17]",
        &[("RUSTC_WRAPPER", "{bin}/SCCACHE.exe")],
    ),
    (
        "cachepot [c++] | c++ [-std=c++17]",
        &[("RUSTC_WRAPPER", "{bin}/cachepot")],
    ),
    (
        "buildcache [c++] | c++ [-std=c++17]",
        &[("RUSTC_WRAPPER", "{bin}/buildcache")],
    ),
    (
        "kache [c++] | c++ [-std=c++17]",
        &[("RUSTC_WRAPPER", "{bin}/kache")],
    ),
    ("c++ [-std=c++17]", &[("RUSTC_WRAPPER", "{bin}/ccache")]),
    (
        "c++ [-std=c++17]",
        &[("RUSTC_WRAPPER", "{bin}/rustc-wrapper")],
    ),
    ("c++ [-std=c++17]", &[]),
    (
        "ccache [c++] | c++ [-std=c++17]",
        &[SCCACHE, ("CXX", "ccache c++")],
    ),
    (
        "ccache [c++] | c++ [-std=c++17]",
        &[SCCACHE, ("CXX_x86_64-unknown-linux-gnu", " ccache  c++ ")],
    ),
    (
        "sccache [c++] | c++ [-DLOREWRIT_FROM_CXX]",
        &[SCCACHE, ("CXX", "c++ -DLOREWRIT_FROM_CXX")],
    ),
    (
        "mywrap [c++] | c++ [-std=c++17]",
        &[
            SCCACHE,
            ("CXX", "mywrap c++"),
            ("CC_KNOWN_WRAPPER_CUSTOM", "mywrap"),
        ],
    ),
    (
        "sccache [mywrap] | mywrap [c++] | c++ [-std=c++17]",
        &[SCCACHE, ("CXX", "mywrap c++")],
    ),
    (
        "sccache [{bin}/with space/c++] | c++ [-std=c++17]",
        &[SCCACHE, ("CXX", "{bin}/with space/c++")],
    ),
];

#[test]
fn wrapper_chain() {
    let dir = fresh("chain");
    let names = [
        "c++",
        "with space/c++",
        "sccache",
        "SCCACHE.exe",
        "cachepot",
        "buildcache",
        "kache",
        "ccache",
    ];
    let bin = recorder(
        &dir.join("bin"),
        &[&names[..], &["rustc-wrapper", "mywrap"]].concat(),
    );
    let mut wrong = String::new();
    for (row, (expected, vars)) in CHAINS.iter().enumerate() {
        let vars: Vec<(String, String)> = vars
            .iter()
            .map(|(k, v)| (k.to_string(), expand(v, bin.dir())))
            .collect();
        let vars: Vec<(&str, &str)> = vars.iter().map(|(k, v)| (k.as_str(), v.as_str())).collect();
        bin.clear().expect("the log can be cleared");
        let ran = run(&root(), &dir.join(format!("out-{row}")), &bin, &vars);
        let calls = bin.calls().expect("the calls can be read");
        let chain: Vec<String> = calls
            .iter()
            .map(|call| format!("{} [{}]", call.name, call.args.first().map_or("", |a| a)))
            .collect();
        let (expected, chain) = (expand(expected, bin.dir()), chain.join(" | "));
        if !ran.ok || chain != expected {
            wrong += &format!(
                "with {vars:?}:\n  expected: {expected}\n  got:      {chain}\n{}",
                ran.show_failed()
            );
        }
    }
    assert!(
        wrong.is_empty(),
        "the core's compile took another chain of programs:\n{wrong}"
    );
}

const UNIT: &str = "static:+verbatim=lorewrit_core_0.cpp.o";
const ARCHIVE: &str = "static=lorewrit_core";

/// The libraries build.sh asks cargo to link with one job: the unit as it
/// is where the target's linker takes an object by name (GNU ld and its
/// kind), elsewhere the archive of the units; and the C++ library, LLVM's
/// where that is the system's, unless CXXSTDLIB in any of its forms names
/// one.
const LINKS: &[(&[&str], Vars)] = &[
    (&[UNIT, "stdc++"], &[("CARGO_CFG_TARGET_OS", "linux")]),
    (&[UNIT, "stdc++"], &[("CARGO_CFG_TARGET_OS", "netbsd")]),
    (&[UNIT, "c++"], &[("CARGO_CFG_TARGET_OS", "freebsd")]),
    (&[UNIT, "c++"], &[("CARGO_CFG_TARGET_OS", "android")]),
    (&[ARCHIVE, "c++"], &[("CARGO_CFG_TARGET_OS", "macos")]),
    (&[ARCHIVE, "c++"], &[("CARGO_CFG_TARGET_OS", "ios")]),
    (&[ARCHIVE, "stdc++"], &[("CARGO_CFG_TARGET_OS", "haiku")]),
    (
        &[ARCHIVE, "stdc++"],
        &[("CARGO_CFG_TARGET_OS", "macos"), ("CXXSTDLIB", "stdc++")],
    ),
    (
        &[UNIT, "c++"],
        &[("CXXSTDLIB_x86_64-unknown-linux-gnu", "c++")],
    ),
];

#[test]
fn link_choice() {
    let dir = fresh("link");
    let bin = recorder(&dir.join("bin"), &["c++"]);
    let mut wrong = String::new();
    for (row, (expected, vars)) in LINKS.iter().enumerate() {
        let ran = run(&root(), &dir.join(format!("out-{row}")), &bin, vars);
        let linked: Vec<&str> = printed(&ran.stdout, "rustc-link-lib").collect();
        if !ran.ok || linked != *expected {
            wrong += &format!(
                "with {vars:?}:\n  expected: {expected:?}\n  got:      {linked:?}\n{}",
                ran.show_failed()
            );
        }
    }
    assert!(
        wrong.is_empty(),
        "build.sh links the core otherwise:\n{wrong}"
    );
}

/// core/compile as a fixture has it: the real build.sh and settings.awk,
/// and sources.txt and weights.txt as the case makes them from the real
/// ones.
struct Fixture {
    name: &'static str,
    make: fn(sources: &str, weights: &str) -> (String, Option<String>),
}

const FIXTURES: &[Fixture] = &[
    Fixture {
        name: "as-is",
        make: |sources, weights| (sources.into(), Some(weights.into())),
    },
    Fixture {
        name: "no-weights",
        make: |sources, _| (sources.into(), None),
    },
    Fixture {
        name: "reordered",
        make: |sources, weights| {
            let mut lines: Vec<&str> = weights
                .lines()
                .filter(|line| !line.starts_with('#'))
                .collect();
            lines.sort_by_key(|line| line.split(' ').next().and_then(|w| w.parse::<u32>().ok()));
            (sources.into(), Some(lines.join("\n") + "\n"))
        },
    },
    Fixture {
        // A source added and one gone since weights.txt was written.
        name: "changed",
        make: |sources, weights| {
            (
                sources.to_string() + "sources: src/lorewrit_new.cpp\n",
                Some(weights.to_string() + "500 src/lorewrit_gone.cpp\n"),
            )
        },
    },
    Fixture {
        // Three units cannot all be lighter than 12: four can.
        name: "uneven",
        make: |sources, _| {
            let mut text: String = sources
                .lines()
                .filter(|line| !line.starts_with("sources:"))
                .map(|line| format!("{line}\n"))
                .collect();
            text +=
                "sources: src/a.cpp\nsources: src/b.cpp\nsources: src/c.cpp\nsources: src/d.cpp\n";
            (
                text,
                Some("10 src/a.cpp\n6 src/b.cpp\n6 src/c.cpp\n6 src/d.cpp\n".into()),
            )
        },
    },
];

/// The weight of each source as build.sh deals it: weights.txt's, or the
/// rounded mean of those for a source it lacks.
fn weights_of(sources: &[String], weights: Option<&str>) -> BTreeMap<String, u64> {
    let mut known = BTreeMap::new();
    for line in weights.unwrap_or("").lines() {
        let mut words = line.split_whitespace();
        if let (Some(Ok(weight)), Some(path)) = (words.next().map(str::parse::<u64>), words.next())
        {
            if sources.iter().any(|source| source == path) {
                known.entry(path.to_string()).or_insert(weight);
            }
        }
    }
    let (count, total) = (known.len() as u64, known.values().sum::<u64>());
    let mean = (total + count / 2).checked_div(count).unwrap_or(1).max(1);
    sources
        .iter()
        .map(|source| (source.clone(), known.get(source).copied().unwrap_or(mean)))
        .collect()
}

/// build.sh's unity units at every job count from one to one past the
/// number of sources: each source is in one unit exactly; there are at
/// least one and no more units than jobs, each of them linked; there are
/// fewer than both jobs and sources only where the heaviest unit weighs no
/// more than the heaviest source; and each unit's sources were dealt
/// heaviest first.
#[test]
fn units_at_every_job_count() {
    let compile = root().join("core/compile");
    let read =
        |name: &str| std::fs::read_to_string(compile.join(name)).expect("core/compile is readable");
    let (real_sources, real_weights) = (read("sources.txt"), read("weights.txt"));
    let dir = fresh("units");
    let bin = recorder(&dir.join("bin"), &["c++"]);
    let mut wrong = String::new();
    for fixture in FIXTURES {
        let package = dir.join(fixture.name);
        let core = package.join("core");
        std::fs::create_dir_all(core.join("compile")).expect("the fixture can be made");
        for name in ["build.sh", "settings.awk"] {
            std::fs::copy(compile.join(name), core.join("compile").join(name))
                .expect("the scripts can be copied");
        }
        let (sources_txt, weights_txt) = (fixture.make)(&real_sources, &real_weights);
        std::fs::write(core.join("compile/sources.txt"), &sources_txt)
            .expect("sources.txt can be written");
        if let Some(weights) = &weights_txt {
            std::fs::write(core.join("compile/weights.txt"), weights)
                .expect("weights.txt can be written");
        }
        let sources = CoreSources::read(&package)
            .expect("the fixture's sources.txt reads")
            .sources;
        let weights = weights_of(&sources, weights_txt.as_deref());
        let heaviest_source = weights.values().copied().max().unwrap_or(1);
        let mut expected = sources.clone();
        expected.sort();
        for jobs in 1..=sources.len() + 1 {
            let case = format!("{}, {jobs} jobs", fixture.name);
            let out = package.join(format!("out-{jobs}"));
            let ran = run(&package, &out, &bin, &[("NUM_JOBS", &jobs.to_string())]);
            if !ran.ok {
                wrong += &format!("{case}: build.sh failed\n{}", ran.show());
                continue;
            }
            let mut units: BTreeMap<String, Vec<String>> = BTreeMap::new();
            for entry in std::fs::read_dir(&out).expect("OUT_DIR is readable") {
                let name = entry
                    .expect("OUT_DIR lists")
                    .file_name()
                    .to_string_lossy()
                    .into_owned();
                if name.starts_with("lorewrit_core_") && name.ends_with(".cpp") {
                    let text =
                        std::fs::read_to_string(out.join(&name)).expect("a unit is readable");
                    let prefix = format!("#include \"{}/", core.display());
                    let included = text
                        .lines()
                        .filter_map(|line| line.strip_prefix(&prefix)?.strip_suffix('"'));
                    units.insert(name, included.map(String::from).collect());
                }
            }
            let mut included: Vec<String> = units.values().flatten().cloned().collect();
            included.sort();
            if included != expected {
                wrong += &format!("{case}: the units do not hold each source once: {units:?}\n");
            }
            let mut linked: Vec<&str> = printed(&ran.stdout, "rustc-link-lib")
                .filter_map(|lib| lib.strip_prefix("static:+verbatim=")?.strip_suffix(".o"))
                .collect();
            linked.sort();
            let unit_names: Vec<&str> = units.keys().map(String::as_str).collect();
            if units.is_empty() || units.len() > jobs || linked != unit_names {
                wrong += &format!(
                    "{case}: {} units {unit_names:?}, linked {linked:?}\n",
                    units.len()
                );
            }
            let load = |unit: &Vec<String>| unit.iter().map(|source| weights[source]).sum::<u64>();
            let heaviest_unit = units.values().map(load).max().unwrap_or(0);
            if units.len() < jobs && units.len() < sources.len() && heaviest_unit > heaviest_source
            {
                wrong += &format!(
                    "{case}: {} units, though more would make the heaviest ({heaviest_unit}) lighter\n",
                    units.len()
                );
            }
            for (name, unit) in &units {
                if unit
                    .windows(2)
                    .any(|pair| weights[&pair[0]] < weights[&pair[1]])
                {
                    wrong += &format!("{case}: {name} was not dealt heaviest first: {unit:?}\n");
                }
            }
        }
    }
    assert!(wrong.is_empty(), "build.sh's unity units:\n{wrong}");
}

/// Without a C++ compiler to run, the build stops with this message
/// (stderr, exit status 1): the compiler named as CXX, in the
/// target-specific form whose '-' the shell that runs build.sh would lose,
/// or, with neither, the default found nowhere on PATH.
#[test]
fn message_without_a_compiler() {
    let dir = fresh("no-cxx");
    let bin = recorder(&dir.join("bin"), &[]);
    // A PATH with awk and sh alone: no c++ on it.
    let tools = dir.join("tools");
    std::fs::create_dir_all(&tools).expect("a tools directory can be made");
    for tool in ["awk", "sh"] {
        let found = std::env::split_paths(&std::env::var_os("PATH").unwrap_or_default())
            .map(|dir| dir.join(tool))
            .find(|path| path.is_file())
            .unwrap_or_else(|| panic!("{tool} is on PATH"));
        std::os::unix::fs::symlink(found, tools.join(tool)).expect("a tool can be linked");
    }
    let tools = tools.display().to_string();
    let cases: [(&str, &[(&str, &str)]); 3] = [
        (
            "CXX=lorewrit-missing-cxx",
            &[("CXX", "lorewrit-missing-cxx")],
        ),
        (
            "CXX_x86_64-unknown-linux-gnu=lorewrit-missing-cxx",
            &[("CXX_x86_64-unknown-linux-gnu", "lorewrit-missing-cxx")],
        ),
        ("c++ (CXX is not set)", &[("PATH", &tools)]),
    ];
    assert_eq!(
        TARGET, "x86_64-unknown-linux-gnu",
        "the cases name the target settings.awk is given"
    );
    let mut wrong = String::new();
    for (row, (tried, vars)) in cases.iter().enumerate() {
        let ran = run(&root(), &dir.join(format!("out-{row}")), &bin, vars);
        let expected = no_compiler_message(tried);
        let stray = ran
            .stdout
            .lines()
            .filter(|line| !line.starts_with("cargo:"))
            .count();
        if ran.code != Some(1) || ran.stderr != expected || stray != 0 {
            wrong += &format!(
                "with {vars:?}: exit {:?}, expected stderr:\n{expected}got:\n{}",
                ran.code,
                ran.show()
            );
        }
    }
    let calls = bin.calls().expect("the calls can be read");
    assert!(calls.is_empty(), "a compiler ran:\n{}", show(&calls));
    assert!(wrong.is_empty(), "the message without a compiler:\n{wrong}");
}
