#!/usr/bin/env bash
# Fuzzes the C++ core through its C ABI under AddressSanitizer and
# UndefinedBehaviorSanitizer, and checks what a long-lived host needs.
#
#   core/fuzz/run.sh [--smoke] [SECONDS]
#
# Steps; any failure fails the run:
#   1. build the targets (tokens: structured records; source: Rust source,
#      seeded from corpus/) and their replay drivers into BUILD_DIR;
#   2. the core's objects reference no I/O function and define no mutable
#      static object;
#   3. replay regressions/<target>/* and the seed corpus;
#   4. leaks and silence: thousands of expansions under LeakSanitizer with
#      stdout and stderr watched, again without sanitizers checking that the
#      heap in use does not grow, and under valgrind when it is installed;
#   5. fuzz each target for SECONDS (default 30; --smoke: 20).
# A finding is saved under BUILD_DIR/findings; keep it as a regression by
# copying it into regressions/<target>/.
#
# Needs clang++ with libFuzzer: Debian's clang (or clang-14) and
# libclang-rt-14-dev, and valgrind. Installs nothing; exits 77 when one is
# missing.
# BUILD_DIR is core/build-fuzz unless LOREWRIT_FUZZ_BUILD says otherwise;
# LOREWRIT_FUZZ_CXX picks the compiler (default clang++).
set -euo pipefail

fuzz="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
core="$(dirname "$fuzz")"
build="${LOREWRIT_FUZZ_BUILD:-$core/build-fuzz}"
cxx="${LOREWRIT_FUZZ_CXX:-clang++}"
seconds=30
repeat=60
smoke=0
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1; seconds=20; repeat=25 ;;
    [0-9]*) seconds="$1" ;;
    *) echo "usage: $0 [--smoke] [SECONDS]" >&2; exit 2 ;;
  esac
  shift
done
targets=(tokens source)

# The probe is linked into the build directory: a linker run as root
# replaces /dev/null with a regular file.
mkdir -p "$build"
if ! command -v "$cxx" >/dev/null 2>&1 ||
  ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    "$cxx" -x c++ -fsanitize=fuzzer,address,undefined -o "$build/probe" - >/dev/null 2>&1; then
  echo "fuzz: $cxx with libFuzzer not found (Debian: clang libclang-rt-14-dev)" >&2
  exit 77
fi
if ! command -v valgrind >/dev/null 2>&1; then
  echo "fuzz: valgrind not found (Debian: valgrind)" >&2
  exit 77
fi

# The core's sources, standard, warnings and includes as every build reads them.
describe() { sed -n "s/^$1: *//p" "$core/compile/sources.txt" | xargs; }
read -ra core_sources <<<"$(describe sources)"
read -ra core_includes <<<"$(describe includes)"
read -ra core_warnings <<<"$(describe warnings)"
core_sources=("${core_sources[@]/#/$core/}")
common=(-std="$(describe standard)" -gdwarf-4 -O1 -fno-omit-frame-pointer "${core_warnings[@]}" -Werror
  "${core_includes[@]/#/-I$core/}" -I"$fuzz" -I"$core/tests")
sanitize=(-fsanitize=address,undefined -fno-sanitize-recover=all)
harness=("$fuzz/check.cpp" "$fuzz/decode.cpp" "$core/tests/support/lexer.cpp")

# compile OUT_DIR FLAGS... -- SOURCES...: objects in parallel, names by path.
compile() {
  local out=$1
  shift
  local flags=()
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  mkdir -p "$out"
  local pids=() src obj
  for src in "$@"; do
    obj="$out/$(echo "${src#"$core"/}" | tr / _).o"
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ "$fuzz/run.sh" -nt "$obj" ] || [ "$core/compile/sources.txt" -nt "$obj" ] ||
      [ -n "$(find "$core/src" "$core/include" "$fuzz" "$core/tests/support" -name '*.h*' -newer "$obj" -print -quit)" ]; then
      "$cxx" "${flags[@]}" -c "$src" -o "$obj" &
      pids+=($!)
    fi
  done
  local pid status=0
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  return $status
}

