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
#   - a #![no_std] crate of derived items builds with every allow-by-default
#     lint of rustc denied;
#   - the examples print what compat/expected/ holds, and the README's quick
#     start prints what the README shows;
#   - the documentation builds without warnings;
#   - `cargo package` succeeds, the package holds the core and nothing of the
#     repository's test tooling, and a user crate builds against the unpacked
#     package.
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
# edition-errors, quick-fix, no-prelude, strict-lints, examples, readme, docs,
# package, thiserror, doc-expansion, bench-floor). A
# check whose tool is missing says what it needs and is skipped. The script
# fails if any check failed, or under CI=true if any was skipped; it exits
# with 77 if every selected check was skipped.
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
check strict-lints "strict lints: every allow-by-default lint denied" strict_lints
check examples "examples print the expected text" examples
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
