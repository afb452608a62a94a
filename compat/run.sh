#!/usr/bin/env bash
# Checks the crate the way its users meet it:
#   - the lint crate builds under strict lints, and clippy's pedantic group
#     finds nothing in it, generated code least of all;
#   - a #![no_std] crate and crates of editions 2015, 2018, 2021 and 2024
#     build and pass their tests;
#   - the derive's errors read the same in crates of editions 2015, 2018 and
#     2024, at the items they are about, a macro's items too, and no path in
#     them fails to resolve;
#   - the compiler's suggested fix for a misspelt placeholder, applied as an
#     editor's quick fix is, repairs an override, while a doc comment, which
#     the compiler can only mark whole, loses the comment to it;
#   - crates and modules without the implicit prelude, of editions 2015, 2021
#     and 2024, build and display what they should;
#   - rust-analyzer shows the derive's errors at the lines and columns where
#     rustc reports them, in crates of editions 2015, 2021 and 2024, with and
#     without the implicit prelude, and in a #![no_std] crate;
#   - rust-analyzer's hover on the derive, in a `use` and in a derive list,
#     shows the derive's documentation;
#   - a #![no_std] crate of derived items builds with every allow-by-default
#     lint of rustc denied;
#   - the examples print what compat/expected/ holds, and the README's quick
#     start prints what the README shows;
#   - the C++ core compiles without warnings under g++ and clang++, and the
#     crate builds and works with either as CXX;
#   - the documentation builds without warnings;
#   - `cargo package` succeeds, the package holds the core and nothing of the
#     repository's test tooling, and a user crate builds against the unpacked
#     package.
#   - without a C++ compiler the build stops with a short message that says
#     what was tried and how to fix it;
#   - the core's compile goes through the compiler wrapper that RUSTC_WRAPPER
#     names where the cc crate's would (sccache and its kind), with CXX taken
#     apart as the cc crate does;
#   - the build path of hosts other than Unix, through the cc crate, builds a
#     crate that works, and gives an MSVC-like compiler /EHsc and /utf-8;
#   - build.sh's unity units hold each source once at every job count, and
#     are fewer than jobs only where more would not make the heaviest lighter;
#   - build.sh's archive path, which macOS and every target whose linker
#     cannot take an object by name take, builds a crate that works on this
#     host, its archive holding this build's units alone; and each target OS
#     gets its link form and C++ library (c++ on macOS, CXXSTDLIB first);
#   - the derive's examples that use thiserror (its Error derive next to
#     lorewrit's Display, `#[error(transparent)]`, enums of `#[cfg]` variants)
#     print what the documentation shows, or fail with the error it shows;
#   - the code the derive's documentation shows it generating, and the
#     bench's output floor, are what it generates, as the compiler prints
#     both back.
#
#   compat/run.sh [CHECK...]          only the named checks
#   compat/run.sh --except CHECK...   every check but the named ones
#
# CHECK is a name from the list at the end (lints, no_std, editions,
# edition-errors, quick-fix, no-prelude, ra-diagnostics, ra-hover, strict-lints,
# examples, g++, clang++, readme, docs, package, no-cxx, wrapper, cc-build,
# units, archive, thiserror, doc-expansion, bench-floor). A check whose tool
# is missing says what it needs and is skipped. The script fails if any check
# failed, or under CI=true if any was skipped; it exits with 77 if every
# selected check was skipped.
#
# The compat crates build in target/compat (or $COMPAT_TARGET_DIR), so repeated
# runs are incremental; only the examples use the main target directory.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
compat=$root/compat
# The checks' Python shares compat/cargo_messages.py; none of it is cached
# in the source tree, whose folders some checks list.
export PYTHONDONTWRITEBYTECODE=1
target=${COMPAT_TARGET_DIR:-$root/target/compat}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

selected=()
except=0
if [ "${1:-}" = --except ]; then
  except=1
  shift
fi
selected=("$@")

wanted() {
  local name
  for name in "${selected[@]}"; do
    [ "$name" = "$1" ] && return $except
  done
  [ "${#selected[@]}" -eq 0 ] || [ "$except" = 1 ]
}

# Exit status 77 from a check: a tool it needs is missing, and it has said
# which.
ran=0
failures=()
skips=()
check() {
  local key=$1 name=$2 status=0
  shift 2
  wanted "$key" || return 0
  echo "==> $name"
  "$@" || status=$?
  if [ "$status" -eq 0 ]; then
    echo "    ok"
    ran=$((ran + 1))
  elif [ "$status" -eq 77 ]; then
    echo "    skipped"
    skips+=("$name")
  else
    echo "    FAILED: $name"
    failures+=("$name")
    ran=$((ran + 1))
  fi
}

in_crate() {
  local dir=$1
  shift
  (cd "$compat/$dir" && CARGO_TARGET_DIR=$target "$@")
}

# Lists clippy's findings from its JSON messages, each marked as coming from
# generated code or from the crate's own source. A finding counts as
# generated when the derive's expansion is in its backtrace, or when it points
# at display text (a doc comment or a `lorewrit` attribute), which is where
# the generated format string and its arguments carry their spans.
report_findings() {
  PYTHONPATH="$compat" python3 - "$1" <<'EOF'
import re, sys

from cargo_messages import compiler_messages

derive = re.compile(r"derive\(([\w:]*::)?Display\)")
doc_lint = re.compile(r"(^|::)(doc_|missing_.*doc|too_long_first_doc)")

def expansions(span):
    while span and span.get("expansion"):
        span = span["expansion"]
        yield span.get("macro_decl_name", "")
        span = span.get("span")

findings = 0
for message in compiler_messages(sys.argv[1]):
    if message["level"] not in ("warning", "error") or not message.get("code"):
        continue
    code = message["code"]["code"]
    spans = message["spans"]
    primary = next((s for s in spans if s["is_primary"]), spans[0] if spans else None)
    generated = any(derive.search(name) for s in spans for name in expansions(s))
    if primary and not doc_lint.search(code):
        text = primary["text"][0]["text"].lstrip() if primary["text"] else ""
        generated |= text.startswith(("///", "/**", "#[doc", "#[lorewrit"))
    where = f"{primary['file_name']}:{primary['line_start']}" if primary else "?"
    origin = "GENERATED CODE" if generated else "crate source"
    print(f"    {origin}: {code} at {where}: {message['message']}")
    findings += 1
sys.exit(1 if findings else 0)
EOF
}

