#!/usr/bin/env python3
"""Build, expansion and run-time cost of lorewrit beside its peers and
two baselines.

Everything compared is generated under bench/target/ and built from the
registry (lorewrit and the no-op floor by path). One invocation measures every
figure in alternating rounds and prints one table; see bench/README.md. With
--readme it measures nothing and writes the README's results section from a
results file instead.

Only the Python 3 standard library is used, but for the README's chart
(matplotlib, optional). Wall time is a monotonic clock around each cargo
process; CPU time and peak memory come from wait4(), which folds in every
descendant cargo waited for (rustc, build scripts, the C++ compiler), and
whose ru_maxrss is the largest of them. Part E counts
instructions with valgrind's callgrind instead of timing anything.
"""

import argparse
import concurrent.futures
import difflib
import fnmatch
import json
import math
import os
import random
import re
import shlex
import shutil
import stat
import statistics
import subprocess
import sys
import tempfile
import textwrap
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
ROOT = BENCH.parent
WORK = BENCH / "target"
CRATES = WORK / "crates"
BUILDS = WORK / "builds"
TEMPLATES = WORK / "templates"
LOGS = WORK / "logs"
# lorewrit's package as it stood when the run began: edits made to the
# repository meanwhile cannot leak into some rounds and not others.
SNAPSHOT = WORK / "lorewrit"
# The ideal floor, generated with the impls of every item it will see.
IDEAL = CRATES / "ideal_derive"
# The same with lorewrit's output in place of the hand-written impls.
OUTPUT = CRATES / "output_derive"

PEERS = ["lorewrit", "thiserror", "derive_more", "hand", "ideal", "output", "noop"]
# The two floors hand over precomputed impls: they mean nothing for a build.
BUILD_PEERS = [p for p in PEERS if p not in ("ideal", "output")]
LABEL = {
    "lorewrit": "lorewrit",
    "thiserror": "thiserror 2",
    "derive_more": "derive_more 2",
    "hand": "hand-written",
    "ideal": "ideal floor",
    "output": "output floor",
    "noop": "no-op floor",
}
# The established derives lorewrit is set beside.
RIVALS = ["thiserror", "derive_more"]
# The crates that part B has already built, as a real project's other
# dependencies would have.
COMMON_ROOTS = ["syn", "quote", "proc-macro2", "cc"]
# Those and what they pull in: none of them may be rebuilt in a part B run.
COMMON = COMMON_ROOTS + ["unicode-ident", "shlex", "find-msvc-tools", "jobserver", "libc"]


def default_jobs():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def log(msg):
    print(msg, file=sys.stderr, flush=True)


# --------------------------------------------------------------------------
# The workload: one model, rendered for every derive with the same texts.

FIELD_TYPES = {
    # type -> (sample value in Rust, how it displays)
    "String": ('String::from("s")', "s"),
    "u32": ("7", "7"),
    "i64": ("-3", "-3"),
    "u8": ("2", "2"),
    "usize": ("9", "9"),
    "bool": ("true", "true"),
    "char": ("'c'", "c"),
    "u16": ("5", "5"),
}
GENERIC_SAMPLE = ("42", "42")  # T is instantiated as u32 in the samples

FIELD_NAMES = [
    "path", "line", "column", "code", "name", "key", "index", "limit",
    "count", "offset", "kind", "reason", "expected", "found", "size", "id",
    "label", "port", "host", "depth", "width", "attempt", "tag", "unit",
]
VARIANT_NAMES = [
    "NotFound", "Denied", "Timeout", "Closed", "Invalid", "Overflow",
    "Underflow", "Missing", "Duplicate", "Corrupt", "Unsupported", "Busy",
    "Refused", "Expired", "Truncated", "Malformed", "Conflict", "Exhausted",
    "Interrupted", "Unreachable", "Empty", "Full", "Stale", "Locked",
]
NOUNS = [
    "Config", "Parse", "Io", "Net", "Auth", "Cache", "Queue", "Store",
    "Index", "Schema", "Codec", "Route", "Plan", "Task", "Lock", "Frame",
]
VERBS = [
    "cannot open", "failed to parse", "refused to load", "could not reach",
    "gave up on", "lost track of", "rejected", "timed out reading",
    "ran out of room for", "did not expect",
]
OBJECTS = [
    "the config file", "the request", "the index entry", "the stream",
    "the schema", "the record", "the lock file", "the queue head",
    "the frame header", "the cache slot",
]
LINKS = ["at", "near", "with", "for", "after", "under", "in", "by"]


def hole(part):
    """A placeholder of a display text as (field index, format spec)."""
    return (part, "") if isinstance(part, int) else part


class Variant:
    """A struct body or an enum variant: its fields and its display text.

    `text` alternates literal strings and placeholders: field indices, or
    (index, format spec) pairs such as (0, ">8").
    """

    def __init__(self, name, shape, fields, text):
        self.name = name
        self.shape = shape  # "unit", "tuple" or "named"
        self.fields = fields  # [(name or None, type)]
        self.text = text

    def used(self):
        return [hole(p)[0] for p in self.text if not isinstance(p, str)]

    def spell(self, placeholder):
        """The display text, each placeholder as placeholder(index, spec)
        spells it."""
        return "".join(p if isinstance(p, str) else placeholder(*hole(p)) for p in self.text)


class Item:
    def __init__(self, name, is_enum, generic, doc, variants):
        self.name = name
        self.is_enum = is_enum
        self.generic = generic
        self.doc = doc
        self.variants = variants

    def generic_displayed(self):
        return any(
            self.variants[v].fields[i][1] == "T"
            for v in range(len(self.variants))
            for i in self.variants[v].used()
        )


def make_variant(rng, name, shape, generic_field):
    if shape == "unit":
        fields = []
    else:
        n = rng.randint(1, 3)
        types = [rng.choice(list(FIELD_TYPES)) for _ in range(n)]
        if generic_field:
            types[0] = "T"
        names = rng.sample(FIELD_NAMES, n) if shape == "named" else [None] * n
        fields = list(zip(names, types))
    k = rng.randint(0, min(2, len(fields)))
    refs = sorted(rng.sample(range(len(fields)), k))
    if generic_field and 0 not in refs:
        # A generic field that is displayed makes every derive infer a bound.
        refs = sorted([0] + refs[: max(0, k - 1)])
    text = [f"{rng.choice(VERBS)} {rng.choice(OBJECTS)}"]
    for i in refs:
        text += [f" {rng.choice(LINKS)} ", i]
    return Variant(name, shape, fields, text)


def make_item(i):
    rng = random.Random(0x10E5 + i)
    is_enum = i % 2 == 0
    generic = i % 10 in (0, 5)
    noun = rng.choice(NOUNS)
    if is_enum:
        shapes = ["unit", "tuple", "named"] + [
            rng.choice(["unit", "tuple", "named"]) for _ in range(5)
        ]
        rng.shuffle(shapes)
        names = rng.sample(VARIANT_NAMES, 8)
        gen_at = next(j for j, s in enumerate(shapes) if s != "unit") if generic else -1
        variants = [
            make_variant(rng, names[j], shapes[j], j == gen_at) for j in range(8)
        ]
        doc = f"Failures of the {noun.lower()} stage."
        return Item(f"{noun}Error{i}", True, generic, doc, variants)
    shape = rng.choices(["named", "tuple", "unit"], weights=[45, 40, 15])[0]
    if generic and shape == "unit":
        shape = "named"
    variant = make_variant(rng, None, shape, generic)
    return Item(f"{noun}Fault{i}", False, generic, None, [variant])


def tiny_item():
    """The one type the build-cost crates derive for."""
    return Item("Error", True, False, "Errors of the tiny crate.", [
        Variant("NotFound", "named", [("path", "String")], ["not found: ", 0]),
        Variant("Code", "tuple", [(None, "i32")], ["code ", 0]),
        Variant("Eof", "unit", [], ["eof"]),
    ])


def render_text(variant, style):
    """The display text with placeholders spelled for a derive.

    `style` is "index" ({0}, {name}) or "underscore" ({_0}, {name}).
    """
    def placeholder(i, spec):
        name = variant.fields[i][0]
        if name is None:
            name = f"_{i}" if style == "underscore" else str(i)
        return "{" + name + (":" + spec if spec else "") + "}"

    return variant.spell(placeholder)


def expected_text(variant):
    def placeholder(i, _):
        ty = variant.fields[i][1]
        return (GENERIC_SAMPLE if ty == "T" else FIELD_TYPES[ty])[1]

    return variant.spell(placeholder)


def render_fields(variant, public):
    vis = "pub " if public else ""
    if variant.shape == "unit":
        return ""
    if variant.shape == "tuple":
        return "(" + ", ".join(vis + t for _, t in variant.fields) + ")"
    return " { " + ", ".join(f"{vis}{n}: {t}" for n, t in variant.fields) + " }"


def render_pattern(variant, path):
    used = set(variant.used())
    if variant.shape == "unit":
        return path
    if variant.shape == "tuple":
        binds = [f"_{i}" if i in used else "_" for i in range(len(variant.fields))]
        return f"{path}({', '.join(binds)})"
    binds = [variant.fields[i][0] for i in sorted(used)]
    if len(binds) < len(variant.fields):
        binds.append("..")
    return f"{path} {{ {', '.join(binds)} }}"


def render_hand_impl(item):
    params = "<T>" if item.generic else ""
    bound = "<T: core::fmt::Display>" if item.generic_displayed() else params
    lines = [
        f"impl{bound} core::fmt::Display for {item.name}{params} {{",
        "    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {",
    ]
    if item.is_enum:
        lines.append("        match self {")
        for v in item.variants:
            pat = render_pattern(v, f"Self::{v.name}")
            body = render_text(v, "underscore")
            lines.append(f'            {pat} => write!(f, "{body}"),')
        lines.append("        }")
    else:
        v = item.variants[0]
        if v.shape != "unit":
            lines.append(f"        let {render_pattern(v, 'Self')} = self;")
        lines.append(f'        write!(f, "{render_text(v, "underscore")}")')
    lines += ["    }", "}"]
    return lines


def render_output_impl(item):
    """lorewrit's own output for the item, token for token: its wrapper,
    absolute paths, every field bound, a bound on every type parameter, and
    placeholders turned into positional `{}` with their bindings as
    arguments."""

    def pattern(variant, path, unit):
        if variant.shape == "unit":
            return unit
        if variant.shape == "tuple":
            return f"{path}({', '.join(f'_{i}' for i in range(len(variant.fields)))})"
        return f"{path} {{ {', '.join(n for n, _ in variant.fields)} }}"

    def write(variant):
        text = variant.spell(lambda i, _: "{}")
        args = [variant.fields[i][0] or f"_{i}" for i in variant.used()]
        return f'::core::write!(formatter, "{text}"{"".join(", " + a for a in args)})'

    params = "<T>" if item.generic else ""
    where = " where T: ::core::fmt::Display" if item.generic else ""
    lines = [
        "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications, single_use_lifetimes,",
        "        deprecated)]",
        "const _: () = {",
        f"    impl{params} ::core::fmt::Display for {item.name}{params}{where} {{",
        "        fn fmt(&self, formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {",
        "            #[allow(unused_variables)]",
    ]
    if item.is_enum:
        lines.append("            match self {")
        for v in item.variants:
            path = f"Self::{v.name}"
            lines.append(f"                {pattern(v, path, path)} => {{ {write(v)} }},")
        lines.append("            }")
    else:
        v = item.variants[0]
        lines.append(f"            let {pattern(v, 'Self', '_')} = self;")
        lines.append(f"            {write(v)}")
    lines += ["        }", "    }", "};"]
    return lines


