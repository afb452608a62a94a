#!/usr/bin/env bash
# Size and depth: items far larger and deeper than real code, through the C
# ABI alone and through the real compiler.
#
#   stress/run.sh [--quick] [--limit]
#
# 1. abi_stress.cpp: every shape at a tenth of its size and at its full size
#    (100,000 nested groups, fields, variants, parameters; a 1 MiB doc),
#    each on a thread with a small stack; fails on a wrong outcome, a broken
#    contract or growth faster than linear. Without --quick, also built with
#    ASan and UBSan when the compiler supports them.
# 2. The compiler: the crate built by path, and generated crates with deep
#    field types, many fields, many variants and a large doc comment, each
#    at two sizes. Every case must expand; "expand" is the compiler's own
#    macro-expansion time with the derive and without it (the unstable
#    timing flags, enabled through RUSTC_BOOTSTRAP, are used for that
#    measurement only), "check" the time of a whole `--emit=metadata` build
#    where the compiler's later passes stay affordable: its type and borrow
#    checks of the generated `fmt` grow faster than linearly with the
#    bindings of one pattern, the arms of one match and the arguments of one
#    format string.
# 3. ra-server.py: the same crate through rust-analyzer's proc-macro server.
#    Without the server, or with a protocol version the driver does not
#    speak, it is skipped, naming which; under CI=true that fails.
# --quick uses small sizes (for the test command); --limit also bisects the
# nesting depth at which the compiler fails on its own, without the derive,
# and expands a derive at that depth.
#
# BUILD_DIR is stress/target unless LOREWRIT_STRESS_BUILD says otherwise.
set -euo pipefail

stress="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$stress")"
build="${LOREWRIT_STRESS_BUILD:-$stress/target}"
cxx="${CXX:-c++}"
quick=0
limit=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    --limit) limit=1 ;;
    *) echo "usage: $0 [--quick] [--limit]" >&2; exit 2 ;;
  esac
done
mkdir -p "$build/cases"
status=0

echo "stress: the C ABI alone"
# The core's sources, standard, warnings and includes as every build reads them.
describe() { sed -n "s/^$1: *//p" "$root/core/compile/sources.txt" | xargs; }
read -ra core_sources <<<"$(describe sources)"
read -ra core_includes <<<"$(describe includes)"
read -ra core_warnings <<<"$(describe warnings)"
sources=("$stress/abi_stress.cpp" "$root/core/fuzz/check.cpp" "$root/core/tests/support/lexer.cpp"
  "${core_sources[@]/#/$root/core/}")
flags=(-std="$(describe standard)" "${core_warnings[@]}" -pthread "${core_includes[@]/#/-I$root/core/}"
  -I"$root/core/fuzz" -I"$root/core/tests")
abi_args=()
[ "$quick" = 1 ] && abi_args=(--quick)
"$cxx" "${flags[@]}" -O2 "${sources[@]}" -o "$build/abi_stress"
"$build/abi_stress" "${abi_args[@]}" || status=1
sanitize=(-fsanitize=address,undefined -fno-sanitize-recover=all)
if [ "$quick" = 0 ] &&
  echo 'int main() { return 0; }' | "$cxx" -x c++ "${sanitize[@]}" -o "$build/probe" - >/dev/null 2>&1; then
  echo "stress: the C ABI alone, under ASan and UBSan (timings are the sanitizers')"
  "$cxx" "${flags[@]}" -O1 -g "${sanitize[@]}" "${sources[@]}" -o "$build/abi_stress_sanitized"
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" "$build/abi_stress_sanitized" --quick || status=1
fi

echo
echo "stress: through the compiler"
CARGO_TARGET_DIR="$build/cargo" cargo build --quiet --release --locked --lib \
  --manifest-path "$root/Cargo.toml"
so="$build/cargo/release/liblorewrit.so"

# Generators: gen_CASE SIZE DERIVE writes the case's source to stdout;
# DERIVE is the derive attribute, or empty for the baseline.
repeat_text() { awk -v s="$1" -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "%s", s }'; }
gen_deep() {
  printf '#![allow(unused_parens)]\n/// nested {a}\n%s\npub struct S {\n    pub a: ' "$2"
  repeat_text '(' "$1"
  printf 'u8'
  repeat_text ')' "$1"
  printf ',\n}\n'
}
gen_fields() {
  printf '/// {f0} and {f%d}\n%s\npub struct S {\n' $(($1 - 1)) "$2"
  awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "    pub f%d: u8,\n", i }'
  printf '}\n'
}
gen_variants() {
  printf '%s\npub enum E {\n' "$2"
  awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++)
    if (i % 3 == 0) printf "    /// unit %d\n    V%d,\n", i, i
    else if (i % 3 == 1) printf "    /// tuple {0}\n    V%d(u8),\n", i
    else printf "    /// named {x}\n    V%d { x: u8 },\n", i }'
  printf '}\n'
}
# SIZE in KiB; placeholders only at both ends (the compiler's type check of
# a format string is not linear in its arguments).
gen_doc() {
  printf '/**\n * {x} first line\n'
  awk -v n=$(($1 * 1024 / 64)) 'BEGIN { for (i = 0; i < n; i++)
    printf " * line %06d of the doc: {{braces}} \\\\ \"q\" \xe3\x80\x80 end\n", i }'
  printf ' * last line {x}\n */\n%s\npub struct S {\n    pub x: u8,\n}\n' "$2"
}