lint_crate() {
  in_crate lints cargo build -q || return 1
  local json=$scratch/clippy.json status=0
  in_crate lints cargo clippy -q --message-format=json -- -D clippy::all -D clippy::pedantic \
    >"$json" || status=$?
  if command -v python3 >/dev/null 2>&1; then
    report_findings "$json" || status=1
  elif [ "$status" -ne 0 ]; then
    echo "    clippy reported findings (python3 is needed to tell where they come from):"
    in_crate lints cargo clippy -q -- -D clippy::all -D clippy::pedantic
  fi
  return "$status"
}

have_python3() {
  command -v python3 >/dev/null 2>&1 && return 0
  echo "    python3 not found: apt-get install python3"
  return 1
}

# Prints the errors in a build's JSON messages that the sources do not
# expect, and the expected ones that are missing; fails if there are any. A
# source line `// error: MESSAGE` expects one error with that message whose
# primary span starts on the line below.
expected_errors() {
  PYTHONPATH="$compat" python3 - "$@" <<'EOF'
import os, re, sys

from cargo_messages import compiler_messages

expected = {}
for path in sys.argv[2:]:
    with open(path) as source:
        for number, line in enumerate(source, 1):
            match = re.match(r"\s*// error: (.*)$", line)
            if match:
                expected[(os.path.basename(path), number + 1, match.group(1))] = 0

unexpected = []
for message in compiler_messages(sys.argv[1]):
    if message["level"] != "error" or message["message"].startswith("aborting due to"):
        continue
    primary = next((s for s in message["spans"] if s["is_primary"]), None)
    key = (os.path.basename(primary["file_name"]), primary["line_start"], message["message"]) \
        if primary else None
    if expected.get(key) == 0:
        expected[key] = 1
    else:
        unexpected.append(message["rendered"])

for (name, number, text), seen in sorted(expected.items()):
    if not seen:
        print(f"    not reported: {name}:{number}: {text}")
for rendered in unexpected:
    print("    not expected:")
    for line in rendered.rstrip("\n").split("\n"):
        print("    | " + line)
sys.exit(0 if all(expected.values()) and not unexpected else 1)
EOF
}

# The derive's own errors at the items they are about, in a crate of
# `edition` (tests/diagnostics has them for 2021). The crate's two binaries
# hold the errors of expansion and of name resolution: the compiler reports
# no resolution error after an expansion error.
edition_errors() {
  local edition=$1 json=$scratch/edition-errors-$1.json
  have_python3 || return 77
  in_crate "edition_errors/$edition" cargo check -q --locked --keep-going --message-format=json \
    >"$json" 2>"$json.log"
  expected_errors "$json" "$compat/edition_errors/rejected.rs" \
    "$compat/edition_errors/unresolved.rs" && return 0
  grep -v '^error: could not compile' "$json.log" | sed 's/^/    | /'
  return 1
}

# rust-analyzer shows each of the derive's errors where rustc reports it: at
# the item, variant or text it is about, not at the derive. Each crate of
# compat/ra_diagnostics declares errors.rs, whose `//@` lines say where each
# error goes; cargo gives rustc's errors and `rust-analyzer diagnostics` the
# editor's, with the derive built by cargo and expanded by the toolchain's
# proc-macro server, as in an editor.
have_rust_analyzer() {
  have_python3 || return 1
  if ! rust-analyzer --version >/dev/null 2>&1; then
    echo "    rust-analyzer not found: rustup component add rust-analyzer"
    return 1
  fi
  # Without the standard library's source rust-analyzer resolves no `core`.
  if [ ! -d "$(rustc --print sysroot)/lib/rustlib/src/rust/library/core" ]; then
    echo "    the standard library's source not found: rustup component add rust-src"
    return 1
  fi
}

