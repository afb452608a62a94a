//! Differential reading: every struct, enum and union item of a body of
//! real Rust code is read by the core's derive-input parser and by syn, and
//! the two readings are compared item by item. Each item's expansion by the
//! core is also read back as Rust.
//!
//! ```text
//! lorewrit-difftest [--quick | --full] [--corpus MANIFEST] [--min-items N]
//!                   [--max-files N] [--max-seconds S] [--jobs N] [--rustc]
//!                   [--report FILE] [--allowlist FILE] [--dump-items FILE]
//!                   [PATH...]
//! ```
//!
//! `--corpus MANIFEST` reads the crates that the manifest's lock file pins,
//! fetched first (`cargo fetch --locked`), so every machine reads the same
//! files. `--quick` reads a fixed spread of the pinned corpus (`corpus/`)
//! and `--full` all of it, asking the compiler about each reproducer; each
//! sets the floor of items for what it reads. Later options override them. Given paths are read instead; with neither, the corpus is every
//! crate under `$CARGO_HOME/registry/src/*/` (`~/.cargo` when `CARGO_HOME`
//! is unset). The exit status is 1 when a curated case fails, an expansion
//! does not read as Rust, a difference is found whose category the
//! allowlist does not name, fewer items are compared than `--min-items`, or
//! the corpus cannot be fetched. `--dump-items FILE` compares nothing: it writes the records of
//! every curated case and corpus item (`--max-files` applies) to FILE for
//! the output differential (`src/items.rs`, `cargo xtask outdiff`).

// The crate's bridge is written against the compiler's `proc_macro`, whose
// API proc_macro2 mirrors.
extern crate proc_macro2 as proc_macro;

mod bridge;
mod cases;
mod check;
mod corpus;
mod describe;
mod fragments;
mod items;
mod reduce;
mod rustc;

use std::collections::BTreeMap;
use std::fmt::Write as _;
use std::path::PathBuf;
use std::str::FromStr;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::time::{Duration, Instant};

use proc_macro2::TokenStream;

use check::{Difference, Expanded, Reading};

struct Options {
    corpus: Option<PathBuf>,
    min_items: usize,
    max_files: Option<usize>,
    max_seconds: Option<u64>,
    jobs: usize,
    rustc: bool,
    report: Option<PathBuf>,
    allowlist: PathBuf,
    dump_items: Option<PathBuf>,
    paths: Vec<PathBuf>,
}

/// How much of the pinned corpus each run reads, and the floor of items it
/// must compare. The lock's crates give 20,230 items in the quick run's
/// 4000 files and 68,451 in all 12,780; each floor leaves about 10% for a
/// change of the item finder. A new lock sets them anew from what it gives.
const QUICK_FILES: usize = 4000;
const QUICK_FLOOR: usize = 18_000;
const FULL_FLOOR: usize = 61_000;

fn pinned_corpus() -> PathBuf {
    PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("corpus").join("Cargo.toml")
}

fn usage() -> ! {
    eprintln!(
        "usage: lorewrit-difftest [--quick | --full] [--corpus MANIFEST] [--min-items N] [--max-files N] \
         [--max-seconds S] [--jobs N] [--rustc] [--report FILE] [--allowlist FILE] \
         [--dump-items FILE] [PATH...]"
    );
    std::process::exit(2);
}

fn options() -> Options {
    let mut options = Options {
        corpus: None,
        min_items: 0,
        max_files: None,
        max_seconds: None,
        jobs: std::thread::available_parallelism().map_or(1, |n| n.get()),
        rustc: false,
        report: None,
        allowlist: PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("allowlist.txt"),
        dump_items: None,
        paths: Vec::new(),
    };
    let mut args = std::env::args().skip(1);
    while let Some(arg) = args.next() {
        let mut value = || args.next().unwrap_or_else(|| usage());
        match arg.as_str() {
            // No time limit: it would make what is read depend on the
            // machine's speed. The quick run takes about 3 s on two cores.
            "--quick" => {
                options.corpus = Some(pinned_corpus());
                options.max_files = Some(QUICK_FILES);
                options.min_items = QUICK_FLOOR;
            }
            "--full" => {
                options.corpus = Some(pinned_corpus());
                options.max_files = None;
                options.min_items = FULL_FLOOR;
                options.rustc = true;
            }
            "--corpus" => options.corpus = Some(PathBuf::from(value())),
            "--min-items" => options.min_items = value().parse().unwrap_or_else(|_| usage()),
            "--max-files" => options.max_files = Some(value().parse().unwrap_or_else(|_| usage())),
            "--max-seconds" => {
                options.max_seconds = Some(value().parse().unwrap_or_else(|_| usage()))
            }
            "--jobs" => options.jobs = value().parse().unwrap_or_else(|_| usage()),
            "--rustc" => options.rustc = true,
            "--report" => options.report = Some(PathBuf::from(value())),
            "--allowlist" => options.allowlist = PathBuf::from(value()),
            "--dump-items" => options.dump_items = Some(PathBuf::from(value())),
            "--help" | "-h" => usage(),
            flag if flag.starts_with("--") => usage(),
            path => options.paths.push(PathBuf::from(path)),
        }
    }
    options.jobs = options.jobs.max(1);
    options
}

