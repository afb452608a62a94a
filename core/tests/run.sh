#!/usr/bin/env bash
# Builds the C++ core and its tests with CMake and runs them.
#
#   core/tests/run.sh [--sanitize] [BUILD_DIR] [-- TEST_FILTER]
#
# BUILD_DIR defaults to core/build (core/build-sanitize with --sanitize,
# which configures with LOREWRIT_SANITIZE=ON: ASan and UBSan). Ninja is used
# when present. The test executable closes with `N passed, N failed`; the
# script's exit status is the tests'.
set -euo pipefail

core="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize=OFF
build=""
filter=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=ON ;;
    --) shift; filter="${1:-}"; break ;;
    *) build="$1" ;;
  esac
  shift
done
if [ -z "$build" ]; then
  if [ "$sanitize" = ON ]; then build="$core/build-sanitize"; else build="$core/build"; fi
fi

generator=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$build/CMakeCache.txt" ]; then
  generator=(-G Ninja)
fi

cmake -S "$core" -B "$build" "${generator[@]}" -DLOREWRIT_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" --parallel
if [ "$sanitize" = ON ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
fi
if [ -n "$filter" ]; then
  exec "$build/lorewrit_core_tests" "$filter"
fi
exec "$build/lorewrit_core_tests"