ra_diagnostics() {
  local dir name out status=0
  have_rust_analyzer || return 77
  for dir in "$compat"/ra_diagnostics/*/; do
    name=$(basename "$dir")
    out=$scratch/ra-diagnostics-$name
    in_crate "ra_diagnostics/$name" cargo check -q --locked --keep-going --message-format=json \
      >"$out.json" 2>"$out.log"
    # It fails when it finds an error, as it must here.
    (cd "$dir" && CARGO_TARGET_DIR=$target rust-analyzer diagnostics .) >"$out.ra" 2>"$out.ra.log"
    python3 "$compat/ra_diagnostics/check.py" "$compat/ra_diagnostics/errors.rs" "$out.json" \
      "$out.ra" "$dir" && continue
    status=1
    grep -v '^error: could not compile' "$out.log" | sed 's/^/    | cargo: /'
    # No macro error at all: rust-analyzer expanded nothing, its log says why.
    grep -q 'Ra("macro-error"' "$out.ra" || tail -n 15 "$out.ra.log" | sed 's/^/    | /'
  done
  return "$status"
}

# rust-analyzer shows the derive's documentation on hover: an LSP session in
# compat/ra_hover, a crate that uses and derives Display, hovers each
# `Display` there once the proc-macro server expands the derive, and expects
# the documentation that src/lib.rs gives the derive.
ra_hover() {
  have_rust_analyzer || return 77
  derive_docs >"$scratch/derive-docs.md"
  in_crate ra_hover python3 hover.py . "$scratch/derive-docs.md"
}

# Applies to FILE, in place, every replacement that the errors in a build's
# JSON messages suggest for it, as an editor's quick fix would, whatever
# their applicability; prints each. Fails if none suggests one.
apply_suggestions() {
  PYTHONPATH="$compat" python3 - "$1" "$2" <<'EOF'
import os, sys

from cargo_messages import compiler_messages

path = sys.argv[2]
edits = []
def suggestions(message):
    for child in message["children"]:
        for span in child["spans"]:
            if span.get("suggested_replacement") is not None and \
                    os.path.basename(span["file_name"]) == os.path.basename(path):
                yield span
        yield from suggestions(child)
for message in compiler_messages(sys.argv[1]):
    if message["level"] == "error":
        edits.extend(suggestions(message))
if not edits:
    print(f"    no error suggests a replacement in {path}")
    sys.exit(1)
source = open(path, "rb").read()
for span in sorted(edits, key=lambda s: s["byte_start"], reverse=True):
    old = source[span["byte_start"]:span["byte_end"]].decode()
    print(f"    line {span['line_start']}: {old!r} becomes {span['suggested_replacement']!r}")
    source = source[:span["byte_start"]] + span["suggested_replacement"].encode() + \
        source[span["byte_end"]:]
open(path, "wb").write(source)
EOF
}

# compat/quick_fix's two binaries, each with a misspelt placeholder that the
# compiler reports where its `// error:` line says, and the compiler's
# suggestion applied to a copy: the override's then names the field and
# prints it, the doc comment is gone in favour of the name and the binary
# no longer builds.
quick_fix() {
  local crate=$scratch/quick-fix bin json status=0
  have_python3 || return 77
  cp -R "$compat/quick_fix" "$crate"
  sed -i "s|path = \"../..\"|path = \"$root\"|" "$crate/Cargo.toml"
  for bin in override doc; do
    json=$scratch/quick-fix-$bin.json
    (cd "$crate" && CARGO_TARGET_DIR=$target cargo check -q --locked --bin "$bin" \
      --message-format=json) >"$json" 2>/dev/null
    expected_errors "$json" "$crate/src/bin/$bin.rs" &&
      apply_suggestions "$json" "$crate/src/bin/$bin.rs" || return 1
  done
  grep -qxF '    #[lorewrit("cannot read `{path}`")]' "$crate/src/bin/override.rs" ||
    { echo "    the fix did not make the override name the field"; status=1; }
  (cd "$crate" && CARGO_TARGET_DIR=$target cargo run -q --locked --bin override) \
    >"$scratch/quick-fix.out" 2>&1 || status=1
  echo 'cannot read `a.txt`' | diff -u - "$scratch/quick-fix.out" ||
    { echo "    the fixed override does not print the field"; status=1; }
  if grep -q '///' "$crate/src/bin/doc.rs" || ! grep -qx '    path' "$crate/src/bin/doc.rs"; then
    echo "    the doc comment's fix did something else than replace the comment"
    status=1
  fi
  if (cd "$crate" && CARGO_TARGET_DIR=$target cargo check -q --locked --bin doc) >/dev/null 2>&1; then
    echo "    the doc comment's fix builds"
    status=1
  fi
  return "$status"
}

# Lists the compiler's findings in JSON messages, each with where it comes
# from: GENERATED CODE when the derive's expansion is among its spans, or
# when it points at the item's own tokens (which the implementation repeats)
# and the control build, the same source without the derive, lacks it.
strict_findings() {
  PYTHONPATH="$compat" python3 - "$1" "$2" <<'EOF'
import re, sys

from cargo_messages import compiler_messages

derive = re.compile(r"derive\(([\w:]*::)?Display\)")
summary = re.compile(r"aborting due to|\d+ warnings? emitted")

def messages(path):
    for message in compiler_messages(path):
        if message["spans"] or not summary.match(message["message"]):
            yield message

def expansions(message):
    for span in message["spans"]:
        while span and span.get("expansion"):
            yield span["expansion"].get("macro_decl_name", "")
            span = span["expansion"].get("span")
    for child in message["children"]:
        yield from expansions(child)

def primary(message):
    return next((s for s in message["spans"] if s["is_primary"]), None)

def key(message):
    span = primary(message)
    return message["message"], span and (span["file_name"], span["line_start"], span["column_start"])

own = {key(message) for message in messages(sys.argv[2])}
for message in messages(sys.argv[1]):
    if any(derive.search(name) for name in expansions(message)):
        origin = "GENERATED CODE"
    elif key(message) not in own:
        origin = "GENERATED CODE (at the item's own tokens)"
    else:
        origin = "crate source"
    span = primary(message)
    where = f"{span['file_name']}:{span['line_start']}" if span else "?"
    code = message["code"]["code"] if message.get("code") else message["level"]
    print(f"    {origin}: {code} at {where}: {message['message']}")
    for line in message["rendered"].rstrip("\n").split("\n"):
        print("    | " + line)
EOF
}

# Builds compat/strict_lints with every allow-by-default lint rustc lists in
# `rustc -W help` denied, and warnings too. Lints this toolchain calls
# unknown when given them are unstable, and left out. No other lint is left
# out: the crate's own code passes every one (documented, Debug and Copy
# items, no lifetime or bound it does not use), so what fires is the
# derive's. On failure the same source is built without the derive, to tell
# the two apart.
strict_lints() {
  local rustc=${RUSTC:-rustc} lints unstable lint flags=() json=$scratch/strict.json
  local control=$scratch/strict-control
  have_python3 || return 77
  lints=$("$rustc" -W help | awk '/^Lint checks provided/ { on = 1; next }
    /^Lint groups provided/ { on = 0 } on && $2 == "allow" { gsub("-", "_", $1); print $1 }')
  grep -qx missing_docs <<<"$lints" ||
    { echo "    found no allow-by-default lint in \`$rustc -W help\`"; return 1; }
  for lint in $lints; do flags+=(-D "$lint"); done
  echo '//! Takes every lint.' >"$scratch/probe.rs"
  unstable=$("$rustc" --crate-type lib --emit metadata -o "$scratch/probe.rmeta" "${flags[@]}" \
    "$scratch/probe.rs" 2>&1 | sed -n 's/^warning: unknown lint: `\(.*\)`$/\1/p')
  flags=(-D warnings)
  for lint in $lints; do
    grep -qx "$lint" <<<"$unstable" || flags+=(-D "$lint")
  done
  echo "    $(((${#flags[@]} - 2) / 2)) allow-by-default lints denied; left out as unstable:" \
    "$(echo $unstable)"
  in_crate strict_lints cargo rustc -q --locked --lib --message-format=json -- "${flags[@]}" \
    >"$json" 2>"$json.log" && return 0
  mkdir -p "$control/src"
  cp "$compat/strict_lints/Cargo.lock" "$control/"
  sed "s|path = \"../..\"|path = \"$root\"|" "$compat/strict_lints/Cargo.toml" >"$control/Cargo.toml"
  sed -E -e 's/derive\(Display(, )?/derive(/' -e 's/^use lorewrit::Display;$//' \
    -e 's/^ *#\[(prefix_enum_doc_attributes|ignore_extra_doc_attributes|lorewrit\(.*\))\]$//' \
    "$compat/strict_lints/src/lib.rs" >"$control/src/lib.rs"
  (cd "$control" && CARGO_TARGET_DIR=$target cargo rustc -q --locked --lib --message-format=json \
    -- "${flags[@]}") >"$control.json" 2>/dev/null
  strict_findings "$json" "$control.json"
  grep -v '^error: could not compile' "$json.log" | sed 's/^/    | /'
  return 1
}

# Runs in the main target directory, where the repository's own build has
# already compiled the examples.
examples() {
  local expected name status=0
  for expected in "$compat"/expected/*.txt; do
    name=$(basename "$expected" .txt)
    if ! (cd "$root" && cargo run -q --example "$name") >"$scratch/$name.out"; then
      echo "    example $name failed to run"
      status=1
    elif ! diff -u "$expected" "$scratch/$name.out"; then
      echo "    example $name printed something else than compat/expected/$name.txt"
      status=1
    fi
  done
  return "$status"
}

# Compiles the core with warnings as errors: the warnings the build enables,
# plus -Wpedantic, with optimisation on so that flow-based warnings show up
# too. Each source on its own, and all of them as the one translation unit
# that build.rs compiles. Objects go to the scratch directory: never point a
# compiler's output at /dev/null, which some toolchains replace when run as
# root.
core_warnings() {
  local cxx=$1 objects=$scratch/objects-$1 jobs file
  jobs=$(nproc 2>/dev/null || echo 2)
  mkdir -p "$objects"
  (cd "$root/core/src" && find . -name '*.cpp' | sort | sed 's|^\./||') >"$objects/sources"
  while read -r file; do
    echo "#include \"$file\""
  done <"$objects/sources" >"$objects/unity.cpp"
  (cd "$root" && { sed 's|^|core/src/|' "$objects/sources"; echo "$objects/unity.cpp"; } |
    xargs -P "$jobs" -I{} sh -c \
      'exec "$1" -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -Icore/include -Icore/src \
         -c "$2" -o "$3/$(echo "$2" | tr / _).o"' \
      sh "$cxx" {} "$objects")
}

# Builds the crate with CXX set to `cxx` and runs the no_std crate's tests on
# it. core_warnings always sees every source; this check also fails on any
# warning that build.rs passes on when it rebuilds the core (cargo shows
# those only without -q).
core_with() {
  local cxx=$1 log=$scratch/build-$1.log
  (cd "$compat/no_std" && CXX=$cxx CARGO_TARGET_DIR=$target/cxx-$cxx cargo build --tests) \
    >"$log" 2>&1 || { cat "$log"; return 1; }
  if grep -q '^warning' "$log"; then
    grep '^warning' "$log"
    return 1
  fi
  (cd "$compat/no_std" && CXX=$cxx CARGO_TARGET_DIR=$target/cxx-$cxx cargo test -q) >"$log" 2>&1 ||
    { cat "$log"; return 1; }
}

# The core without warnings, and the crate built and tested with CXX=cxx.
compiler() {
  local cxx=$1 status=0
  if ! command -v "$cxx" >/dev/null 2>&1; then
    case $cxx in
      g++) echo "    g++ not found: apt-get install g++" ;;
      clang++) echo "    clang++ not found: apt-get install clang" ;;
      *) echo "    $cxx not found" ;;
    esac
    return 77
  fi
  echo "    $("$cxx" --version | head -n 1)"
  core_warnings "$cxx" || { echo "    $cxx: the core has warnings"; status=1; }
  core_with "$cxx" || { echo "    $cxx: building the crate with CXX=$cxx failed"; status=1; }
  return "$status"
}

# Without a C++ compiler to run, the build script stops with the short
# message below (stderr, exit status 1) instead of a panic and its backtrace.
# The compiler is named once as CXX and once in the target-specific form,
# whose '-' the shell that runs the build would lose. A scratch target
# directory each, so that no earlier build of the core is reused.
no_cxx() {
  local log status=0 expected setting host
  host=$(rustc -vV | sed -n 's/^host: //p')
  for setting in CXX "CXX_$host"; do
    log=$scratch/no-cxx-$setting.log
    if (cd "$compat/no_std" && env "$setting=lorewrit-missing-cxx" \
      CARGO_TARGET_DIR="$scratch/no-cxx-$setting" cargo build) >"$log" 2>&1; then
      echo "    the build succeeded with $setting=lorewrit-missing-cxx"
      status=1
      continue
    fi
    for expected in \
      "lorewrit compiles its C++17 core when the crate is built, but no C++ compiler could be run." \
      "tried: $setting=lorewrit-missing-cxx: " \
      "fix: install g++ or clang++ (on Debian: apt-get install g++), or set CXX to a C++17 compiler." \
      "build-script-build\` (exit status: 1)"; do
      grep -qF -- "$expected" "$log" || { echo "    $setting: missing from the output: $expected"; status=1; }
    done
    if grep -E 'panicked|stack backtrace' "$log"; then
      echo "    $setting: the build script panicked"
      status=1
    fi
    [ "$status" -eq 0 ] || sed 's/^/    | /' "$log"
  done
  return "$status"
}

# A program that appends its name and its arguments, each in brackets, to
# `calls` in its directory and then runs the command it was given, as a
# compiler wrapper does. Named c++ it stands for the compiler and only writes
# the object file; named cl it stands for an MSVC-like one and writes
# nothing. It is linked as each NAME.
recorder() {
  local dir=$1 name
  shift
  mkdir -p "$dir"
  cat >"$dir/record" <<EOF
#!/bin/sh
line=\${0##*/}:
for arg; do line="\$line [\$arg]"; done
# One write, as the compilers run side by side.
printf '%s\n' "\$line" >>"$dir/calls"
case \${0##*/} in
  cl) exit 0 ;;
  c++) while [ \$# -gt 1 ]; do [ "\$1" = -o ] && : >"\$2"; shift; done ;;
  *) exec "\$@" ;;