/// One difference found in the corpus, kept as text: proc_macro2 trees
/// cannot leave the thread that made them.
struct Found {
    location: String,
    source: String,
    category: String,
    syn_line: String,
    core_line: String,
}

#[derive(Default)]
struct Tally {
    files: usize,
    unparsed: Vec<String>,
    items: usize,
    fragment_items: usize,
    fragment_agree: usize,
    agree: usize,
    both_reject: usize,
    by_kind: BTreeMap<&'static str, usize>,
    found: Vec<Found>,
    expansions: BTreeMap<String, usize>,
}

fn main() {
    let options = options();
    let started = Instant::now();
    let mut failed = false;

    if let Some(path) = &options.dump_items {
        let files = corpus_files(&options);
        let limit = options.max_files.unwrap_or(files.len()).min(files.len());
        match items::write(&files[..limit], options.jobs, path) {
            Ok(count) => {
                println!("{count} items of {limit} files written to {}", path.display());
                return;
            }
            Err(error) => {
                eprintln!("cannot write {}: {error}", path.display());
                std::process::exit(1);
            }
        }
    }

    let (case_failures, case_count) = run_cases();
    println!("curated cases: {case_count} checked, {} failed", case_failures.len());
    for failure in &case_failures {
        println!("  FAIL {failure}");
    }
    failed |= !case_failures.is_empty();

    let files = corpus_files(&options);
    let total = files.len();
    let limit = options.max_files.unwrap_or(total).min(total);
    let deadline = options.max_seconds.map(|s| started + Duration::from_secs(s));
    let mut tally = run_corpus(&files[..limit], options.jobs, deadline);
    // Threads finish in any order; the report does not depend on it.
    tally.found.sort_by(|a, b| a.location.cmp(&b.location));
    tally.unparsed.sort();

    let allowlist = read_allowlist(&options.allowlist);
    let mut categories: BTreeMap<&str, Vec<&Found>> = BTreeMap::new();
    for found in &tally.found {
        categories.entry(found.category.as_str()).or_default().push(found);
    }

    let mut out = String::new();
    let _ = writeln!(
        out,
        "corpus: {} of {total} files read ({} left out by the limits)",
        tally.files,
        total - tally.files
    );
    let _ = writeln!(
        out,
        "  files syn cannot parse in full: {} (their other items are still compared)",
        tally.unparsed.len()
    );
    for unparsed in tally.unparsed.iter().take(10) {
        let _ = writeln!(out, "    {unparsed}");
    }
    let kinds: Vec<String> = tally.by_kind.iter().map(|(kind, n)| format!("{n} {kind}")).collect();
    let floor = match options.min_items {
        0 => String::new(),
        n => format!("; at least {n} wanted"),
    };
    let _ = writeln!(out, "items compared: {} ({}{floor})", tally.items, kinds.join(", "));
    let _ = writeln!(out, "  same reading: {}", tally.agree);
    let _ = writeln!(
        out,
        "  also compared as macro fragments: {} (same reading: {})",
        tally.fragment_items, tally.fragment_agree
    );
    let _ = writeln!(out, "  both reject: {}", tally.both_reject);
    let _ =
        writeln!(out, "  differences: {} in {} categories", tally.found.len(), categories.len());
    let _ = writeln!(out, "expansions by the core:");
    for (outcome, n) in &tally.expansions {
        let _ = writeln!(out, "  {n:>7}  {outcome}");
    }
    for (category, found) in &categories {
        let allowed = allowlist.iter().any(|entry| entry == category);
        failed |= !allowed;
        let _ = writeln!(
            out,
            "\n== {category} ({} items{})",
            found.len(),
            if allowed { ", allowlisted" } else { "" }
        );
        let smallest = found
            .iter()
            .min_by_key(|f| (f.source.len(), &f.location))
            .expect("a category has items");
        let (reproducer, syn_line, core_line) = minimise(&smallest.source, category)
            .unwrap_or_else(|| {
                (smallest.source.clone(), smallest.syn_line.clone(), smallest.core_line.clone())
            });
        let _ = writeln!(out, "  reproducer: {reproducer}");
        let _ = writeln!(out, "    syn:  {syn_line}");
        let _ = writeln!(out, "    core: {core_line}");
        if options.rustc && !cases::has_fragments(&reproducer) {
            let verdict = match rustc::parses_item(&reproducer) {
                Some(rustc::Verdict::Parses) => "parses it".to_owned(),
                Some(rustc::Verdict::FeatureGated(gate)) => {
                    format!("parses it with unstable features: {gate}")
                }
                Some(rustc::Verdict::Rejects(error)) => format!("rejects it: {error}"),
                None => "could not be run".to_owned(),
            };
            let _ = writeln!(out, "    rustc {verdict}");
        }
        for f in found.iter().take(5) {
            let _ = writeln!(out, "  at {}", f.location);
            let _ = writeln!(out, "    syn:  {}", f.syn_line);
            let _ = writeln!(out, "    core: {}", f.core_line);
        }
        if found.len() > 5 {
            let _ = writeln!(out, "  ... and {} more (all in the report file)", found.len() - 5);
        }
    }
    if tally.items < options.min_items {
        failed = true;
        let _ = writeln!(
            out,
            "\nFAIL: {} items compared, fewer than the {} wanted (--min-items): the corpus is not \
             what it should be",
            tally.items, options.min_items
        );
    }
    let _ = writeln!(out, "\ntime: {:.1}s", started.elapsed().as_secs_f64());
    print!("{out}");

    if let Some(path) = &options.report {
        let mut report = out.clone();
        let _ = writeln!(report, "\n== every difference");
        for f in &tally.found {
            let _ = writeln!(
                report,
                "{}: {}\n  syn:  {}\n  core: {}",
                f.location, f.category, f.syn_line, f.core_line
            );
        }
        let _ = writeln!(report, "\n== files syn cannot parse");
        for unparsed in &tally.unparsed {
            let _ = writeln!(report, "{unparsed}");
        }
        if let Err(error) = std::fs::write(path, report) {
            eprintln!("cannot write {}: {error}", path.display());
            failed = true;
        }
    }
    std::process::exit(i32::from(failed));
}