DERIVE = {
    "lorewrit": "lorewrit::Display",
    "thiserror": "thiserror::Error",
    "derive_more": "derive_more::Display",
    "hand": None,
    "ideal": "ideal_derive::Ideal",
    "output": "output_derive::Output",
    "noop": "noop_derive::Noop",
}


def render_item(item, peer):
    derives = ["Debug"] + ([DERIVE[peer]] if DERIVE[peer] else [])

    def attr(variant, indent):
        if peer == "thiserror":
            return [f'{indent}#[error("{render_text(variant, "index")}")]']
        if peer == "derive_more":
            return [f'{indent}#[display("{render_text(variant, "underscore")}")]']
        return []

    params = "<T>" if item.generic else ""
    lines = []
    if item.is_enum:
        lines.append(f"/// {item.doc}")
        lines.append(f"#[derive({', '.join(derives)})]")
        lines.append(f"pub enum {item.name}{params} {{")
        for v in item.variants:
            lines.append(f"    /// {render_text(v, 'index')}")
            lines += attr(v, "    ")
            lines.append(f"    {v.name}{render_fields(v, False)},")
        lines.append("}")
    else:
        v = item.variants[0]
        lines.append(f"/// {render_text(v, 'index')}")
        lines.append(f"#[derive({', '.join(derives)})]")
        lines += attr(v, "")
        body = render_fields(v, True)
        end = "" if v.shape == "named" else ";"
        lines.append(f"pub struct {item.name}{params}{body}{end}")
    if peer in ("hand", "noop"):
        lines += render_hand_impl(item)
    return lines


def render_lib(items, peer):
    lines = ["//! Generated benchmark workload.", ""]
    for item in items:
        lines += render_item(item, peer)
        lines.append("")
    return "\n".join(lines)


def construct(variant, path, values):
    """The Rust expression that builds the variant at `path` from its
    fields' values, spelled in Rust."""
    if variant.shape == "unit":
        return path
    if variant.shape == "tuple":
        return f"{path}({', '.join(values)})"
    return f"{path} {{ {', '.join(f'{n}: {x}' for (n, _), x in zip(variant.fields, values))} }}"


def sample_value(variant, path, turbofish):
    values = [(GENERIC_SAMPLE if t == "T" else FIELD_TYPES[t])[0] for _, t in variant.fields]
    return construct(variant, path + turbofish, values)


def render_agree(items, krate):
    """An example printing every type's every variant, one line each."""
    lines = ["fn main() {"]
    expected = []
    for item in items:
        turbofish = "::<u32>" if item.generic else ""
        for v in item.variants:
            if item.is_enum:
                value = sample_value(v, f"{krate}::{item.name}{turbofish}::{v.name}", "")
            else:
                value = sample_value(v, f"{krate}::{item.name}", turbofish)
            lines.append(f'    println!("{{}}", {value});')
            expected.append(expected_text(v))
    lines.append("}")
    return "\n".join(lines) + "\n", expected


# --------------------------------------------------------------------------
# Generated crates.

def manifest(name, *sections):
    """A generated crate's Cargo.toml: its package, the given `[section]`
    header and lines pairs, and an empty `[workspace]`, since each generated
    crate is its own workspace."""
    lines = ["[package]", f'name = "{name}"', 'version = "0.0.0"', 'edition = "2021"',
             "publish = false", ""]
    for header, body in sections:
        lines += [header, *body, ""]
    return "\n".join(lines + ["[workspace]", ""])


def make_ideal(items):
    """The cheapest derive with the same output: for each item it reads the
    name and hands the compiler that item's hand-written impl, precomputed
    here, in one `TokenStream::from_str` call."""
    make_floor(IDEAL, "Ideal", "hand-written impl", "ideal floor", render_hand_impl, items)


def make_output_floor(items):
    """The ideal floor's twin that hands over lorewrit's own output instead:
    what any derive must pay for the text lorewrit is bound to produce."""
    make_floor(OUTPUT, "Output", "impl as lorewrit emits it", "output floor", render_output_impl, items)


def make_floor(path, derive, what, title, render, items):
    table = sorted((item.name, "\n".join(render(item))) for item in items)
    entries = "\n".join(f"    ({json.dumps(name)}, {json.dumps(text)})," for name, text in table)
    write_if_changed(path / "Cargo.toml",
                     manifest(path.name, ("[lib]", ["proc-macro = true"])))
    write_if_changed(path / "src" / "lib.rs", "\n".join([
        f"//! The benchmark's {title}: each item's {what}, looked up",
        "//! by the item's name and lexed from text in one call. Generated.",
        "",
        "use proc_macro::{TokenStream, TokenTree};",
        "use std::str::FromStr;",
        "",
        "/// (item name, its impl), sorted by name.",
        "static IMPLS: &[(&str, &str)] = &[",
        entries,
        "];",
        "",
        f"#[proc_macro_derive({derive})]",
        f"pub fn {derive.lower()}(input: TokenStream) -> TokenStream {{",
        "    // The item's name: the identifier after `struct`, `enum` or `union`.",
        "    let mut keyword = false;",
        "    for tree in input {",
        "        if let TokenTree::Ident(ident) = tree {",
        "            let text = ident.to_string();",
        "            if keyword {",
        "                let at = IMPLS.binary_search_by(|entry| entry.0.cmp(text.as_str()));",
        "                let at = at.unwrap_or_else(|_| panic!(\"no impl for {text}\"));",
        "                return TokenStream::from_str(IMPLS[at].1).expect(\"the impl lexes\");",
        "            }",
        "            keyword = matches!(text.as_str(), \"struct\" | \"enum\" | \"union\");",
        "        }",
        "    }",
        "    panic!(\"no item name\")",
        "}",
        "",
    ]))



def dependency_lines(peer):
    if peer == "lorewrit":
        return [f"lorewrit = {{ path = {json.dumps(str(SNAPSHOT))} }}"]
    if peer == "thiserror":
        return ['thiserror = "2"']
    if peer == "derive_more":
        return ['derive_more = { version = "2", default-features = false, features = ["display"] }']
    if peer == "noop":
        return [f"noop_derive = {{ path = {json.dumps(str(BENCH / 'noop'))} }}"]
    if peer == "ideal":
        return [f"ideal_derive = {{ path = {json.dumps(str(IDEAL))} }}"]
    if peer == "output":
        return [f"output_derive = {{ path = {json.dumps(str(OUTPUT))} }}"]
    return []


def snapshot_lorewrit(root):
    """Copies the files `cargo package` would publish from the checkout at
    `root`: what users build."""
    listed = subprocess.run(["cargo", "package", "--list", "--allow-dirty", "--offline"], cwd=root,
                            capture_output=True, text=True)
    if listed.returncode != 0:
        raise Failed(f"cargo package --list failed in {root}:\n{listed.stderr[-2000:]}")
    fresh = WORK / "lorewrit.new"
    rmtree(fresh)
    for name in listed.stdout.split():
        source = root / name
        if source.is_file():  # skips what cargo generates (.cargo_vcs_info.json, Cargo.toml.orig)
            (fresh / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, fresh / name)
    if not (fresh / "Cargo.toml").is_file():
        raise Failed("cargo package --list did not list Cargo.toml")
    # Same contents, same mtimes: cargo then sees an unchanged dependency and
    # the prepared workloads stay fresh from one run to the next.
    if SNAPSHOT.exists() and same_tree(SNAPSHOT, fresh):
        rmtree(fresh)
        return
    rmtree(SNAPSHOT)
    fresh.rename(SNAPSHOT)


def same_tree(a, b):
    def listing(root):
        return {p.relative_to(root): p.read_bytes() for p in root.rglob("*") if p.is_file()}
    return listing(a) == listing(b)