esac
EOF
  chmod +x "$dir/record"
  for name in "$@"; do
    mkdir -p "$dir/$(dirname "$name")"
    ln -sf "$dir/record" "$dir/$name"
  done
}

# The lorewrit build directory with the one build script output under a
# target directory's debug build.
out_dir() {
  local dirs=("$1"/debug/build/lorewrit-*/out)
  [ "${#dirs[@]}" -eq 1 ] && [ -d "${dirs[0]}" ] || { echo "    not one OUT_DIR of lorewrit in $1"; return 1; }
  echo "${dirs[0]}"
}

# Runs settings.awk, and through it build.sh, as build.rs runs them, for
# the package at DIR with OUT_DIR=OUT and the programs in BIN first on PATH.
# No other variable is set than those below, for one job on Linux, and the
# given ones, which take their place.
build_script() {
  local dir=$1 bin=$2 out=$3
  shift 3
  (cd "$dir" && env -i PATH="$bin:$PATH" TARGET=lorewrit-test CARGO_MANIFEST_DIR="$dir" \
    OUT_DIR="$out" NUM_JOBS=1 CARGO_CFG_TARGET_OS=linux "$@" awk -f core/compile/settings.awk)
}

# A row of a case table, given what it should give, what it gave and the
# variables it was run with: fails, and says so, when the two differ.
same() {
  local expected=$1 actual=$2
  shift 2
  [ "$actual" = "$expected" ] && return 0
  echo "    with $*:"
  echo "      expected: $expected"
  echo "      got:      $actual"
  return 1
}