/// Checks every curated case; returns the failures and the number checked.
fn run_cases() -> (Vec<String>, usize) {
    let mut failures = Vec::new();
    for case in cases::CASES {
        let tokens = cases::tokens(case.source);
        match (check::compare(&tokens), &case.known) {
            (Reading::Agree, None) => {}
            (Reading::Differ(difference), Some(known)) => {
                let (syn, core) = difference.first_lines();
                let whole = match &difference.core {
                    describe::Description::Item(lines) => {
                        lines.iter().map(String::as_str).eq(known.core_reads.iter().copied())
                    }
                    _ => false,
                };
                if !known.core_reads.is_empty() && !whole {
                    failures.push(format!(
                        "{}: the core reads it otherwise than on record:\n    {:?}",
                        case.source, difference.core
                    ));
                } else if syn != known.syn || core != known.core {
                    failures.push(format!(
                        "{}: not the known difference ({})\n    expected syn:  {}\n    expected core: {}\n    syn:  {syn}\n    core: {core}",
                        case.source, known.why, known.syn, known.core
                    ));
                }
            }
            (Reading::Differ(difference), None) => {
                let (syn, core) = difference.first_lines();
                failures.push(format!(
                    "{}: {}\n    syn:  {syn}\n    core: {core}",
                    case.source, difference.category
                ));
            }
            (Reading::Agree, Some(known)) => {
                failures.push(format!(
                    "{}: reads alike, but a difference is on record: {}",
                    case.source, known.why
                ));
            }
            (Reading::BothReject, _) => {
                failures.push(format!("{}: both readers reject it", case.source))
            }
        }
        if let Expanded::Invalid(message) = check::expand(&tokens) {
            failures.push(format!("{}: expansion does not read as Rust: {message}", case.source));
        }
    }
    (failures, cases::CASES.len())
}