derive='#[derive(lorewrit::Display)]'
rustc_lib=(rustc --edition 2021 --crate-type lib --extern "lorewrit=$so")

now() { date +%s%N; }
ms() { echo $((($2 - $1) / 1000000)); }

# Prints the compiler's macro-expansion time of FILE in ms, or fails.
expand_ms() {
  local file=$1 out=$build/cases/expanded.rs
  RUSTC_BOOTSTRAP=1 "${rustc_lib[@]}" -Ztime-passes -Zunpretty=expanded "$file" \
    >"$out" 2>"$build/cases/expand.log" || { cat "$build/cases/expand.log" >&2; return 1; }
  awk '$NF == "macro_expand_crate" { printf "%d", $2 * 1000 }' "$build/cases/expand.log"
  if grep -q 'derive(lorewrit' "$file" && ! grep -q 'impl.*::core::fmt::Display for' "$out"; then
    echo "stress: FAILED: no implementation in the expansion of $file" >&2
    return 1
  fi
  rm -f "$out"
}

# Prints the wall time of a whole check build of FILE in ms, or fails.
check_ms() {
  local start end
  start=$(now)
  "${rustc_lib[@]}" --emit=metadata -o "$build/cases/check.rmeta" "$1" 2>"$build/cases/check.log" ||
    { tail -n 20 "$build/cases/check.log" >&2; return 1; }
  end=$(now)
  ms "$start" "$end"
}

# run_case NAME UNIT CHECK_CAP SIZE...: sizes above CHECK_CAP are only
# expanded.
run_case() {
  local name=$1 unit=$2 cap=$3 size file base e b c
  shift 3
  for size in "$@"; do
    file="$build/cases/${name}_$size.rs"
    base="$build/cases/${name}_${size}_base.rs"
    "gen_$name" "$size" "$derive" >"$file"
    "gen_$name" "$size" "" >"$base"
    if ! e=$(expand_ms "$file") || ! b=$(expand_ms "$base"); then
      echo "stress: FAILED: $name at $size $unit" >&2
      status=1
      continue
    fi
    c="not run"
    if [ "$size" -le "$cap" ]; then
      if c=$(check_ms "$file"); then c="$c ms"; else c="FAILED"; status=1; fi
    fi
    printf '  %-9s %8s %-7s expand %6s ms (without the derive %5s ms)   check %s\n' \
      "$name" "$size" "$unit" "$e" "$b" "$c"
  done
}

if [ "$quick" = 1 ]; then
  run_case deep groups 100000 1000 2000
  run_case fields fields 10000 5000 10000
  run_case variants variants 2000 2000 4000
  run_case doc KiB 100000 64 128
else
  run_case deep groups 100000 4000 8000
  run_case fields fields 10000 10000 50000 100000
  run_case variants variants 10000 10000 50000 100000
  run_case doc KiB 100000 512 1024
fi

if [ "$limit" = 1 ]; then
  # The deepest field type the compiler itself accepts, without the derive.
  lo=1000
  hi=20000
  while [ $((hi - lo)) -gt 16 ]; do
    mid=$(((lo + hi) / 2))
    gen_deep "$mid" "" >"$build/cases/limit.rs"
    if "${rustc_lib[@]}" --emit=metadata -o "$build/cases/limit.rmeta" "$build/cases/limit.rs" >/dev/null 2>&1; then
      lo=$mid
    else
      hi=$mid
    fi
  done
  echo "  the compiler accepts $lo nested groups and fails on its own at $hi"
  run_case deep groups 100000 "$lo"
fi
echo
echo "stress: through rust-analyzer's proc-macro server"
# A skip says what is missing; under CI=true it fails, so that a toolchain
# whose server is gone or speaks another protocol cannot switch this off.
ra_skip() {
  echo "  skipped: $1"
  if [ "${CI:-}" = true ]; then
    echo "  stress: CI=true counts a skipped check as a failure"
    status=1
  fi
}
if command -v python3 >/dev/null 2>&1; then
  ra_args=()
  [ "$quick" = 1 ] && ra_args=(--quick)
  ra_status=0
  LOREWRIT_STRESS_BUILD="$build" python3 "$stress/ra-server.py" "$so" "${ra_args[@]}" || ra_status=$?
  # 2: no server in this toolchain, or a protocol version the driver does
  # not speak; the driver has named which.
  if [ "$ra_status" = 2 ]; then
    ra_skip "the proc-macro server above"
  elif [ "$ra_status" != 0 ]; then
    status=1
  fi
else
  ra_skip "python3 not installed (apt-get install python3)"
fi
exit $status
