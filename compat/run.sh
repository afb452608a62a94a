#!/usr/bin/env bash
# The checks of the derive in rust-analyzer, as `cargo xtask test` runs
# them; the user-side checks are xtask/src/checks/user.rs:
#   - rust-analyzer shows the derive's errors at the lines and columns where
#     rustc reports them, in crates of editions 2015, 2021 and 2024, with and
#     without the implicit prelude, and in a #![no_std] crate;
#   - rust-analyzer's hover on the derive, in a `use` and in a derive list,
#     shows the derive's documentation.
#
#   compat/run.sh [CHECK...]          only the named checks
#   compat/run.sh --except CHECK...   every check but the named ones
#
# CHECK is a name from the list at the end (ra-diagnostics, ra-hover). A
# check whose tool is missing says what it needs and is skipped. The script
# fails if any check failed, or under CI=true if any was skipped; it exits
# with 77 if every selected check was skipped.
#
# The compat crates build in target/compat (or $COMPAT_TARGET_DIR), so repeated
# runs are incremental.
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

have_python3() {
  command -v python3 >/dev/null 2>&1 && return 0
  echo "    python3 not found: apt-get install python3"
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

# Prints the derive's documentation, the doc comment on the derive in
# src/lib.rs, as the markdown that rustdoc reads.
derive_docs() {
  awk '
    /^\/\/\/( |$)/ { doc = doc substr($0, 5) "\n"; next }
    /^#\[proc_macro_derive/ { printf "%s", doc; exit }
    { doc = "" }
  ' "$root/src/lib.rs"
}

check ra-diagnostics "rust-analyzer shows the derive's errors where rustc reports them" \
  ra_diagnostics
check ra-hover "rust-analyzer shows the derive's documentation on hover" ra_hover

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