# objects OUT_DIR SOURCES...: the object file of each source.
objects() {
  local out=$1 src
  shift
  for src in "$@"; do echo "$out/$(echo "${src#"$core"/}" | tr / _).o"; done
}

echo "fuzz: building into $build"
compile "$build/obj-fuzz" "${common[@]}" "${sanitize[@]}" -fsanitize=fuzzer-no-link -- \
  "${core_sources[@]}" "${harness[@]}" "$fuzz/tokens_fuzz.cpp" "$fuzz/source_fuzz.cpp" "$fuzz/replay.cpp"
compile "$build/obj-plain" "${common[@]}" -- \
  "${core_sources[@]}" "${harness[@]}" "$fuzz/tokens_fuzz.cpp" "$fuzz/source_fuzz.cpp" "$fuzz/replay.cpp"
mapfile -t fuzz_core < <(objects "$build/obj-fuzz" "${core_sources[@]}" "${harness[@]}")
for t in "${targets[@]}"; do
  main="$build/obj-fuzz/fuzz_${t}_fuzz.cpp.o"
  "$cxx" "${sanitize[@]}" -fsanitize=fuzzer "${fuzz_core[@]}" "$main" -o "$build/${t}_fuzz"
  "$cxx" "${sanitize[@]}" "${fuzz_core[@]}" "$main" "$build/obj-fuzz/fuzz_replay.cpp.o" \
    -o "$build/${t}_replay"
done
mapfile -t plain_all < <(objects "$build/obj-plain" "${core_sources[@]}" "${harness[@]}")
"$cxx" "${plain_all[@]}" "$build/obj-plain/fuzz_source_fuzz.cpp.o" \
  "$build/obj-plain/fuzz_replay.cpp.o" -o "$build/source_replay_plain"

# Named objects in writable sections: what a global, a static member or a
# function-local static compiles to. (Read-only-after-relocation data and
# the unwinder's personality reference are not state.)
writable_objects() {
  local obj
  for obj in "$@"; do
    readelf -SW "$obj" | sed -n 's/^ *\[ *\([0-9]*\)\] \([^ ]*\) .*/\1 \2/p' >"$build/sections"
    readelf -sW "$obj" | awk -v obj="${obj##*/}" '
      NR == FNR { section[$1] = $2; next }
      $4 == "OBJECT" && ($7 in section) {
        s = section[$7]
        if (s ~ /^\.(data|bss|tdata|tbss)/ && s !~ /^\.data\.rel\.ro/ && $8 !~ /^DW\.ref\./)
          print obj ": " $8 " in " s
      }' "$build/sections" -
  done
}

echo "fuzz: the core calls no I/O and keeps no mutable static data"
mapfile -t plain_core < <(objects "$build/obj-plain" "${core_sources[@]}")
io=$(nm -C --undefined-only "${plain_core[@]}" |
  grep -E '\b(printf|fprintf|vfprintf|puts|fputs|putc|putchar|fputc|fwrite|write|writev|perror|syslog|__assert_fail|std::cout|std::cerr|std::clog|std::basic_ostream|std::ios_base::Init)\b' || true)
data=$(writable_objects "${plain_core[@]}")
if [ -n "$io" ] || [ -n "$data" ]; then
  echo "fuzz: FAILED: the core references I/O or defines mutable static data:" >&2
  printf '%s\n%s\n' "$io" "$data" >&2
  exit 1
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

echo "fuzz: replaying regressions and seeds"
for t in "${targets[@]}"; do
  inputs=()
  [ -d "$fuzz/regressions/$t" ] && mapfile -t inputs < <(find "$fuzz/regressions/$t" -type f | sort)
  [ "$t" = source ] && mapfile -t -O "${#inputs[@]}" inputs < <(find "$fuzz/corpus" -type f | sort)
  if [ "${#inputs[@]}" -gt 0 ]; then
    "$build/${t}_fuzz" "${inputs[@]}" >"$build/replay-$t.log" 2>&1 ||
      { cat "$build/replay-$t.log" >&2; echo "fuzz: FAILED: replay of $t inputs" >&2; exit 1; }
    echo "  $t: ${#inputs[@]} inputs pass"
  fi
done

echo "fuzz: leaks and silence over many expansions"
mapfile -t seeds < <(find "$fuzz/corpus" -type f | sort)
mapfile -t token_regressions < <(find "$fuzz/regressions/tokens" -type f 2>/dev/null | sort)
"$build/source_replay" --repeat "$repeat" "${seeds[@]}"
if [ "${#token_regressions[@]}" -gt 0 ]; then
  "$build/tokens_replay" --repeat "$repeat" "${token_regressions[@]}"
fi
# glibc counts chunks held in its per-thread cache as in use: off, so that
# the heap's size says what the program holds.
GLIBC_TUNABLES=glibc.malloc.tcache_count=0 "$build/source_replay_plain" --repeat "$repeat" "${seeds[@]}"
valgrind --quiet --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=1 \
  "$build/source_replay_plain" --repeat $((repeat / 5 + 1)) "${seeds[@]}"

echo "fuzz: $seconds s per target"
mkdir -p "$build/findings"
status=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  mkdir -p "$work"
  dirs=("$work")
  flags=()
  [ "$t" = source ] && dirs+=("$fuzz/corpus") && flags+=(-dict="$fuzz/rust.dict")
  [ -d "$fuzz/regressions/$t" ] && dirs+=("$fuzz/regressions/$t")
  log="$build/fuzz-$t.log"
  if "$build/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    "${flags[@]}" -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
    "${dirs[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
    echo "  $t: ${runs:-?} executions in ${secs:-?} s, corpus $(find "$work" -type f | wc -l) files, no findings"
  else
    tail -n 60 "$log" >&2
    echo "fuzz: FAILED: $t found a fault; input saved under $build/findings/" >&2
    status=1
  fi
done
exit $status