# The programs that compiled the core's unit when settings.awk runs with
# one job, the recorder's programs first on PATH and the given variables
# alone set, each program with its first argument:
# `sccache [c++] | c++ [-std=c++17]`.
compile_chain() {
  local bin=$1 out
  shift
  out=$(mktemp -d "$scratch/chain.XXXXXX")
  : >"$bin/calls"
  build_script "$root" "$bin" "$out" TARGET="$host" "$@" \
    >"$out/output" 2>&1 || { sed 's/^/    | /' "$out/output"; return 1; }
  sed 's/^\([^:]*\): \(\[[^]]*\]\).*/\1 \2/' "$bin/calls" | paste -sd '|' | sed 's/|/ | /g'
}

# The core's compile goes through the wrapper that RUSTC_WRAPPER names where
# the cc crate would take it (sccache, cachepot, buildcache, kache), unless
# CXX names one itself. First settings.awk alone, case by case; then a build
# of the no_std crate with RUSTC_WRAPPER naming a recorder called sccache,
# which cargo also runs rustc through: each unit of the core must be among
# its calls.
wrapper() {
  local bin=$scratch/wrapper w status=0 name expected actual out unit units=0
  local dir=$target/wrapper calls=$scratch/wrapper-build/calls host
  host=$(rustc -vV | sed -n 's/^host: //p')
  recorder "$bin" c++ "with space/c++" sccache SCCACHE.exe cachepot buildcache kache \
    ccache rustc-wrapper mywrap
  w=RUSTC_WRAPPER=$bin/sccache
  chain() {
    expected=$1
    shift
    actual=$(compile_chain "$bin" "$@") && same "$expected" "$actual" "$@" || status=1
  }
  chain "sccache [c++] | c++ [-std=c++17]" "$w"
  for name in SCCACHE.exe cachepot buildcache kache; do
    chain "$name [c++] | c++ [-std=c++17]" "RUSTC_WRAPPER=$bin/$name"
  done
  for name in ccache rustc-wrapper; do
    chain "c++ [-std=c++17]" "RUSTC_WRAPPER=$bin/$name"
  done
  chain "c++ [-std=c++17]"
  chain "ccache [c++] | c++ [-std=c++17]" "$w" "CXX=ccache c++"
  chain "ccache [c++] | c++ [-std=c++17]" "$w" "CXX_$host= ccache  c++ "
  chain "sccache [c++] | c++ [-DLOREWRIT_FROM_CXX]" "$w" "CXX=c++ -DLOREWRIT_FROM_CXX"
  chain "mywrap [c++] | c++ [-std=c++17]" "$w" "CXX=mywrap c++" CC_KNOWN_WRAPPER_CUSTOM=mywrap
  chain "sccache [mywrap] | mywrap [c++] | c++ [-std=c++17]" "$w" "CXX=mywrap c++"
  chain "sccache [$bin/with space/c++] | c++ [-std=c++17]" "$w" "CXX=$bin/with space/c++"

  # A clean build of lorewrit alone, with the compiler cargo's environment
  # would give it.
  recorder "$(dirname "$calls")" sccache
  (cd "$compat/no_std" && CARGO_TARGET_DIR=$dir cargo clean -q -p lorewrit) || return 1
  (cd "$compat/no_std" && env -u CXX -u HOST_CXX -u "CXX_$host" -u "CXX_${host//-/_}" \
    RUSTC_WRAPPER="$(dirname "$calls")/sccache" CARGO_TARGET_DIR=$dir cargo build -q --locked) ||
    return 1
  grep -q '^sccache: \[[^]]*rustc\]' "$calls" || { echo "    cargo ran no rustc through the wrapper"; status=1; }
  out=$(out_dir "$dir") || return 1
  for unit in "$out"/lorewrit_core_*.cpp; do
    [ -f "$unit" ] || continue
    units=$((units + 1))
    grep -F "[-c] [$unit]" "$calls" | grep -q '^sccache: \[c++\]' ||
      { echo "    ${unit##*/} was not compiled through the wrapper"; status=1; }
  done
  [ "$units" -gt 0 ] || { echo "    no unit of the core in $out"; status=1; }
  [ "$status" -eq 0 ] || sed 's/^/    | /' "$calls"
  return "$status"
}

# A copy of the package's files as `cargo package` lists them, in
# BASE/package/lorewrit, for a check to turn one of its build paths; and
# compat/cc beside it as BASE/package/user, which derives through every part
# of the core.
package_copy() {
  local base=$1 file
  rm -rf "$base/package"
  mkdir -p "$base/package/lorewrit"
  (cd "$root" && cargo package -q --allow-dirty --list) >"$base/files" || return 1
  while read -r file; do
    [ -f "$root/$file" ] && echo "$file"
  done <"$base/files" | (cd "$root" && tar -cf - -T -) | tar -C "$base/package/lorewrit" -xf - ||
    return 1
  cp -R "$compat/cc" "$base/package/user"
}

# Builds the copy of package_copy and runs compat/cc against it, in the
# target directory BASE, with the compiler that cargo's environment would
# give it, the recorder BIN/sccache as RUSTC_WRAPPER and the given cargo
# arguments: it must print compat/cc/expected.txt.
run_user() {
  local base=$1 bin=$2 host
  shift 2
  host=$(rustc -vV | sed -n 's/^host: //p')
  (cd "$base/package/user" && env -u CXX -u HOST_CXX -u "CXX_$host" -u "CXX_${host//-/_}" \
    RUSTC_WRAPPER="$bin/sccache" CARGO_TARGET_DIR=$base cargo run -q --locked "$@") \
    >"$base/user.out" || return 1
  diff -u "$compat/cc/expected.txt" "$base/user.out" ||
    { echo "    compat/cc printed something else"; return 1; }
}