def write_if_changed(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    if path.exists() and path.read_text() == text:
        return False
    path.write_text(text)
    return True


def make_crate(name, peer, code, extra_deps=(), example=None, source="lib.rs"):
    """Writes a crate under CRATES, `code` as src/<source> (main.rs for a
    program); returns its directory."""
    d = CRATES / name
    toml = manifest(name, ("[dependencies]", [*dependency_lines(peer), *extra_deps]))
    if write_if_changed(d / "Cargo.toml", toml):
        (d / "Cargo.lock").unlink(missing_ok=True)
    write_if_changed(d / "src" / source, code)
    if example is not None:
        write_if_changed(d / "examples" / "agree.rs", example)
    return d


def locked(crate_dir):
    """{package: {version}} from a crate's Cargo.lock."""
    found = {}
    text = (crate_dir / "Cargo.lock").read_text()
    for name, version in re.findall(r'^name = "([^"]+)"\nversion = "([^"]+)"', text, re.M):
        found.setdefault(name, set()).add(version)
    return found


def major(version):
    parts = version.split(".")
    return parts[0] if parts[0] != "0" else ".".join(parts[:2])


def make_warm_macro(common):
    """A proc-macro crate standing for a project's other dependencies.

    It pulls every major version of syn, quote and proc-macro2 that some peer
    resolves to (syn with every feature a peer could ask for, as a real graph
    does), and cc as a build dependency: all in the host role, where the
    derives use them too.
    """
    deps, build_deps = [], []
    for name in sorted(common):
        for m in sorted(common[name]):
            key = f"{name.replace('-', '_')}_{m.replace('.', '_')}"
            features = ', features = ["full", "extra-traits", "visit", "visit-mut", "fold"]' if name == "syn" else ""
            line = f'{key} = {{ package = "{name}", version = "{m}"{features} }}'
            (build_deps if name == "cc" else deps).append(line)
    d = CRATES / "warm_macro"
    write_if_changed(d / "Cargo.toml", manifest(
        "warm_macro", ("[lib]", ["proc-macro = true"]), ("[dependencies]", deps),
        ("[build-dependencies]", build_deps)))
    write_if_changed(d / "build.rs", 'fn main() {\n    println!("cargo:rerun-if-changed=build.rs");\n}\n')
    write_if_changed(d / "src" / "lib.rs", "\n".join([
        "//! Stands for a project's other proc-macro dependencies; only built.",
        "use proc_macro::TokenStream;",
        "",
        "#[proc_macro]",
        "pub fn warm(input: TokenStream) -> TokenStream {",
        "    input",
        "}",
        "",
    ]))
    # The measured crates reach the macro through a plain library, so that it
    # is a dependency both when the template is built and when it is reused:
    # cargo gives a proc macro selected on its own other build settings.
    lib = CRATES / "warm_deps"
    write_if_changed(lib / "Cargo.toml", manifest(
        "warm_deps", ("[dependencies]", [f"warm_macro = {{ path = {json.dumps(str(d))} }}"])))
    write_if_changed(lib / "src" / "lib.rs", "//! Pulls the stand-in dependencies into a graph.\npub use warm_macro::warm;\n")
    return lib


# --------------------------------------------------------------------------
# Running cargo.

def cargo_env(target_dir):
    env = dict(os.environ)
    # Wrappers, flags and job settings of the caller's shell would change
    # what is measured; incremental mode is off because registry crates never
    # get it while path dependencies (lorewrit, the floor) would.
    for var in ("RUSTC_WRAPPER", "RUSTC_WORKSPACE_WRAPPER", "CARGO_BUILD_RUSTC_WRAPPER",
                "CARGO_BUILD_JOBS", "RUSTFLAGS", "CARGO_ENCODED_RUSTFLAGS",
                "CARGO_BUILD_RUSTFLAGS", "CARGO_BUILD_TARGET_DIR", "CARGO_PROFILE_DEV_INCREMENTAL"):
        env.pop(var, None)
    env["CARGO_INCREMENTAL"] = "0"
    env["CARGO_TERM_COLOR"] = "never"
    env["CARGO_TERM_PROGRESS_WHEN"] = "never"
    env["CARGO_TARGET_DIR"] = str(target_dir)
    return env


class Failed(Exception):
    pass


class Disturbed(Exception):
    """/dev/null stopped being a device while a command ran."""


def devnull_ok():
    return stat.S_ISCHR(os.stat("/dev/null").st_mode)


def wait_for_devnull(limit=600):
    # cargo and rustc read /dev/null as their input in places, and a tool
    # that writes its output there as root can replace it by a regular file;
    # builds then fail at random on whatever it holds. Someone restores it.
    if devnull_ok():
        return
    log("  /dev/null is a regular file: waiting for it to be restored (mknod -m 666 /dev/null c 1 3)")
    for _ in range(limit):
        time.sleep(1)
        if devnull_ok():
            return
    raise Failed("/dev/null is not a character device; restore it: mknod -m 666 /dev/null c 1 3")


def redo(measure, what):
    """Runs one measurement again from scratch if /dev/null broke under it."""
    for _ in range(3):
        try:
            return measure()
        except Disturbed:
            log(f"  {what}: /dev/null broke during the run; measuring again")
            wait_for_devnull()
    raise Failed(f"{what}: /dev/null kept breaking")


def run(cmd, cwd, target_dir, what, stdout_only=False, unstable=False, env=None):
    """Runs one cargo command; returns (wall s, cpu s, peak rss KiB, output).

    The output is stdout and stderr together, or stdout alone if asked.
    `unstable` sets RUSTC_BOOTSTRAP, for the compiler's -Z flags; `env`, if
    given, is the whole environment.
    """
    wait_for_devnull()
    LOGS.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryFile(mode="w+", dir=LOGS) as out, \
            tempfile.TemporaryFile(mode="w+", dir=LOGS) as err:
        start = time.perf_counter()
        env = dict(env) if env is not None else cargo_env(target_dir)
        if unstable:
            env["RUSTC_BOOTSTRAP"] = "1"
        proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=err if stdout_only else subprocess.STDOUT)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        text = out.read()
        if proc.returncode != 0 and stdout_only:
            text += err.read()
    if not devnull_ok():
        raise Disturbed(what)
    if proc.returncode != 0:
        name = re.sub(r"[^A-Za-z0-9_.-]+", "_", what)
        (LOGS / f"{name}.log").write_text(text)
        tail = "\n".join(text.splitlines()[-25:])
        raise Failed(f"{what}: `{' '.join(cmd)}` exited {proc.returncode}\n{tail}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, text


def prepare(cmd, cwd, target_dir, what, **kw):
    """An unmeasured command: run again if /dev/null broke under it."""
    return redo(lambda: run(cmd, cwd, target_dir, what, **kw), what)


# A job setting: an int (-jN), None (cargo's default) or TWO_CORES (cargo's
# default on a process pinned to two cores, as on a small CI machine).
TWO_CORES = "2cores"


def jobs_key(text):
    """A job setting as the command line and the results file spell it."""
    return None if text == "default" else text if text == TWO_CORES else int(text)


def jobs_text(jobs):
    return "default" if jobs is None else str(jobs)


def jobs_args(jobs):
    return [] if jobs is None or jobs == TWO_CORES else [f"-j{jobs}"]


def pinned(cmd, jobs):
    return ["taskset", "-c", "0-1", *cmd] if jobs == TWO_CORES else cmd


def fetch(crate_dir, offline):
    """Resolves once and downloads once; every measured build is offline."""
    args = ["--offline"] if offline else []
    if not (crate_dir / "Cargo.lock").exists():
        prepare(["cargo", "generate-lockfile", *args], crate_dir, WORK / "scratch", f"lock {crate_dir.name}")
    prepare(["cargo", "fetch", *args], crate_dir, WORK / "scratch", f"fetch {crate_dir.name}")


def compiled(text):
    return set(re.findall(r"^\s*Compiling (\S+) v", text, re.M))


def workload_warnings(text, krate):
    m = re.search(rf"`{krate}` \(lib\) generated (\d+) warnings?", text)
    return int(m.group(1)) if m else 0


def rmtree(path):
    shutil.rmtree(path, ignore_errors=True)


# --------------------------------------------------------------------------
# The measurements.

def rotated(peers, r):
    k = r % len(peers)
    return peers[k:] + peers[:k]


def fresh_crate(peer, offline):
    d = make_crate(f"fresh_{peer}", peer, render_lib([tiny_item()], peer))
    fetch(d, offline)
    return d


def part_fresh(peers, rounds, jobs_list, offline):
    """A: a clean `cargo build` of a crate that derives once."""
    crates = {peer: fresh_crate(peer, offline) for peer in peers}
    results = {}  # (jobs, peer) -> [(wall, cpu)]
    total = rounds * len(jobs_list) * len(peers)
    n = 0
    for r in range(-1, rounds):  # round -1 warms the disk cache, unrecorded
        for jobs in jobs_list:
            for peer in rotated(peers, r):
                target = BUILDS / f"fresh_{peer}"

                def measure(peer=peer, target=target, jobs=jobs):
                    rmtree(target)
                    result = run(pinned(["cargo", "build", "--offline", *jobs_args(jobs)], jobs),
                                 crates[peer], target, f"fresh {peer}")
                    rmtree(target)
                    return result
                wall, cpu, _, _ = redo(measure, f"fresh {peer}")
                if r >= 0:
                    n += 1
                    results.setdefault((jobs, peer), []).append((wall, cpu))
                    log(f"  A {n}/{total} {jobs_name(jobs)} {peer}: {wall:.2f}s wall {cpu:.2f}s cpu")
    return results


def part_warm(peers, rounds, jobs_list, offline):
    """B: the same build with the common dependencies already built."""
    # Whatever the peers share is prebuilt for all of them, in every major
    # version any of them resolves to, whichever subset is measured.
    common = {}
    for peer in BUILD_PEERS:
        for name, versions in locked(fresh_crate(peer, offline)).items():
            if name in COMMON_ROOTS:
                common.setdefault(name, set()).update(major(v) for v in versions)
    warm = make_warm_macro(common)
    extra = [f"warm_deps = {{ path = {json.dumps(str(warm))} }}"]
    crates = {}
    for peer in peers:
        d = make_crate(f"warm_{peer}", peer, render_lib([tiny_item()], peer), extra)
        fetch(d, offline)
        crates[peer] = d
        # The template is built where the measured builds run, so that every
        # path cargo fingerprints is the same when it is copied back.
        target = BUILDS / f"warm_{peer}"
        template = TEMPLATES / f"warm_{peer}"
        rmtree(target)
        rmtree(template)
        prepare(["cargo", "build", "--offline", "-p", "warm_deps"], d, target, f"warm template {peer}")
        TEMPLATES.mkdir(parents=True, exist_ok=True)
        target.rename(template)
    results = {}
    total = rounds * len(jobs_list) * len(peers)
    n = 0
    for r in range(-1, rounds):
        for jobs in jobs_list:
            for peer in rotated(peers, r):
                target = BUILDS / f"warm_{peer}"

                def measure(peer=peer, target=target, jobs=jobs):
                    rmtree(target)
                    shutil.copytree(TEMPLATES / f"warm_{peer}", target, symlinks=True)
                    result = run(pinned(["cargo", "build", "--offline", *jobs_args(jobs)], jobs),
                                 crates[peer], target, f"warm {peer}")
                    rmtree(target)
                    return result
                wall, cpu, _, text = redo(measure, f"warm {peer}")
                rebuilt = compiled(text) & set(COMMON + ["warm_macro", "warm_deps"])
                if rebuilt:
                    raise Failed(f"warm {peer}: the prebuilt {sorted(rebuilt)} were rebuilt")
                if r >= 0:
                    n += 1
                    results.setdefault((jobs, peer), []).append((wall, cpu))
                    log(f"  B {n}/{total} {jobs_name(jobs)} {peer}: {wall:.2f}s wall {cpu:.2f}s cpu")
    for peer in peers:
        rmtree(TEMPLATES / f"warm_{peer}")
    return results


AGREE_ITEMS = 60
# Part C's workload sizes unless --sizes says otherwise, smallest first: the
# one place they are set. Everything else follows them: the sizes lorewrit
# is held to PEER_LIMIT at (PEER_SIZES), the growth line from the smallest
# to the largest, and the floors' tables, which hold at least the largest.
SIZES = (500, 2000, 8000)
# --quick's: a smoke run's, too small for the peer target.
QUICK_SIZES = (100, 400)


def verify_agreement(peers, n, offline):
    """Every derive must print exactly what the model says, variant by variant."""
    items = [make_item(i) for i in range(n)]
    # The output floor is checked against lorewrit's own expansion below.
    checked = ["lorewrit"] + [p for p in peers if p != "lorewrit"] if "output" in peers else peers
    for peer in checked:
        name = f"agree_{peer}"
        example, expected = render_agree(items, name)
        d = make_crate(name, peer, render_lib(items, peer), example=example)
        fetch(d, offline)
        _, _, _, text = prepare(["cargo", "run", "--offline", "-q", "--example", "agree"],
                            d, BUILDS / name, f"agree {peer}", stdout_only=True)
        displays_as_expected(f"agree {peer}", expected, text)
    if "output" in peers:
        verify_output_floor()


def displays_as_expected(what, expected, text):
    """A program's output must be the expected lines, one a variant."""
    got = text.splitlines()
    wrong = [(i, e, g) for i, (e, g) in enumerate(zip(expected, got)) if e != g]
    if len(got) != len(expected) or wrong:
        detail = "; ".join(f"line {i}: expected {e!r}, got {g!r}" for i, e, g in wrong[:3])
        raise Failed(f"{what}: {len(got)} lines for {len(expected)} variants; {detail}")
    log(f"  {what}: {len(expected)} displays as expected")


# The workload after expansion, as the compiler prints it back; it prints
# `write!` expanded, its placeholders renumbered, so the macro calls
# themselves are compared as traced, token for token.
EXPANDED = ["cargo", "rustc", "--offline", "--lib", "--profile", "check", "--", "-Zunpretty=expanded"]
TRACED = ["cargo", "rustc", "--offline", "--lib", "--profile", "check", "--", "-Ztrace-macros"]
TRACE_NOTE = re.compile(r"= note: (expanding|to) `(.*?)`", re.S)


def verify_output_floor():
    """The output floor must hand over exactly what lorewrit emits. Both
    agreement crates go through the same printer, so identical impls print
    identically, and a wrong token in the floor's text shows as a differing
    line."""
    seen = {}
    for peer in ("lorewrit", "output"):
        d = CRATES / f"agree_{peer}"
        target = BUILDS / f"expanded_{peer}"
        os.utime(d / "src" / "lib.rs")  # a fresh check prints nothing
        _, _, _, expanded = prepare(EXPANDED, d, target, f"expand {peer}", stdout_only=True, unstable=True)
        os.utime(d / "src" / "lib.rs")
        _, _, _, traced = prepare(TRACED, d, target, f"trace {peer}", unstable=True)
        calls = [f"{kind} {' '.join(tokens.split())}" for kind, tokens in TRACE_NOTE.findall(traced)]
        seen[peer] = {"expanded": expanded.replace(DERIVE[peer], "DERIVE").splitlines(),
                      "traced macro calls": calls}
    for what in ("expanded", "traced macro calls"):
        mine, floor = seen["lorewrit"][what], seen["output"][what]
        if not mine:
            raise Failed(f"the output floor check: the compiler printed no {what} for lorewrit")
        if mine != floor:
            at = next((i for i, (a, b) in enumerate(zip(mine, floor)) if a != b), min(len(mine), len(floor)))

            def line(lines):
                return repr(lines[at]) if at < len(lines) else "the end"
            raise Failed(f"the output floor does not hand over lorewrit's output: {what}, line {at + 1} is "
                         f"{line(mine)} with lorewrit and {line(floor)} with the floor")
    log(f"  output floor: expands exactly as lorewrit ({len(seen['lorewrit']['expanded'])} lines, "
        f"{len(seen['lorewrit']['traced macro calls']) // 2} macro calls)")


# The compiler's own pass timer, for measurement only: `-Ztime-passes`
# needs RUSTC_BOOTSTRAP on a stable compiler. The workload is checked with
# it, dependencies too, so that the flag changes no fingerprint.
CHECK = ["cargo", "rustc", "--offline", "--lib", "--profile", "check", "--", "-Ztime-passes"]
EXPAND_PASS = re.compile(r"^time:\s+([\d.]+);.*\smacro_expand_crate$", re.M)


def expansion_time(text, what):
    m = EXPAND_PASS.search(text)
    if not m:
        raise Failed(f"{what}: the compiler printed no macro_expand_crate time")
    return float(m.group(1))


def part_expand(peers, rounds, sizes, offline):
    """C: the compiler's macro-expansion time for N generated types."""
    crates = {}
    for size in sizes:
        items = [make_item(i) for i in range(size)]
        for peer in peers:
            name = f"load_{peer}_{size}"
            d = make_crate(name, peer, render_lib(items, peer))
            fetch(d, offline)
            target = BUILDS / name
            _, _, _, text = prepare(CHECK, d, target, f"check {name}", unstable=True)
            warnings = workload_warnings(text, name)
            if warnings:
                raise Failed(f"{name}: the workload raised {warnings} warnings")
            crates[(size, peer)] = d
    results = {}  # (size, peer) -> [(wall, cpu, rss, expansion)]
    # Small workloads are cheap and noisier: give them more rounds.
    plan = {size: rounds * max(1, min(2, 2000 // size)) for size in sizes}
    total = sum(plan.values()) * len(peers)
    n = 0
    for size in sizes:
        for r in range(plan[size]):
            for peer in rotated(peers, r):
                d = crates[(size, peer)]

                def measure(d=d, peer=peer, size=size):
                    os.utime(d / "src" / "lib.rs")
                    return run(CHECK, d, BUILDS / f"load_{peer}_{size}", f"check {peer} {size}", unstable=True)
                wall, cpu, rss, text = redo(measure, f"check {peer} {size}")
                if not re.search(rf"Checking load_{peer}_{size} v", text) or compiled(text):
                    raise Failed(f"check {peer} {size}: expected only the workload to be checked")
                expansion = expansion_time(text, f"check {peer} {size}")
                n += 1
                results.setdefault((size, peer), []).append((wall, cpu, rss, expansion))
                log(f"  C {n}/{total} N={size} {peer}: expansion {expansion:.3f}s, check {wall:.3f}s wall, "
                    f"{rss // 1024} MiB")
    return results


# The compiler's entry into a derive: the call into the proc macro through
# the bridge (the server's side of every call it makes included) and the
# parse of what it returns. Named in full so that nothing nested in it
# matches too, which would switch counting off inside; the `*` takes in
# the parts of it that the compiler's build may have split off.
EXPAND_FN = "<rustc_expand::proc_macro::DeriveProcMacro as rustc_expand::base::MultiItemModifier>::expand*"
RUNNING = re.compile(r"^\s*Running `(.*)`$", re.M)
COUNT_SIZE = 400


def rustc_invocation(text, krate):
    """The environment and arguments of the crate's rustc from `cargo -vv`."""
    for line in RUNNING.findall(text):
        words = shlex.split(line)
        if krate in (b for a, b in zip(words, words[1:]) if a == "--crate-name"):
            env = {}
            while words and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0]):
                name, value = words.pop(0).split("=", 1)
                env[name] = value
            return env, words
    raise Failed(f"cargo -vv showed no rustc invocation for {krate}")


def callgrind_counts(path):
    """(instructions collected, calls into EXPAND_FN) from a callgrind file."""
    names, total, calls = {}, None, 0
    callee = None
    with open(path) as f:
        for line in f:
            m = re.match(r"^c?fn=\((\d+)\)(?: (.*))?$", line)
            if m:
                if m.group(2) is not None:
                    names[m.group(1)] = m.group(2).rstrip()
                callee = names.get(m.group(1)) if line.startswith("cfn=") else None
                continue
            if line.startswith("calls=") and callee is not None and fnmatch.fnmatchcase(callee, EXPAND_FN):
                calls += int(line.split("=", 1)[1].split()[0])
            if line.startswith(("summary:", "totals:")):
                total = int(line.split(":", 1)[1].split()[0])
    if total is None:
        raise Failed(f"{path}: no instruction total")
    return total, calls


def part_count(peers, size, offline):
    """E: instructions inside the compiler's derive expansion, counted by
    callgrind in the crate's own rustc invocation of `cargo check`."""
    items = [make_item(i) for i in range(size)]
    jobs = {}
    for peer in peers:
        name = f"load_{peer}_{size}"
        d = make_crate(name, peer, render_lib(items, peer))
        fetch(d, offline)
        # Cargo builds the dependencies natively here and shows how it runs
        # rustc on the crate; only that one invocation runs under valgrind.
        target = BUILDS / f"count_{peer}_{size}"
        os.utime(d / "src" / "lib.rs")
        _, _, _, text = prepare(["cargo", "check", "--offline", "--lib", "-vv"], d, target, f"count {name}")
        env, cmd = rustc_invocation(text, name)
        derives = sum(1 for line in (d / "src" / "lib.rs").read_text().splitlines()
                      if line.startswith("#[derive(") and DERIVE[peer] in line)
        jobs[peer] = (d, target, {**cargo_env(target), **env}, cmd, derives)
    out = WORK / "counts"
    out.mkdir(parents=True, exist_ok=True)

    def count(peer):
        d, target, env, cmd, derives = jobs[peer]
        data = out / f"{peer}_{size}.callgrind"
        data.unlink(missing_ok=True)
        argv = ["valgrind", "--tool=callgrind", "--dump-instr=no", "--collect-atstart=no",
                f"--toggle-collect={EXPAND_FN}", f"--callgrind-out-file={data}", *cmd]
        redo(lambda: run(argv, d, target, f"callgrind {peer}", env=env), f"callgrind {peer}")
        total, calls = callgrind_counts(data)
        if calls != derives or total <= 0:
            raise Failed(f"callgrind {peer}: {total} instructions in {calls} calls of {EXPAND_FN}, "
                         f"for {derives} derives in the crate")
        return total, derives

    results = {}
    # One valgrind process per derive, side by side: instruction counts do
    # not depend on what else runs.
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(len(peers), default_jobs() // 2))) as pool:
        for peer, (total, derives) in zip(peers, pool.map(count, peers)):
            results[peer] = {"instructions": total, "derives": derives}
            log(f"  E N={size} {peer}: {total} instructions in {derives} derives, {total / derives / 1e3:.1f}k each")
    return {"size": size, "counts": results, "valgrind": valgrind_version()}


def valgrind_version():
    found = subprocess.run(["valgrind", "--version"], capture_output=True, text=True)
    return found.stdout.strip()


# Part F: what the generated code costs when it runs. One enum, a variant a
# case, each case's value formatted again and again into one String.
RUN_PEERS = ["lorewrit", *RIVALS, "hand"]
# (case, its variant, the values of the variant's fields), in the order the
# program times them.
RUN_CASES = [
    ("unit", Variant("Closed", "unit", [], ["connection closed"]), []),
    ("named", Variant("Open", "named", [("path", "String"), ("line", "u32")], ["cannot open ", 0, " at line ", 1]),
     ["config.toml", 42]),
    ("tuple", Variant("Code", "tuple", [(None, "i64"), (None, "String")], ["code ", 0, " from ", 1]),
     [-3, "the upstream server"]),
    ("spec", Variant("Ratio", "named", [("ratio", "f64"), ("limit", "u64")],
                     ["ratio ", (0, ".2"), " over the limit of ", (1, ">8")]),
     [0.4567, 4096]),
]
RUN_ITEM = Item("Fault", True, False, "Failures of the timed program.", [v for _, v, _ in RUN_CASES])
RUN_ORDER = [case for case, _, _ in RUN_CASES]
RUN_CALLS = 2_000_000  # calls a batch; --quick takes QUICK_RUN_CALLS
QUICK_RUN_CALLS = 100_000
RUN_BATCHES = 5


def run_expected():
    """What each case must print, formatted here from the same values."""
    def formatted(value, spec):
        # Rust's precision on a float is Python's fixed-point one.
        return format(value, spec + "f" if isinstance(value, float) and "." in spec else spec)

    return [v.spell(lambda i, spec: formatted(values[i], spec)) for _, v, values in RUN_CASES]


def rust_literal(value):
    """A field's value spelled in Rust: a str as an owned String."""
    return f"String::from({json.dumps(value)})" if isinstance(value, str) else str(value)


def render_run_main(peer):
    """The timing program: the same types and harness for every derive."""
    cases = []
    for case, v, values in RUN_CASES:
        value = construct(v, f"Fault::{v.name}", [rust_literal(x) for x in values])
        cases.append(f'        ("{case}", {value}),')
    return "\n".join([
        "//! Generated: times `Display` of one value a case, written into a reused String.",
        "",
        "use std::fmt::Write as _;",
        "use std::hint::black_box;",
        "use std::time::Instant;",
        "",
        *render_item(RUN_ITEM, peer),
        "",
        "/// Writes `value` into `out`, cleared first, `calls` times; returns the",
        "/// nanoseconds a call. The value and the text pass through `black_box`, so",
        "/// that neither the formatting nor its result can be folded away.",
        "#[inline(never)]",
        "fn time(value: &Fault, out: &mut String, calls: u64) -> f64 {",
        "    let start = Instant::now();",
        "    for _ in 0..calls {",
        "        out.clear();",
        "        write!(out, \"{}\", black_box(value)).unwrap();",
        "        black_box(out.as_str());",
        "    }",
        "    start.elapsed().as_nanos() as f64 / calls as f64",
        "}",
        "",
        "fn main() {",
        "    let cases = [",
        *cases,
        "    ];",
        "    let arg = std::env::args().nth(1).expect(\"usage: --print | CALLS\");",
        "    if arg == \"--print\" {",
        "        for (_, value) in &cases {",
        "            println!(\"{value}\");",
        "        }",
        "        return;",
        "    }",
        "    let calls: u64 = arg.parse().expect(\"CALLS is a count\");",
        "    let mut out = String::with_capacity(256);",
        "    for (case, value) in &cases {",
        "        // A warm-up, then the median of the batches.",
        "        time(value, &mut out, calls / 4 + 1);",
        f"        let mut batches: Vec<f64> = (0..{RUN_BATCHES}).map(|_| time(value, &mut out, calls)).collect();",
        "        batches.sort_by(f64::total_cmp);",
        "        println!(\"{case} {:.4}\", batches[batches.len() / 2]);",
        "    }",
        "}",
        "",
    ])


def part_runtime(peers, rounds, calls, offline):
    """F: nanoseconds a `write!` of each case's value, in a release build of
    the same program with each derive, its output checked first."""
    binaries = {}
    expected = run_expected()
    for peer in peers:
        name = f"run_{peer}"
        d = make_crate(name, peer, render_run_main(peer), source="main.rs")
        fetch(d, offline)
        target = BUILDS / name
        prepare(["cargo", "build", "--release", "--offline"], d, target, f"build {name}")
        binaries[peer] = (d, target, target / "release" / name)
        _, _, _, text = prepare([str(binaries[peer][2]), "--print"], d, target, f"print {name}",
                                stdout_only=True)
        displays_as_expected(f"run {peer}", expected, text)
    results = {}  # peer -> [{case: ns a call}], one a round
    total = rounds * len(peers)
    n = 0
    for r in range(-1, rounds):  # round -1 warms the caches, unrecorded
        for peer in rotated(peers, r):
            d, target, binary = binaries[peer]
            # The program times itself: run's own figures are not used.
            _, _, _, text = prepare([str(binary), str(calls)], d, target, f"run {peer}", stdout_only=True)
            got = {case: float(ns) for case, ns in (line.split() for line in text.splitlines())}
            if sorted(got) != sorted(RUN_ORDER):
                raise Failed(f"run {peer}: printed {sorted(got)}")
            if r >= 0:
                n += 1
                results.setdefault(peer, []).append(got)
                log(f"  F {n}/{total} {peer}: " + ", ".join(f"{c} {ns:.2f}ns" for c, ns in got.items()))
    return {"calls": calls, "batches": RUN_BATCHES, "rounds": results}


def part_core(rounds):
    """D: CPU time of compiling the core as users' builds get it, all of
    core/src as one unit at -Og (what an unoptimised build uses)."""
    core = SNAPSHOT / "core"
    sources = sorted(p for p in (core / "src").rglob("*.cpp"))
    if not sources:
        raise Failed(f"no C++ sources under {core / 'src'}")
    unit = WORK / "core" / "unit.cpp"
    write_if_changed(unit, "".join(f'#include "{p}"\n' for p in sources))
    cmd = [os.environ.get("CXX", "g++"), "-std=c++17", "-Og", "-fPIC", "-I", str(core / "include"),
           "-I", str(core / "src"), "-c", str(unit), "-o", str(WORK / "core" / "unit.o")]
    results = []
    for r in range(-1, rounds):  # the first run warms the caches, unrecorded
        _, cpu, _, _ = prepare(cmd, WORK / "core", WORK / "scratch", "core compile")
        if r >= 0:
            results.append(cpu)
            log(f"  D {r + 1}/{rounds}: {cpu:.3f}s cpu")
    return {"cpu": results, "files": len(sources), "compiler": cmd[0]}


# --------------------------------------------------------------------------
# The report.

def med(xs):
    return statistics.median(xs) if xs else float("nan")


def bad(x):
    return x is None or (isinstance(x, float) and (math.isnan(x) or math.isinf(x)))


def fmt(x, spec=".2f", unit=""):
    return "n/a" if bad(x) else f"{x:{spec}}{unit}"


def estimate(stat, groups, reps=2000):
    """A figure and its 90% interval, resampling measured rounds.

    `groups` maps each group of paired series (the rounds of one job count or
    one workload size) to its round count; `stat(picks)` computes the figure
    from the round indices picked in every group. Rounds are resampled whole,
    so the pairing between derives measured in the same round is kept.
    """
    point = stat({g: list(range(k)) for g, k in groups.items()})
    if bad(point):
        return None
    if min(groups.values()) < 3:  # too few rounds for an interval to mean anything
        return point, float("nan"), float("nan")
    rng = random.Random(7)
    values = []
    for _ in range(reps):
        picks = {g: [rng.randrange(k) for _ in range(k)] for g, k in groups.items()}
        value = stat(picks)
        if not bad(value):
            values.append(value)
    if len(values) < reps:  # an undefined figure in any resample: no interval
        return point, float("nan"), float("nan")
    values.sort()
    return point, values[int(0.05 * len(values))], values[int(0.95 * len(values)) - 1]


def verdict(est, low, high):
    """met / MISSED when the whole interval agrees, else unresolved."""
    if est is None:
        return "n/a"
    point, lo, hi = est

    def inside(x):
        return (low is None or x >= low) and (high is None or x <= high)

    if not bad(lo) and not bad(hi):
        if inside(lo) and inside(hi):
            return "met"
        if (high is not None and lo > high) or (low is not None and hi < low):
            return "MISSED"
    return "met?" if inside(point) else "MISSED?"


def show(est, spec=".2f", unit="x", interval="90% CI "):
    """A figure and its interval, the interval's bounds after `interval`."""
    if est is None:
        return "n/a"
    point, lo, hi = est
    if bad(lo) or bad(hi):
        return fmt(point, spec, unit)
    return f"{fmt(point, spec, unit)} ({interval}{fmt(lo, spec)}..{fmt(hi, spec)})"


def table(header, rows):
    widths = [max(len(str(c)) for c in col) for col in zip(header, *rows)]
    lines = ["  " + "  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w)
                              for i, (c, w) in enumerate(zip(row, widths)))
             for row in [header] + rows]
    lines.insert(1, "  " + "  ".join("-" * w for w in widths))
    return lines


def jobs_name(jobs):
    if jobs == TWO_CORES:
        return "2 cores"
    return f"-j{jobs or default_jobs()}"


def report_build(title, results, peers, jobs_list):
    out = [title]
    header = ["derive"]
    for jobs in jobs_list:
        header += [f"{jobs_name(jobs)} wall", "cpu", "lorewrit/it"]
    rows = []
    for peer in peers:
        row = [LABEL[peer]]
        for jobs in jobs_list:
            runs = results.get((jobs, peer), [])
            lw = results.get((jobs, "lorewrit"), [])
            ratio = med([a[0] / b[0] for a, b in zip(lw, runs)]) if lw and runs else float("nan")
            row += [fmt(med([w for w, _ in runs]), unit="s"), fmt(med([c for _, c in runs]), unit="s"),
                    "" if peer == "lorewrit" else fmt(ratio, ".2f", "x")]
        rows.append(row)
    out += table(header, rows)
    out.append("  (medians; lorewrit/it is the median of the round-by-round ratios of wall times)")
    return out


def build_ratio(results, jobs, a, b):
    """a's wall time over b's: the median of the round-by-round ratios."""
    x, y = results.get((jobs, a), []), results.get((jobs, b), [])
    k = min(len(x), len(y))
    return estimate(lambda p: med([x[i][0] / y[i][0] for i in p[0]]), {0: k}) if k else None


def report(args, fresh, warm, expand, core=None, count=None, runtime=None):
    lines = []
    figures = {}  # what the targets judge, by targets_of's keys
    peers = args.peers
    lines.append(f"lorewrit build, expansion and run-time benchmark ({args.rustc}, {default_jobs()} cores, "
                 f"{args.rounds} rounds)")
    if "lorewrit" in peers:
        lines.append(f"lorewrit at {args.revision}")
    lines.append("")
    if fresh:
        lines += report_build("A. Fresh tree: clean `cargo build` of a crate deriving once",
                              fresh, build_peers(peers), args.jobs)
        lines.append("")
        figures.update({("A", jobs): build_ratio(fresh, jobs, "lorewrit", "thiserror") for jobs in args.jobs})
    if warm:
        lines += report_build("B. Warm tree: the same, with syn, quote, proc-macro2 and cc already built "
                              "(marginal cost)", warm, build_peers(peers), args.jobs)
        lines.append("")
        figures.update({("B", jobs): build_ratio(warm, jobs, "lorewrit", "thiserror") for jobs in args.jobs})
    if expand:
        figures.update(report_expand(args, expand, lines))
    if core:
        figures.update(report_core(core, fresh, lines))
    if count:
        figures.update(report_count(count, lines))
    if runtime:
        report_runtime(runtime, lines)
    targets = judge(args, figures)
    if targets:
        lines.append("Targets (met/MISSED: the whole 90% interval agrees; met?/MISSED?: the median does, "
                     "the interval does not)")
        for text, ok in targets:
            lines.append(f"  [{ok:>7}] {text}")
    return "\n".join(lines)


def revision(root):
    """The measured checkout's commit, marked if its tree differs from it."""
    described = subprocess.run(["git", "-C", str(root), "describe", "--always",
                                "--dirty=, with uncommitted changes"], capture_output=True, text=True)
    return described.stdout.strip() if described.returncode == 0 else "an unversioned tree"


def ratio(a, b):
    """a / b, defined only when both are positive: an overhead at or below
    zero is noise, and no ratio of it means anything."""
    return a / b if not bad(a) and not bad(b) and a > 0 and b > 0 else float("nan")


# The targets: regression lines the project holds, each judged on its whole
# 90% interval (bench/README.md says where each comes from).
FRESH_LIMIT = 0.30  # A at -j2: lorewrit's wall time over thiserror's
WARM_LIMIT = 0.85  # B at -j2: the same
PEER_LIMIT = 0.30  # C: lorewrit's per-derive overhead over the faster peer's
GROWTH = (0.90, 1.10)  # C: lorewrit's per-derive overhead at the largest N over the smallest's
CORE_LIMIT = 0.48  # D: seconds of CPU
COUNT_LIMIT = 475e3  # E: lorewrit's instructions per derive
# The sizes PEER_LIMIT holds at: part C's but the smallest, the noisiest,
# whose ratio is reported only.
PEER_SIZES = SIZES[1:]


def targets_of(args):
    """The target lines a run with these options judges, in the report's
    order: (key, what, low, high, bound as shown, the figure as shown).
    The report judges the figure it finds under each key; --dry-run lists
    them. A part whose figures are missing judges nothing."""
    if "lorewrit" not in args.peers:
        return []

    def upto(limit):
        return f"<= {limit:.2f}x"

    out = []
    if "thiserror" in args.peers:
        for part, name, limit in (("A", "A fresh", FRESH_LIMIT), ("B", "B warm", WARM_LIMIT)):
            if part in args.parts:
                out += [((part, jobs), f"{name} {jobs_name(jobs)}: lorewrit/thiserror wall", None, limit,
                         upto(limit), show) for jobs in args.jobs if jobs == 2]
    fast = [p for p in RIVALS if p in args.peers]
    if "C" in args.parts:
        if fast:
            out += [(("C", n), f"C N={n}: lorewrit per-derive expansion overhead / the faster of "
                     f"{' and '.join(fast)}", None, PEER_LIMIT, upto(PEER_LIMIT), show)
                    for n in args.sizes if n in PEER_SIZES]
        if len(args.sizes) > 1:
            out.append((("C", "growth"), f"C growth: lorewrit per-derive expansion overhead "
                        f"N={max(args.sizes)} / N={min(args.sizes)}", *GROWTH,
                        f"{GROWTH[0]:.2f}x..{GROWTH[1]:.2f}x", show))
    if "D" in args.parts:
        out.append((("D",), "D core compile CPU", None, CORE_LIMIT, f"<= {CORE_LIMIT:.2f} s",
                    lambda est: show(est, ".3f", " s")))
    if "E" in args.parts:
        out.append((("E",), f"E N={args.count_size}: lorewrit instructions per derive", None, COUNT_LIMIT,
                    f"<= {COUNT_LIMIT / 1e3:.0f}k", lambda est: f"{est[0] / 1e3:.1f}k"))
    return out


def judge(args, figures):
    """The report's target lines: each of targets_of's whose figure the run has."""
    return [(f"{what}: {shown(figures[key])}, target {bound}", verdict(figures[key], low, high))
            for key, what, low, high, bound, shown in targets_of(args) if key in figures]


def overhead(expand, n, peer, picks):
    """Median per-derive expansion overhead over the hand-written baseline's
    in the same round, seconds."""
    runs, hand = expand.get((n, peer), []), expand.get((n, "hand"), [])
    if not runs or not hand:
        return float("nan")
    return med([runs[i][3] - hand[i][3] for i in picks]) / n


def expand_rounds(expand, n, peers):
    return min(len(expand.get((n, p), [])) for p in peers)


def report_expand(args, expand, lines):
    peers, sizes = args.peers, args.sizes
    small, big = min(sizes), max(sizes)
    rounds = {n: expand_rounds(expand, n, peers) for n in sizes}
    derives = [p for p in peers if p != "hand"]

    def over(n, peer, picks):
        return overhead(expand, n, peer, picks)

    def growth_of(peer, k):
        return ratio(over(big, peer, k[big]), over(small, peer, k[small]))

    def peer_ratio(n, k):
        return ratio(over(n, "lorewrit", k[n]), min(over(n, p, k[n]) for p in fast))

    lines.append("C. Expansion: the compiler's own macro-expansion time (-Ztime-passes, macro_expand_crate) "
                 "in `cargo check` of N generated types (medians)")
    lines += table(["derive"] + [f"N={n}" for n in sizes] + [f"whole check N={big}"],
                   [[LABEL[p]] + [fmt(med([r[3] for r in expand.get((n, p), [])]), ".3f", "s") for n in sizes]
                    + [fmt(med([r[0] for r in expand.get((big, p), [])]), ".2f", "s")] for p in peers])
    lines.append(f"  (rounds: {', '.join(f'N={n}: {rounds[n]}' for n in sizes)}; the whole check's wall time "
                 "is context only)")
    lines.append("")
    lines.append("   Per-derive overhead: expansion time minus the hand-written baseline's in the same round, over N")
    rows = []
    for p in derives:
        rows.append([LABEL[p]] + [show(estimate(lambda k, n=n, p=p: over(n, p, k[n]) * 1e6, {n: rounds[n]}),
                                       ".1f", "") for n in sizes])
    lines += table(["derive"] + [f"N={n} (us)" for n in sizes], rows)
    # lorewrit against the floors, and how much of its cost its prescribed
    # output alone accounts for: figures, not targets.
    pairs = [(a, b) for a, b in (("lorewrit", "ideal"), ("output", "ideal"), ("lorewrit", "output"))
             if a in peers and b in peers]
    fast = [p for p in RIVALS if p in peers]
    for n in sizes:
        for a, b in pairs:
            est = estimate(lambda k, n=n, a=a, b=b: ratio(over(n, a, k[n]), over(n, b, k[n])), {n: rounds[n]})
            lines.append(f"  C N={n}: per-derive overhead, {LABEL[a]} / {LABEL[b]}: {show(est)}")
        if "lorewrit" in peers and fast and n not in PEER_SIZES:
            lines.append(f"  C N={n}: per-derive overhead, lorewrit / the faster of {' and '.join(fast)}: "
                         f"{show(estimate(lambda k, n=n: peer_ratio(n, k), {n: rounds[n]}))}")
    lines.append("")
    header = ["derive", f"peak rustc RSS N={big}", "vs hand-written", f"per-derive N={big} / N={small}"]
    rows = []

    def rss(p, k):
        return med([expand[(big, p)][i][2] for i in k]) if (big, p) in expand else float("nan")

    for p in peers:
        growth = ""
        if p != "hand" and len(sizes) > 1:
            growth = show(estimate(lambda k, p=p: growth_of(p, k), {big: rounds[big], small: rounds[small]}))
        rows.append([LABEL[p], fmt(rss(p, range(rounds[big])) / 1024, ".0f", " MiB"),
                     "" if p == "hand" else fmt(rss(p, range(rounds[big])) / rss("hand", range(rounds[big])),
                                                ".3f", "x"),
                     growth])
    lines += table(header, rows)
    lines.append("  (growth 1.00x is linear; n/a where an overhead is not above zero)")
    if "lorewrit" in peers:
        est = estimate(lambda k: rss("lorewrit", k[big]) / rss("hand", k[big]), {big: rounds[big]})
        lines.append(f"  C memory N={big}: lorewrit peak rustc RSS / hand-written: {show(est, '.3f')}")
    lines.append("")

    figures = {}
    if "lorewrit" not in peers:
        return figures
    if fast:
        for n in sizes:
            if n in PEER_SIZES:
                figures[("C", n)] = estimate(lambda k, n=n: peer_ratio(n, k), {n: rounds[n]})
    if len(sizes) > 1:
        figures[("C", "growth")] = estimate(lambda k: growth_of("lorewrit", k),
                                            {big: rounds[big], small: rounds[small]})
    return figures


def report_core(core, fresh, lines):
    cpu = core["cpu"]
    est = estimate(lambda k: med([cpu[i] for i in k[0]]), {0: len(cpu)})
    lines.append(f"D. The core's compile cost: its {core['files']} files of core/src as one unit, "
                 f"{core['compiler']} -std=c++17 -Og")
    lines.append(f"  CPU time: {show(est, '.3f', ' s')}")
    if fresh:
        # Beside what a whole fresh build of each derive costs in CPU time.
        for jobs in sorted({j for j, _ in fresh}, key=str):
            parts = [f"{LABEL[p]} {fmt(med([c for _, c in fresh[(jobs, p)]]), unit='s')}"
                     for p in BUILD_PEERS if (jobs, p) in fresh]
            lines.append(f"  fresh build CPU at {jobs_name(jobs)}: " + ", ".join(parts))
    lines.append("")
    return {("D",): est}


def report_count(count, lines):
    if "skipped" in count:
        lines += [f"E. Expansion's instruction count: skipped, {count['skipped']}", ""]
        return {}
    size, counts = count["size"], count["counts"]

    def each(p):
        return counts[p]["instructions"] / counts[p]["derives"] if p in counts else float("nan")

    lines.append(f"E. Expansion's instruction count: instructions inside the compiler's DeriveProcMacro::expand "
                 f"(callgrind) in the `cargo check` rustc of N={size} generated types")
    rows = [[LABEL[p], f"{c['instructions']:,}", str(c["derives"]), fmt(each(p) / 1e3, ".1f", "k"),
             "" if p == "output" else fmt(each(p) / each("output"), ".2f", "x"),
             "" if p == "output" else fmt((each(p) - each("output")) / 1e3, "+.1f", "k")]
            for p, c in counts.items()]
    lines += table(["derive", "instructions", "derives", "per derive", "vs output floor", "above it"], rows)
    lines.append(f"  ({count['valgrind']}; the bridge's calls into the compiler and the parse of the output "
                 "are inside; one run, the count barely varies)")
    pairs = [(a, b) for a, b in (("lorewrit", "ideal"), ("output", "ideal")) if a in counts and b in counts]
    for a, b in pairs:
        lines.append(f"  E N={size}: instructions per derive, {LABEL[a]} / {LABEL[b]}: {fmt(each(a) / each(b))}x")
    lines.append("")
    if "lorewrit" not in counts:
        return {}
    # Counted once: the figure is its own interval.
    mine = each("lorewrit")
    return {("E",): (mine, mine, mine)}


# The sum of the cases' times: one call of each.
ALL_CASES = "all four"


def run_ns(runtime, peer, case, i):
    """Nanoseconds a call of the case, or of all four, in round i."""
    got = runtime["rounds"][peer][i]
    return sum(got[c] for c in RUN_ORDER) if case == ALL_CASES else got[case]


def run_ratio(runtime, a, b, case=ALL_CASES):
    """a's time a call over b's: the median of the round-by-round ratios."""
    rounds = runtime["rounds"]
    if a not in rounds or b not in rounds:
        return None
    k = min(len(rounds[a]), len(rounds[b]))
    return estimate(lambda p: med([run_ns(runtime, a, case, i) / run_ns(runtime, b, case, i) for i in p[0]]),
                    {0: k})


def run_median(runtime, peer, case=ALL_CASES):
    got = runtime["rounds"].get(peer, [])
    return med([run_ns(runtime, peer, case, i) for i in range(len(got))])


def report_runtime(runtime, lines):
    peers = [p for p in RUN_PEERS if p in runtime["rounds"]]
    rounds = min(len(runtime["rounds"][p]) for p in peers)
    cases = RUN_ORDER + [ALL_CASES]
    lines.append(f"F. Run time of the generated code: ns a `write!` of each case's value into a reused String, "
                 f"release build (medians of {rounds} rounds; a round's figure is the median of "
                 f"{runtime['batches']} batches of {runtime['calls']:,} calls)")
    lines += table(["derive"] + cases,
                   [[LABEL[p]] + [fmt(run_median(runtime, p, c), ".2f", " ns") for c in cases] for p in peers])
    lines.append("  (unit: a unit variant; named, tuple: two fields of that kind; spec: `{ratio:.2}` and "
                 "`{limit:>8}`; all four: one call of each)")
    if "hand" in peers:
        lines.append("")
        lines += table(["over hand-written"] + cases,
                       [[LABEL[p]] + [show(run_ratio(runtime, p, "hand", c)) for c in cases]
                        for p in peers if p != "hand"])
        lines.append("  (medians of the round-by-round ratios)")
    for b in RIVALS:
        if "lorewrit" in peers and b in peers:
            lines.append(f"  F {ALL_CASES}: lorewrit / {LABEL[b]}: {show(run_ratio(runtime, 'lorewrit', b))}")
    lines.append("")


# --------------------------------------------------------------------------
# The results file, and the README's section of headline figures made from
# it: the same figures as the report's, with the same intervals (the
# resampling is seeded), so that a results file always gives the same text.

RESULTS = BENCH / "results" / "results.json"  # the run the README shows
CHART = BENCH / "results" / "chart.png"
README = ROOT / "README.md"
SECTION_BEGIN = "<!-- bench results: written by `bench/run --readme` from bench/results/results.json -->"
SECTION_END = "<!-- end of bench results -->"


def rustc_version():
    return subprocess.run(["rustc", "--version"], capture_output=True, text=True).stdout.strip()


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "an unknown CPU"


def machine(args, load_before, load_after, minutes):
    """What the run was measured on, for the README."""
    return {
        "cores": default_jobs(),
        "cpu": cpu_model(),
        "date": time.strftime("%Y-%m-%d", time.gmtime()),
        "rustc": args.rustc,
        "commit": args.revision,
        "rounds": args.rounds,
        "quick": args.quick,
        "load": [round(load_before, 1), round(load_after, 1)],
        "minutes": round(minutes, 1),
    }


def load_results(path):
    """A results file as the report's own structures."""
    raw = json.loads(Path(path).read_text())

    def keyed(part, key):
        out = {}
        for name, rows in (raw.get(part) or {}).items():
            setting, peer = name.rsplit("/", 1)
            out[(key(setting), peer)] = [tuple(r) for r in rows]
        return out

    return {"fresh": keyed("fresh", jobs_key), "warm": keyed("warm", jobs_key), "expand": keyed("expand", int),
            "count": raw.get("count"), "runtime": raw.get("runtime"), "machine": raw.get("machine") or {}}


def headline(res):
    """The README's rows: (part, what, the chart's name for it, {peer: figure}, {peer: lorewrit over it}).
    A and B name the job setting they show, which is -j2 unless the run had none."""
    rows = []
    for part, letter, what, short in (("fresh", "A", "Clean build", "clean build"),
                                      ("warm", "B", "Build with syn, quote, proc-macro2 and cc already built",
                                       "warm build")):
        data = res[part]
        settings = {j for j, _ in data}
        if not settings:
            continue
        jobs = 2 if 2 in settings else sorted(settings, key=str)[0]
        flag = {None: "", TWO_CORES: " on 2 cores"}.get(jobs, f" -j{jobs}")
        figures = {p: fmt(med([w for w, _ in data[(jobs, p)]]), ".2f", " s")
                   for p in RIVALS + ["lorewrit", "hand"] if (jobs, p) in data}
        ratios = {p: build_ratio(data, jobs, "lorewrit", p) for p in RIVALS + ["hand"]}
        rows.append((letter, f"{what}, `cargo build{flag}`, wall time", f"{short},{flag}" if flag else short,
                     figures, ratios))
    expand = res["expand"]
    if expand:
        n = max(size for size, _ in expand)

        def over(p, picks):
            return overhead(expand, n, p, picks) * 1e6

        def rounds(*peers):
            return expand_rounds(expand, n, [*peers, "hand"])

        figures = {p: fmt(over(p, range(rounds(p))), ".1f", " us")
                   for p in RIVALS + ["lorewrit"] if (n, p) in expand}
        if (n, "hand") in expand:
            figures["hand"] = "(baseline)"
        ratios = {p: estimate(lambda k, p=p: ratio(over("lorewrit", k[0]), over(p, k[0])),
                              {0: rounds("lorewrit", p)}) if rounds("lorewrit", p) else None for p in RIVALS}
        rows.append(("C", f"Expansion time per derive, above hand-written impls', N={n}", "expansion per derive",
                     figures, ratios))
    count = res["count"]
    if count and "counts" in count:
        counts = count["counts"]

        def each(p):
            return counts[p]["instructions"] / counts[p]["derives"]

        figures = {p: fmt(each(p) / 1e3, ",.1f", "k") for p in RIVALS + ["lorewrit"] if p in counts}
        # One count, which barely varies: no interval.
        ratios = {p: (each("lorewrit") / each(p), float("nan"), float("nan"))
                  for p in RIVALS if p in counts and "lorewrit" in counts}
        rows.append(("E", f"Instructions per derive, N={count['size']}", "instructions per derive", figures,
                     ratios))
    runtime = res["runtime"]
    if runtime:
        figures = {p: fmt(run_median(runtime, p), ".1f", " ns") for p in RUN_PEERS if p in runtime["rounds"]}
        ratios = {p: run_ratio(runtime, "lorewrit", p) for p in RIVALS + ["hand"]}
        rows.append(("F", "Run time of `Display`: one `write!` of each of four values", "run time of Display",
                     figures, ratios))
    return rows


def section(res):
    """The README's results section, between its markers."""
    m = res["machine"]
    columns = ["lorewrit", *RIVALS, "hand"]
    lines = ["| | " + " | ".join(LABEL[p] for p in columns) + " | "
             + " | ".join(f"lorewrit / {LABEL[p]}" for p in columns[1:]) + " |",
             "|---|" + "---:|" * (2 * len(columns) - 1)]
    for letter, what, _, figures, ratios in headline(res):
        cells = [figures.get(p, "") for p in columns] + [show(ratios[p], interval="") if p in ratios else ""
                                                       for p in columns[1:]]
        lines.append(f"| {letter}. {what} | " + " | ".join(cells) + " |")

    def para(text):
        # Wrapped at 78 columns, never inside a code span.
        kept = re.sub(r"`[^`]*`", lambda m: m.group(0).replace(" ", "\0"), text)
        return [line.replace("\0", " ") for line in textwrap.wrap(kept, 78, break_on_hyphens=False)] + [""]

    intro = (f"The figures of one run of `bench/run` on one machine: {m.get('cores', '?')} cores "
             f"({m.get('cpu', 'an unknown CPU')}), {m.get('date', 'an unknown date')}, "
             f"{m.get('rustc', 'an unknown toolchain')}, lorewrit at {m.get('commit', 'an unknown commit')}, "
             f"{m.get('rounds', '?')} rounds, 1-minute load average {m['load'][0]} before and "
             f"{m['load'][1]} after." if "load" in m else "The figures of one run of `bench/run` on one machine.")
    if m.get("quick"):
        intro += " This was a quick smoke run (`bench/run --quick`), not one to compare by."
    if max(m.get("load", [0])) > 1.5:
        intro += " Other work was running on the machine meanwhile, which skews the timings."
    out = [SECTION_BEGIN, "### Results", ""]
    out += para(intro + " Another machine, toolchain or load gives other figures: `bench/run` measures "
                "yours (see `bench/README.md`).")
    out += para("Each ratio divides lorewrit's figure by the one its column names; lower is better. It is "
                "the median of the round-by-round ratios, with its 90% interval in brackets, except for the "
                "instruction count, which is counted once.")
    out += lines + [""]
    out += ["![lorewrit's figures over thiserror's and derive_more's](bench/results/chart.png)", ""]
    out += para("`bench/run --readme` writes this section and the chart from `bench/results/results.json`, "
                "the results of that run; `bench/run --readme bench/target/results.json` first copies a new "
                "run's results there. `cargo xtask test` fails when this section is not what the command makes "
                "of the committed file.")
    return "\n".join(out[:-1] + [SECTION_END]) + "\n"


def readme_parts():
    """README.md split around the results section."""
    text = README.read_text()
    begin, end = text.find(SECTION_BEGIN), text.find(SECTION_END)
    if begin < 0 or end < begin:
        raise Failed(f"README.md has no results section between {SECTION_BEGIN!r} and {SECTION_END!r}")
    end += len(SECTION_END) + 1
    return text[:begin], text[begin:end], text[end:]


def write_chart(res):
    """lorewrit's ratios, each with its interval, as a bar chart."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        log("matplotlib is not installed (pip install -r bench/requirements.txt): the chart is not written")
        return False
    rows = [(f"{letter}. {short}", ratios) for letter, _, short, _, ratios in headline(res)]
    fig, ax = plt.subplots(figsize=(9, 1.6 + 0.75 * len(rows)))
    height = 0.38
    for k, (peer, colour) in enumerate(zip(RIVALS, ("#4c72b0", "#dd8452"))):
        ys, xs, errors = [], [], [[], []]
        for y, (_, ratios) in enumerate(rows):
            est = ratios.get(peer)
            if est is None:
                continue
            point, lo, hi = est
            ys.append(y + (k - 0.5) * height)
            xs.append(point)
            errors[0].append(0 if bad(lo) else point - lo)
            errors[1].append(0 if bad(hi) else hi - point)
        ax.barh(ys, xs, height, xerr=errors, color=colour, capsize=3, label=f"lorewrit / {LABEL[peer]}")
        for y, x, above in zip(ys, xs, errors[1]):
            ax.text(x + above + 0.01, y, f"{x:.2f}x", va="center", fontsize=8)
    ax.axvline(1, color="black", linewidth=0.8)
    ax.set_yticks(range(len(rows)), [name for name, _ in rows])
    ax.invert_yaxis()
    ax.set_xlim(0, max(1.2, ax.get_xlim()[1] + 0.1))
    ax.set_xlabel("lorewrit's figure over the other derive's: lower is better (whiskers: 90% intervals)")
    m = res["machine"]
    ax.set_title(f"lorewrit beside thiserror and derive_more: {m.get('cores', '?')} cores, {m.get('cpu', '')}, "
                 f"{m.get('date', '')}", fontsize=10)
    fig.legend(loc="lower center", ncol=2, fontsize=9, frameon=False)
    fig.tight_layout(rect=(0, 0.07, 1, 1))
    CHART.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(CHART, dpi=100, metadata={"Software": None})
    plt.close(fig)
    return True


def publish(path):
    """Writes the README's results section and the chart from a results
    file, copying it to RESULTS first if it is another."""
    path = Path(path).resolve()
    if path != RESULTS:
        RESULTS.parent.mkdir(parents=True, exist_ok=True)
        RESULTS.write_text(json.dumps(json.loads(path.read_text()), indent=1) + "\n")
        log(f"copied {path} to {RESULTS.relative_to(ROOT)}")
    res = load_results(RESULTS)
    before, _, after = readme_parts()
    README.write_text(before + section(res) + after)
    log("README.md: the results section written")
    if write_chart(res):
        log(f"{CHART.relative_to(ROOT)} written")
    return 0


def check_readme():
    """The README's section must be what `--readme` makes of RESULTS."""
    if not RESULTS.is_file():
        log(f"{RESULTS.relative_to(ROOT)} is missing")
        return 1
    _, shown, _ = readme_parts()
    made = section(load_results(RESULTS))
    status = 0
    if shown != made:
        sys.stdout.writelines(difflib.unified_diff(shown.splitlines(True), made.splitlines(True),
                                                   "README.md", "bench/run --readme"))
        log("README.md's results section is not what `bench/run --readme` makes of bench/results/results.json")
        status = 1
    if not CHART.is_file():
        log(f"{CHART.relative_to(ROOT)} is missing: `bench/run --readme` writes it (with matplotlib)")
        status = 1
    if status == 0:
        log("README.md's results section is bench/results/results.json's")
    return status


# --------------------------------------------------------------------------

def build_peers(peers):
    return [p for p in peers if p in BUILD_PEERS]


def run_peers(peers):
    return [p for p in peers if p in RUN_PEERS]


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="bench/run",
        description="Build, expansion and run-time cost of lorewrit beside thiserror 2, derive_more 2, "
                    "hand-written impls and a no-op derive.")
    p.add_argument("--only", default=",".join(PEERS),
                   help=f"comma-separated derives to measure (default: all of {','.join(PEERS)})")
    p.add_argument("--parts", default="A,B,C,D,E,F",
                   help="which parts to run: A (fresh), B (warm), C (expansion), D (the core's compile cost), "
                        "E (expansion's instruction count), F (run time of the generated code)")
    p.add_argument("--rounds", type=int, default=5, help="measured rounds per figure (default 5)")
    p.add_argument("--sizes", default=",".join(map(str, SIZES)),
                   help=f"workload sizes N for part C (default {','.join(map(str, SIZES))})")
    p.add_argument("--count-size", type=int, default=COUNT_SIZE, metavar="N",
                   help=f"workload size N for part E (default {COUNT_SIZE})")
    p.add_argument("--run-calls", type=int, default=None, metavar="N",
                   help=f"calls a batch in part F (default {RUN_CALLS:,}, or {QUICK_RUN_CALLS:,} with --quick)")
    p.add_argument("--jobs", default=None,
                   help=f"job settings for parts A and B: N, default, {TWO_CORES} (pinned to cores 0-1); "
                        f"default 2,default,{TWO_CORES}, or 2 with --quick")
    p.add_argument("--quick", action="store_true",
                   help="a smoke run: 2 rounds, -j2 only, N=100,400; not for publishing")
    p.add_argument("--offline", action="store_true", help="never touch the network (needs a previous run)")
    p.add_argument("--lorewrit", type=Path, default=ROOT, metavar="DIR",
                   help="the lorewrit checkout to measure, e.g. a worktree of an older commit "
                        "(default: this repository)")
    p.add_argument("--no-verify", action="store_true", help="skip checking that every derive prints the same text")
    p.add_argument("--readme", nargs="?", const=RESULTS, type=Path, metavar="RESULTS",
                   help="measure nothing: write README.md's results section and its chart from a results file "
                        "(default bench/results/results.json; another is copied there first)")
    p.add_argument("--dry-run", action="store_true",
                   help="measure nothing: print the rows, parts, sizes and targets a run with these options has")
    p.add_argument("--readme-check", action="store_true",
                   help="measure nothing: fail if README.md's results section is not what --readme makes of "
                        "bench/results/results.json")
    args = p.parse_args(argv)
    args.lorewrit = args.lorewrit.resolve()
    if not (args.lorewrit / "Cargo.toml").is_file():
        p.error(f"--lorewrit {args.lorewrit}: no Cargo.toml there")
    args.peers = [x for x in args.only.split(",") if x]
    for peer in args.peers:
        if peer not in PEERS:
            p.error(f"unknown derive {peer!r}; choose from {', '.join(PEERS)}")
    args.peers = [x for x in PEERS if x in args.peers]
    args.parts = set(args.parts.upper().replace(",", ""))
    if args.quick:
        args.rounds = 2
        args.sizes = ",".join(map(str, QUICK_SIZES))
    if args.jobs is None:
        args.jobs = "2" if args.quick else f"2,default,{TWO_CORES}"
    if args.run_calls is None:
        args.run_calls = QUICK_RUN_CALLS if args.quick else RUN_CALLS
    args.sizes = [int(x) for x in args.sizes.split(",")]
    args.jobs = [jobs_key(x) for x in args.jobs.split(",")]
    if args.rounds < 1:
        p.error("--rounds must be at least 1")
    if args.count_size < 1:
        p.error("--count-size must be at least 1")
    if args.run_calls < 1:
        p.error("--run-calls must be at least 1")
    if "C" in args.parts and "hand" not in args.peers:
        p.error("part C measures against the hand-written baseline: include `hand` in --only")
    return args


def plan(args):
    """What a run with these options measures and judges, measuring nothing."""
    lines = [f"rows: {', '.join(LABEL[p] for p in args.peers)}; {args.rounds} rounds",
             f"parts: {', '.join(sorted(args.parts))}"]
    if args.parts & {"A", "B"}:
        lines.append(f"A, B: {', '.join(jobs_name(jobs) for jobs in args.jobs)}")
    if "C" in args.parts:
        lines.append(f"C: N = {', '.join(map(str, args.sizes))}")
    if "E" in args.parts:
        lines.append(f"E: N = {args.count_size}")
    if {"ideal", "output"} & set(args.peers):
        lines.append(f"the floors' tables: {floor_items(args)} items")
    lines.append("targets:")
    lines += [f"  {what}: target {bound}" for _, what, _, _, bound, _ in targets_of(args)]
    return "\n".join(lines)


def floor_items(args):
    """How many items the floors' tables hold: every workload's and the
    display check's, and never fewer than the largest default workload's, so
    that part E counts the same lookup whichever sizes part C is given."""
    return max(*SIZES, *args.sizes, args.count_size, AGREE_ITEMS)


def main(argv):
    args = parse_args(argv)
    try:
        if args.dry_run:
            print(plan(args))
            return 0
        if args.readme_check:
            return check_readme()
        if args.readme:
            return publish(args.readme)
    except Failed as e:
        log(f"error: {e}")
        return 1
    WORK.mkdir(parents=True, exist_ok=True)
    args.rustc = rustc_version()  # for the report and the results file alike
    # Named as it stood when the run began, as the snapshot is taken then.
    args.revision = revision(args.lorewrit)
    started = time.perf_counter()
    load_before = os.getloadavg()[0]
    fresh = warm = expand = core = count = runtime = None
    if "E" in args.parts and not shutil.which("valgrind"):
        log("E: skipped: valgrind is not installed (.ci/run installs it)")
        args.parts.discard("E")
        count = {"skipped": "valgrind is not installed"}
        if not args.parts:
            return 77
    try:
        # B resolves every peer; the output floor is checked against lorewrit.
        if "lorewrit" in args.peers or args.parts & {"B", "D"} or ("output" in args.peers and not args.no_verify):
            snapshot_lorewrit(args.lorewrit)
        if "ideal" in args.peers:
            # One table for every workload and the display check alike.
            make_ideal([make_item(i) for i in range(floor_items(args))])
        if "output" in args.peers:
            make_output_floor([make_item(i) for i in range(floor_items(args))])
        if not args.no_verify:
            log("verifying that every derive displays the same texts")
            verify_agreement(args.peers, AGREE_ITEMS, args.offline)
        if "A" in args.parts:
            log("A: fresh tree")
            fresh = part_fresh(build_peers(args.peers), args.rounds, args.jobs, args.offline)
        if "B" in args.parts:
            log("B: warm tree")
            warm = part_warm(build_peers(args.peers), args.rounds, args.jobs, args.offline)
        if "C" in args.parts:
            log("C: expansion")
            expand = part_expand(args.peers, args.rounds, args.sizes, args.offline)
        if "D" in args.parts:
            log("D: the core's compile cost")
            core = part_core(args.rounds)
        if "E" in args.parts and any(DERIVE[p] for p in args.peers):
            log("E: expansion's instruction count")
            count = part_count([p for p in args.peers if DERIVE[p]], args.count_size, args.offline)
        if "F" in args.parts and run_peers(args.peers):
            log("F: run time of the generated code")
            # A run is a second or so: twice the rounds cost little.
            runtime = part_runtime(run_peers(args.peers), 2 * args.rounds, args.run_calls, args.offline)
    except Failed as e:
        log(f"error: {e}")
        return 1
    text = report(args, fresh, warm, expand, core, count, runtime)
    elapsed = time.perf_counter() - started
    load_after = os.getloadavg()[0]
    text += (f"\n\nMeasured in {elapsed / 60:.1f} minutes; 1-minute load average "
             f"{load_before:.1f} before, {load_after:.1f} after.")
    if max(load_before, load_after) > 1.5:
        text += "\nThe machine was busy: other work skews these figures; rerun on a quiet one."
    print(text)
    (WORK / "report.txt").write_text(text + "\n")
    raw = {
        "machine": machine(args, load_before, load_after, elapsed / 60),
        "fresh": {f"{jobs_text(j)}/{p}": v for (j, p), v in (fresh or {}).items()},
        "warm": {f"{jobs_text(j)}/{p}": v for (j, p), v in (warm or {}).items()},
        "expand": {f"{n}/{p}": v for (n, p), v in (expand or {}).items()},
        "core": core,
        "count": count,
        "runtime": runtime,
    }
    (WORK / "results.json").write_text(json.dumps(raw, indent=1) + "\n")
    # The README's table of this run, from the file just written.
    (WORK / "results.md").write_text(section(load_results(WORK / "results.json")))
    log("saved: bench/target/report.txt, results.json and results.md (the README's table of this run; "
        "`bench/run --readme bench/target/results.json` puts it into README.md)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