/// The corpus files with the names they are reported by, in the order a
/// bounded run takes them.
/// Exits when the pinned corpus cannot be fetched.
fn corpus_files(options: &Options) -> Vec<(PathBuf, String)> {
    let mut files = Vec::new();
    // Paths given on the command line are read instead.
    if let Some(manifest) = options.corpus.as_ref().filter(|_| options.paths.is_empty()) {
        let packages = corpus::locked_packages(manifest).unwrap_or_else(|error| {
            eprintln!("cannot fetch the corpus: {error}");
            std::process::exit(1);
        });
        // Named by package, not by where the registry lies on this machine,
        // so that the spread, and with it a bounded run's files, are the
        // same everywhere.
        for package in &packages {
            let mut found = Vec::new();
            corpus::rust_files(&package.root, &mut found);
            for path in found {
                let below = path.strip_prefix(&package.root).unwrap_or(&path);
                files.push((path.clone(), format!("{}/{}", package.label, below.display())));
            }
        }
        println!("corpus: {} crates pinned by {}", packages.len(), manifest.display());
    } else {
        let roots = if options.paths.is_empty() {
            let roots = corpus::registry_roots();
            if roots.is_empty() {
                eprintln!("no cargo registry sources found (CARGO_HOME or ~/.cargo)");
            }
            roots
        } else {
            options.paths.clone()
        };
        for root in &roots {
            let mut found = Vec::new();
            corpus::rust_files(root, &mut found);
            for path in found {
                let name = path.strip_prefix(root).unwrap_or(&path).display().to_string();
                let name = if name.is_empty() { path.display().to_string() } else { name };
                files.push((path, name));
            }
        }
    }
    corpus::spread(&mut files);
    files
}

fn run_corpus(files: &[(PathBuf, String)], jobs: usize, deadline: Option<Instant>) -> Tally {
    let next = AtomicUsize::new(0);
    let tally = Mutex::new(Tally::default());
    std::thread::scope(|scope| {
        for _ in 0..jobs {
            scope.spawn(|| loop {
                if deadline.is_some_and(|deadline| Instant::now() >= deadline) {
                    break;
                }
                let index = next.fetch_add(1, Ordering::Relaxed);
                let Some((path, name)) = files.get(index) else { break };
                let mut local = Tally::default();
                check_file(path, name, &mut local);
                // Every tree of this file is gone; free what their spans held.
                proc_macro2::extra::invalidate_current_thread_spans();
                merge(&mut tally.lock().expect("tally"), local);
            });
        }
    });
    tally.into_inner().expect("tally")
}

fn merge(into: &mut Tally, from: Tally) {
    into.files += from.files;
    into.unparsed.extend(from.unparsed);
    into.items += from.items;
    into.fragment_items += from.fragment_items;
    into.fragment_agree += from.fragment_agree;
    into.agree += from.agree;
    into.both_reject += from.both_reject;
    for (kind, n) in from.by_kind {
        *into.by_kind.entry(kind).or_default() += n;
    }
    into.found.extend(from.found);
    for (outcome, n) in from.expansions {
        *into.expansions.entry(outcome).or_default() += n;
    }
}

fn check_file(path: &std::path::Path, name: &str, tally: &mut Tally) {
    tally.files += 1;
    let source = match std::fs::read(path) {
        Ok(bytes) => String::from_utf8_lossy(&bytes).into_owned(),
        Err(error) => {
            tally.unparsed.push(format!("{name}: {error}"));
            return;
        }
    };
    let found_items = corpus::items(&source);
    if let Some(message) = found_items.unparsed {
        tally.unparsed.push(format!("{name}:{message}"));
    }
    for item in found_items.items {
        tally.items += 1;
        let kind = item_kind(&item.tokens);
        *tally.by_kind.entry(kind).or_default() += 1;
        let location = format!("{name}:{}", item.line);
        let plain = check::compare(&item.tokens);
        // The same item as a macro expansion would hand it over; only a
        // difference of its own counts, not one that the plain item shows.
        if let Some(fragments) = fragments::as_fragments(&item.tokens) {
            tally.fragment_items += 1;
            match (&plain, check::compare(&fragments)) {
                (Reading::Differ(_), _) => {}
                (_, Reading::Differ(mut difference)) => {
                    difference.category = format!("as macro fragments: {}", difference.category);
                    tally.found.push(found(
                        format!("{location} (as macro fragments)"),
                        &item.source,
                        &difference,
                    ));
                }
                _ => tally.fragment_agree += 1,
            }
        }
        match plain {
            Reading::Agree => tally.agree += 1,
            Reading::BothReject => tally.both_reject += 1,
            Reading::Differ(difference) => {
                tally.found.push(found(location.clone(), &item.source, &difference))
            }
        }
        let outcome = match check::expand(&item.tokens) {
            Expanded::Implementation => "implementation".to_owned(),
            Expanded::NoImplementation => "no implementation (no display text)".to_owned(),
            Expanded::CompileError(message) => format!("compile error: {message}"),
            Expanded::Abort(message) => format!("abort: {message}"),
            Expanded::Invalid(message) => {
                tally.found.push(Found {
                    location,
                    source: item.source.clone(),
                    category: "expansion does not read as Rust".to_owned(),
                    syn_line: message.clone(),
                    core_line: String::new(),
                });
                "INVALID (does not read as Rust)".to_owned()
            }
        };
        *tally.expansions.entry(outcome).or_default() += 1;
    }
}