# The build path of hosts other than Unix, through the cc crate, on this
# one: a copy of the package whose build.rs takes that path and needs cc on
# every host, and compat/cc against it. The build runs through a recorder
# named sccache as RUSTC_WRAPPER, which the cc crate runs the compiler
# through too. Then the compile command for an MSVC-like compiler,
# a recorder named cl that compiles nothing, must ask for the exception
# model and UTF-8 sources.
cc_build() {
  local base=$target/cc-build status=0 out bin=$scratch/cc-build
  local copy=$base/package/lorewrit user=$base/package/user
  package_copy "$base" || return 1
  sed -i -e 's/^#\[cfg(unix)\]$/#[cfg(not(unix))]/;t' -e 's/^#\[cfg(not(unix))\]$/#[cfg(unix)]/' \
    "$copy/build.rs"
  sed -i "s/^\[target\.'cfg(not(unix))'\.build-dependencies\]$/[build-dependencies]/" \
    "$copy/Cargo.toml"
  # The `compile` that uses cc is now the Unix one, and cc a dependency
  # everywhere.
  if ! awk '/^#\[cfg\(/ { cfg = $0 } /cc::Build/ { print cfg; exit }' "$copy/build.rs" |
    grep -qx '#\[cfg(unix)\]' || ! grep -qx '\[build-dependencies\]' "$copy/Cargo.toml"; then
    echo "    build.rs or Cargo.toml no longer has the cfg(unix) split this check turns"
    return 1
  fi
  recorder "$bin" sccache cl
  (cd "$user" && CARGO_TARGET_DIR=$base cargo clean -q -p lorewrit) || return 1
  run_user "$base" "$bin" || status=1
  out=$(out_dir "$base") || return 1
  if [ ! -f "$out/lorewrit_core.cpp" ] || [ -e "$out/lorewrit_core_0.cpp" ]; then
    echo "    the core was not compiled by the cc path of build.rs"
    status=1
  elif ! grep -F "[$out/lorewrit_core.cpp]" "$bin/calls" | grep -q '^sccache: '; then
    echo "    the cc crate did not compile the core through RUSTC_WRAPPER"
    status=1
  fi

  # The build script fails here, as cl writes no object: only its command
  # matters.
  (cd "$user" && CXX=$bin/cl CARGO_TARGET_DIR=$base cargo build -q --locked) >/dev/null 2>&1
  if ! grep -F "[$out/lorewrit_core.cpp]" "$bin/calls" | grep '^cl: ' | grep -F '[/EHsc]' |
    grep -qF '[/utf-8]'; then
    echo "    an MSVC-like compiler was not given /EHsc and /utf-8:"
    grep '^cl: ' "$bin/calls" | sed 's/^/    | /'
    status=1
  fi
  return "$status"
}

# The libraries build.sh tells cargo to link, as settings.awk starts it with
# one job, the recorder for a compiler and the given variables: the core's
# unit as it is where the target's linker takes an object by name (GNU ld
# and its kind), elsewhere the archive of the units; and the C++ library,
# LLVM's where that is the system's, unless CXXSTDLIB in any of its forms
# names one.
link_choice() {
  local bin=$scratch/link-choice status=0 triple=x86_64-unknown-linux-gnu
  local unit=static:+verbatim=lorewrit_core_0.cpp.o archive=static=lorewrit_core
  recorder "$bin" c++
  choice() {
    local expected=$1 out
    shift
    out=$(mktemp -d "$scratch/link.XXXXXX")
    if build_script "$root" "$bin" "$out" "$@" >"$out/output" 2>&1; then
      same "$expected" "$(sed -n 's/^cargo:rustc-link-lib=//p' "$out/output" | paste -sd ' ')" \
        "$@" || status=1
    else
      echo "    with $*: build.sh failed"
      sed 's/^/    | /' "$out/output"
      status=1
    fi
  }
  choice "$unit stdc++" CARGO_CFG_TARGET_OS=linux
  choice "$unit stdc++" CARGO_CFG_TARGET_OS=netbsd
  choice "$unit c++" CARGO_CFG_TARGET_OS=freebsd
  choice "$unit c++" CARGO_CFG_TARGET_OS=android
  choice "$archive c++" CARGO_CFG_TARGET_OS=macos
  choice "$archive c++" CARGO_CFG_TARGET_OS=ios
  choice "$archive stdc++" CARGO_CFG_TARGET_OS=haiku
  choice "$archive stdc++" CARGO_CFG_TARGET_OS=macos CXXSTDLIB=stdc++
  choice "$unit c++" TARGET=$triple "CXXSTDLIB_$triple=c++"
  return "$status"
}

# The archive build path of build.sh, which targets whose linker cannot take
# an object by name take (Apple's ld among them), on this host. First
# link_choice; then a copy of the package whose build.sh differs from the
# real one only in the line that keeps Linux and its kind off that path, so
# that every target takes it, and compat/cc
# against it, built with three jobs and then, rerun by a change under
# core/compile in the same OUT_DIR, with one. Each time the archive must
# hold the units that this build compiled (as the recorder named sccache as
# RUSTC_WRAPPER saw them) and no other, none of the earlier build's, and be
# what rustc links lorewrit with, in place of the units themselves.
archive() {
  local base=$target/archive bin=$scratch/archive status=0 script changed jobs out linked
  command -v ar >/dev/null 2>&1 || { echo "    ar not found: apt-get install binutils"; return 77; }
  link_choice || status=1
  package_copy "$base" || return 1
  script=$base/package/lorewrit/core/compile/build.sh
  # The targets that link the units as they are become none.
  sed -i 's/^\( *\)[a-z| ]*) library= ;;$/\1none) library= ;;/' "$script"
  changed=$(diff "$root/core/compile/build.sh" "$script" | grep '^[<>]')
  if [ "$(grep -c '^<.*linux.*) library= ;;$' <<<"$changed")" -ne 1 ] ||
    [ "$(grep -c '^> *none) library= ;;$' <<<"$changed")" -ne 1 ] ||
    [ "$(grep -c . <<<"$changed")" -ne 2 ]; then
    echo "    build.sh no longer has the one line that keeps Linux off the archive, which this check turns"
    return 1
  fi
  recorder "$bin" sccache
  (cd "$base/package/user" && CARGO_TARGET_DIR=$base cargo clean -q -p lorewrit) || return 1
  for jobs in 3 1; do
    : >"$bin/calls"
    # A change under core/compile reruns the build script in the same OUT_DIR.
    touch "$script"
    run_user "$base" "$bin" -j "$jobs" || status=1
    out=$(out_dir "$base") || return 1
    sed -n 's|.*\[-c\] \[[^]]*/\(lorewrit_core_[0-9]*\.cpp\)\].*|\1.o|p' "$bin/calls" |
      sort >"$base/compiled"
    if [ "$jobs" -gt 1 ] && [ "$(wc -l <"$base/compiled")" -lt 2 ]; then
      echo "    $jobs jobs compiled fewer than two units: no earlier unit can be seen left over"
      status=1
    fi
    if ! ar t "$out/liblorewrit_core.a" | sort | diff -u "$base/compiled" - >"$base/members"; then
      echo "    $jobs jobs: the archive does not hold the units compiled, and no other:"
      sed 's/^/    | /' "$base/members"
      status=1
    fi
    # Its libraries as rustc got them.
    linked=$(grep -F '[--crate-name] [lorewrit] ' "$bin/calls" | grep -o '\[-l\] \[[^]]*\]')
    if [ "$(grep -F '[static' <<<"$linked")" != '[-l] [static=lorewrit_core]' ]; then
      echo "    $jobs jobs: lorewrit was not linked with the archive alone:"
      sed 's/^/    | /' <<<"$linked"
      status=1
    fi
  done
  return "$status"
}

