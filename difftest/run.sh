#!/usr/bin/env bash
# Differential reading: the core's derive-input parser against syn over the
# struct, enum and union items of real Rust code (the crates in the local
# cargo registry, `$CARGO_HOME` or ~/.cargo), plus the curated cases.
#
#   difftest/run.sh [--quick | --full] [ARGS...]
#
# --quick (the default): the unit tests, then a bounded, stable spread of
#   registry files; for the test command.
# --full: first downloads the corpus crates (corpus/Cargo.toml) into the
#   registry, then reads every registry file, asks the compiler about each
#   category's reproducer, and writes the full report to
#   difftest/target/report.txt.
# ARGS go to the binary (see src/main.rs), e.g. `--max-files 500` or paths
# to read instead of the registry.
#
# Fails on any curated case that reads differently than recorded, any
# expansion that does not read as Rust, and any difference whose category
# allowlist.txt does not name.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"

mode=quick
if [ "${1:-}" = --quick ] || [ "${1:-}" = --full ]; then
  mode="${1#--}"
  shift
fi

locked=()
[ -f Cargo.lock ] && locked=(--locked)
target="${CARGO_TARGET_DIR:-$here/target}"

if [ "$mode" = full ]; then
  corpus_locked=()
  [ -f corpus/Cargo.lock ] && corpus_locked=(--locked)
  cargo fetch "${corpus_locked[@]}" --manifest-path corpus/Cargo.toml
  cargo build "${locked[@]}" --release
  mkdir -p "$target"
  exec "$target/release/lorewrit-difftest" --rustc --report "$target/report.txt" "$@"
fi

status=0
cargo test "${locked[@]}" --quiet || status=1
cargo build "${locked[@]}"
# 4000 files take about ten seconds on two cores; the time limit only
# guards against a much slower machine.
"$target/debug/lorewrit-difftest" --max-files 4000 --max-seconds 120 "$@" || status=1
exit "$status"