fn found(location: String, source: &str, difference: &Difference) -> Found {
    let (syn_line, core_line) = difference.first_lines();
    Found {
        location,
        source: source.to_owned(),
        category: difference.category.clone(),
        syn_line,
        core_line,
    }
}

/// `struct`, `enum` or `union`, by the keyword that starts the item proper.
fn item_kind(tokens: &TokenStream) -> &'static str {
    for tree in tokens.clone() {
        if let proc_macro2::TokenTree::Ident(ident) = tree {
            match ident.to_string().as_str() {
                "struct" => return "struct",
                "enum" => return "enum",
                "union" => return "union",
                _ => {}
            }
        }
    }
    "other"
}

/// The first difference an item shows, as the corpus run finds it: the
/// category, syn's and the core's first differing lines, and the tokens
/// that differ (the item itself, or its macro-fragment form).
fn examine(tokens: &TokenStream) -> Option<(String, String, String, TokenStream)> {
    if let Reading::Differ(difference) = check::compare(tokens) {
        let (syn, core) = difference.first_lines();
        return Some((difference.category, syn, core, tokens.clone()));
    }
    if let Some(fragments) = fragments::as_fragments(tokens) {
        if let Reading::Differ(difference) = check::compare(&fragments) {
            let (syn, core) = difference.first_lines();
            return Some((
                format!("as macro fragments: {}", difference.category),
                syn,
                core,
                fragments,
            ));
        }
    }
    match check::expand(tokens) {
        Expanded::Invalid(message) => Some((
            "expansion does not read as Rust".to_owned(),
            message,
            String::new(),
            tokens.clone(),
        )),
        _ => None,
    }
}

/// A small item with the same category as `source`, and what it shows.
fn minimise(source: &str, category: &str) -> Option<(String, String, String)> {
    let tokens = TokenStream::from_str(source).ok()?;
    if examine(&tokens).map(|found| found.0).as_deref() != Some(category) {
        return None;
    }
    let mut keeps = |candidate: &TokenStream| {
        examine(candidate).map(|found| found.0).as_deref() == Some(category)
    };
    let reduced = reduce::reduce(&tokens, 20_000, &mut keeps);
    let (_, syn, core, shown) = examine(&reduced)?;
    Some((cases::show(&shown), syn, core))
}

/// Categories allowed to differ: one a line, `#` starts a comment.
fn read_allowlist(path: &std::path::Path) -> Vec<String> {
    let Ok(text) = std::fs::read_to_string(path) else { return Vec::new() };
    text.lines()
        .map(str::trim)
        .filter(|line| !line.is_empty() && !line.starts_with('#'))
        .map(str::to_owned)
        .collect()
}

#[cfg(test)]
mod tests {
    use crate::{cases, rustc};

    /// A curated case is only worth its place if the compiler, with its
    /// unstable features enabled, would hand that item to a derive.
    #[test]
    fn curated_cases_are_items_to_the_compiler() {
        let sources: Vec<&str> = cases::CASES
            .iter()
            .map(|case| case.source)
            .filter(|s| !cases::has_fragments(s))
            .collect();
        if rustc::parses_item("struct S;").is_none() {
            eprintln!("no rustc to ask: skipped");
            return;
        }
        let refused: Vec<String> = std::thread::scope(|scope| {
            let chunks: Vec<_> = sources
                .chunks(sources.len().div_ceil(4))
                .map(|chunk| {
                    scope.spawn(move || {
                        chunk
                            .iter()
                            .filter_map(|source| match rustc::parses_item(source) {
                                Some(rustc::Verdict::Rejects(error)) => {
                                    Some(format!("{source}: {error}"))
                                }
                                _ => None,
                            })
                            .collect::<Vec<_>>()
                    })
                })
                .collect();
            chunks.into_iter().flat_map(|chunk| chunk.join().expect("probe thread")).collect()
        });
        assert!(refused.is_empty(), "the compiler does not parse:\n{}", refused.join("\n"));
    }

    #[test]
    fn curated_cases_read_as_expected() {
        let (failures, checked) = super::run_cases();
        assert!(checked > 0);
        assert!(
            failures.is_empty(),
            "{} of {checked} cases failed:\n{}",
            failures.len(),
            failures.join("\n")
        );
    }
}
