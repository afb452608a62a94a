#!/usr/bin/env bash
# Differential reading: the core's derive-input parser against syn over the
# struct, enum and union items of real Rust code (the crates that
# corpus/Cargo.lock pins, fetched first, the same on every machine), plus the
# curated cases.
#
#   difftest/run.sh [--quick | --full] [ARGS...]
#
# --quick (the default): the unit tests, then a fixed spread of 4000 of the
#   corpus's files; for the test command.
# --full: reads every corpus file, asks the compiler about each category's
#   reproducer, and writes the full report to difftest/target/report.txt.
# ARGS go to the binary (see src/main.rs), e.g. `--max-files 500` or paths
# to read instead of the corpus; with either, `--min-items 0` lifts the floor.
#
# Fails on any curated case that reads differently than recorded, any
# expansion that does not read as Rust, any difference whose category
# allowlist.txt does not name, a corpus that cannot be fetched, and fewer
# items compared than the floor below.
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

# The pinned corpus gives 20,230 items in the quick run's 4000 files and
# 68,451 in all 12,780; each floor leaves about 10% for a change of the item
# finder. Below it, the corpus is not what the lock pins; a new lock sets
# them anew from what it gives.
quick_floor=18000
full_floor=61000

if [ "$mode" = full ]; then
  cargo build "${locked[@]}" --release
  mkdir -p "$target"
  exec "$target/release/lorewrit-difftest" --corpus corpus/Cargo.toml --min-items "$full_floor" \
    --rustc --report "$target/report.txt" "$@"
fi

status=0
cargo test "${locked[@]}" --quiet || status=1
cargo build "${locked[@]}"
# No time limit: it would make the count depend on the machine's speed. The
# 4000 files take about 3 s on two cores.
"$target/debug/lorewrit-difftest" --corpus corpus/Cargo.toml --min-items "$quick_floor" \
  --max-files 4000 "$@" || status=1
exit "$status"