# build.sh's unity units as settings.awk starts it, with the recorder for a
# compiler, at every job count from one to one past the number of sources:
# each source must be in one unit exactly, there are at least one and no
# more units than jobs, each is linked, there are fewer than both jobs and
# sources only where the heaviest unit weighs no more than the heaviest
# source, and the sources were dealt heaviest first (by weights.txt; the
# mean of the others without one). For the core
# as it is, without weights.txt, with weights.txt out of order, with a
# source added and one gone since weights.txt was written, and for sources
# that the fewest units by their total cannot split evenly.
units() {
  local bin=$scratch/units-bin status=0 fixture dir weights jobs files out count
  recorder "$bin" c++
  for fixture in as-is no-weights reordered changed uneven; do
    dir=$scratch/units/$fixture
    mkdir -p "$dir/core/compile"
    cp "$root"/core/compile/{build.sh,settings.awk,sources.txt} "$dir/core/compile/"
    case $fixture in
      as-is) cp "$root/core/compile/weights.txt" "$dir/core/compile/" ;;
      reordered) sort -n "$root/core/compile/weights.txt" >"$dir/core/compile/weights.txt" ;;
      changed)
        { cat "$root/core/compile/weights.txt"; echo "500 src/lorewrit_gone.cpp"; } >"$dir/core/compile/weights.txt"
        echo "sources: src/lorewrit_new.cpp" >>"$dir/core/compile/sources.txt"
        ;;
      uneven)
        # Three units cannot be all lighter than 12: four can.
        sed -i '/^sources:/d' "$dir/core/compile/sources.txt"
        printf 'sources: src/%s.cpp\n' a b c d >>"$dir/core/compile/sources.txt"
        printf '%s\n' "10 src/a.cpp" "6 src/b.cpp" "6 src/c.cpp" "6 src/d.cpp" >"$dir/core/compile/weights.txt"
        ;;
    esac
    weights=$dir/core/compile/weights.txt
    [ -f "$weights" ] || weights=/dev/null
    sed -n 's/^sources: *//p' "$dir/core/compile/sources.txt" | tr -s ' \t' '\n\n' | sed '/^$/d' |
      sort >"$dir/expected"
    files=$(wc -l <"$dir/expected")
    for ((jobs = 1; jobs <= files + 1; jobs++)); do
      out=$dir/out-$jobs
      mkdir "$out"
      if ! build_script "$dir" "$bin" "$out" NUM_JOBS="$jobs" >"$out/output" 2>&1; then
        echo "    $fixture, $jobs jobs: build.sh failed"
        sed 's/^/    | /' "$out/output"
        status=1
        continue
      fi
      count=$(find "$out" -name 'lorewrit_core_*.cpp' | wc -l)
      sed -n "s|^#include \"$dir/core/\(.*\)\"$|\1|p" "$out"/lorewrit_core_*.cpp | sort >"$out/included"
      if ! diff -u "$dir/expected" "$out/included" >"$out/diff"; then
        echo "    $fixture, $jobs jobs: the units do not hold each source once"
        sed 's/^/    | /' "$out/diff"
        status=1
      fi
      if [ "$count" -lt 1 ] || [ "$count" -gt "$jobs" ] ||
        [ "$(grep -c '^cargo:rustc-link-lib=static:+verbatim=lorewrit_core_' "$out/output")" -ne "$count" ]; then
        echo "    $fixture, $jobs jobs: $count units, linked:"
        grep '^cargo:rustc-link' "$out/output" | sed 's/^/    | /'
        status=1
      fi
      awk -v prefix="#include \"$dir/core/" -v weights="$weights" -v jobs="$jobs" -v files="$files" '
        FILENAME == weights { if ($1 ~ /^[0-9]+$/) weight[$2] = $1; next }
        FILENAME ~ /sources\.txt$/ { if (sub(/^sources: */, "")) for (i = 1; i <= NF; i++) source[$i] = 1; next }
        { path = substr($0, length(prefix) + 1); sub(/"$/, "", path); unit[FILENAME] = unit[FILENAME] " " path }
        END {
          for (path in source) if (path in weight) { known++; total += weight[path] }
          mean = known ? int((total + int(known / 2)) / known) : 1
          if (mean < 1) mean = 1
          for (path in source) {
            w = path in weight ? weight[path] : mean
            if (w > floor) floor = w
          }
          # Each unit lists its sources in the order they were dealt.
          for (name in unit) {
            count++
            n = split(unit[name], paths, " ")
            sum = 0
            for (i = 1; i <= n; i++) {
              w = paths[i] in weight ? weight[paths[i]] : mean
              if (i > 1 && w > last) unsorted = unsorted " " paths[i]
              last = w
              sum += w
            }
            if (sum > largest) largest = sum
          }
          if (count < jobs && count < files && largest > floor) {
            print count " units, though more would make the heaviest lighter"
            exit 1
          }
          if (unsorted) {
            print "not dealt heaviest first:" unsorted
            exit 1
          }
        }' "$weights" "$dir/core/compile/sources.txt" "$out"/lorewrit_core_*.cpp >"$out/weighed" ||
        { echo "    $fixture, $jobs jobs: $(cat "$out/weighed")"; status=1; }
    done
  done
  return "$status"
}

# Prints the n-th fenced block of a markdown file whose info string is `lang`.
markdown_block() {
  awk -v want="$2" -v lang="$3" '
    /^```/ && inside { inside = 0; next }
    /^```/ { if (substr($0, 4) == lang && ++seen == want) inside = 1; next }
    inside { print }
  ' "$1"
}
readme_block() { markdown_block "$root/README.md" "$@"; }

# Prints the derive's documentation, the doc comment on the derive in
# src/lib.rs, as the markdown that rustdoc reads.
derive_docs() {
  awk '
    /^\/\/\/( |$)/ { doc = doc substr($0, 5) "\n"; next }
    /^#\[proc_macro_derive/ { printf "%s", doc; exit }
    { doc = "" }
  ' "$root/src/lib.rs"
}

# The derive's examples that use thiserror, which the doctests cannot, build
# and print what the documentation shows, or fail with the errors it shows;
# compat/thiserror/check.py says how it reads them.
thiserror_examples() {
  have_python3 || return 77
  derive_docs >"$scratch/derive-docs.md"
  mkdir -p "$scratch/thiserror"
  CARGO_TARGET_DIR=$target python3 "$compat/thiserror/check.py" "$scratch/derive-docs.md" "$root" \
    "$scratch/thiserror"
}

# The README's quick start runs and prints what the README says it prints,
# and the output it shows for the main example is the example's.
readme() {
  local crate=$scratch/readme status=0
  mkdir -p "$crate/src"
  readme_block 1 rust >"$crate/src/main.rs"
  readme_block 1 text >"$crate/expected.txt"
  readme_block 2 text >"$crate/example.txt"
  printf '%s\n' '[package]' 'name = "readme-quick-start"' 'version = "0.0.0"' \
    'edition = "2021"' '' '[dependencies]' "lorewrit = { path = \"$root\" }" '' \
    '[workspace]' >"$crate/Cargo.toml"
  [ -f "$root/Cargo.lock" ] && cp "$root/Cargo.lock" "$crate/Cargo.lock"
  (cd "$crate" && CARGO_TARGET_DIR=$target cargo run -q) >"$crate/actual.txt" || return 1
  diff -u "$crate/expected.txt" "$crate/actual.txt" ||
    { echo "    the quick start prints something else than the README shows"; status=1; }
  diff -u "$compat/expected/errors.txt" "$crate/example.txt" ||
    { echo "    the README shows other output for the errors example"; status=1; }
  return "$status"
}

# A hand-written copy of the derive's output next to what the derive
# writes, both as the compiler prints them back (compat/expansion.py): the
# generated code in the derive's documentation, or the bench's output
# floor. A target directory of their own, as the printer's flags want
# RUSTC_BOOTSTRAP.
expansion() {
  have_python3 || return 77
  CARGO_TARGET_DIR=$target/expansion python3 "$compat/expansion.py" "$@" "$scratch/expansion-$1"
}

# The generated code that the derive's documentation shows.
doc_expansion() {
  derive_docs >"$scratch/derive-docs.md"
  expansion docs "$scratch/derive-docs.md"
}

docs() {
  (cd "$root" && RUSTDOCFLAGS="-D warnings" cargo doc -q --no-deps --target-dir "$target")
}

package() {
  local list=$scratch/package.list status=0 path crate
  (cd "$root" && cargo package -q --allow-dirty --list) >"$list" || return 1
  for path in build.rs src/lib.rs core/include/lorewrit/abi.h core/src/lib.cpp \
    core/src/parse/parse.cpp core/compile/build.sh core/compile/settings.awk README.md CHANGELOG.md \
    LICENSE-MIT LICENSE-APACHE; do
    grep -qx "$path" "$list" || { echo "    missing from the package: $path"; status=1; }
  done
  if grep -E '^(bench|compat|difftest|stress|tests|examples|tools|\.ci|core/tests|core/fuzz)/' "$list"; then
    echo "    the files above should not be in the package"
    status=1
  fi
  # Packaging verifies that the unpacked crate builds on its own.
  (cd "$root" && cargo package -q --allow-dirty --target-dir "$target/pkg") || return 1
  crate=$(ls -t "$target"/pkg/package/lorewrit-*.crate 2>/dev/null | head -n 1)
  [ -n "$crate" ] || { echo "    no .crate file was written"; return 1; }
  mkdir -p "$scratch/unpacked/lorewrit"
  tar -xzf "$crate" -C "$scratch/unpacked/lorewrit" --strip-components=1 || return 1
  cp -R "$compat/package" "$scratch/unpacked/user"
  # The repository's lock file pins the build dependencies, so this works
  # offline and with the versions the repository is tested with.
  [ -f "$root/Cargo.lock" ] && cp "$root/Cargo.lock" "$scratch/unpacked/user/Cargo.lock"
  (cd "$scratch/unpacked/user" && cargo run -q --target-dir "$target/package-user") || status=1
  return "$status"
}

check lints "lints: strict rustc lints and clippy pedantic" lint_crate
check no_std "no_std crate" in_crate no_std cargo test -q
for edition in 2015 2018 2021 2024; do
  check editions "edition $edition" in_crate "editions/$edition" cargo test -q
done
for edition in 2015 2018 2024; do
  check edition-errors "edition $edition: the derive's errors at their items" edition_errors "$edition"
done
check quick-fix "the compiler's fix for a misspelt placeholder: override and doc comment" quick_fix
for edition in 2015 2021 2024; do
  check no-prelude "edition $edition without the implicit prelude" \
    in_crate "no_prelude/$edition" cargo test -q --locked
done
check ra-diagnostics "rust-analyzer shows the derive's errors where rustc reports them" \
  ra_diagnostics
check ra-hover "rust-analyzer shows the derive's documentation on hover" ra_hover
check strict-lints "strict lints: every allow-by-default lint denied" strict_lints
check examples "examples print the expected text" examples
check g++ "C++ core under g++" compiler g++
check clang++ "C++ core under clang++" compiler clang++
check no-cxx "without a C++ compiler: a short build error" no_cxx
check wrapper "the core compiles through RUSTC_WRAPPER's sccache, as with the cc crate" wrapper
check cc-build "the cc crate's build path (other hosts than Unix), on this host" cc_build
check units "build.sh's unity units at every job count" units
check archive "the archive build path (macOS and other linkers), on this host" archive
check thiserror "the derive's examples with thiserror, built and run as shown" thiserror_examples
check readme "README: the quick start prints what it shows" readme
check doc-expansion "the derive's documentation shows the code it generates" doc_expansion
check bench-floor "the bench's output floor is the code the derive generates" expansion bench
check docs "documentation builds without warnings" docs
check package "cargo package, and a user crate against the unpacked package" package

echo
for name in "${failures[@]}"; do echo "FAILED: $name"; done
for name in "${skips[@]}"; do echo "SKIPPED: $name"; done
if [ "${#failures[@]}" -ne 0 ]; then
  exit 1
elif [ "${#skips[@]}" -ne 0 ] && [ "${CI:-}" = true ]; then
  echo "compat: CI=true counts a skipped check as a failure"
  exit 1
elif [ "$ran" -eq 0 ] && [ "${#skips[@]}" -ne 0 ]; then
  exit 77
elif [ "$ran" -eq 0 ]; then
  echo "compat: no check is named ${selected[*]}" >&2
  exit 2
elif [ "${#skips[@]}" -ne 0 ]; then
  echo "compat: every check that ran passed; ${#skips[@]} skipped"
else
  echo "compat: all checks passed"
fi
