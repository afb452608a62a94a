#!/bin/sh
# Compiles the C++ core into OUT_DIR/liblorewrit_core.a and tells cargo how to
# link it. build.rs runs this on Unix hosts, from the package root, with
# cargo's build-script environment.
#
# It lives in sh rather than in build.rs because build.rs is compiled on every
# user's critical path before any of this can start: a build script that only
# starts this one compiles in about half the time of one that does the work.
#
# What the core is comes from sources.txt beside this file: its language
# standard, warnings, include directories and sources. The sources are
# compiled as unity translation units side by side, as many as cargo grants
# jobs, up to one per `sources` line; with one job all make one unit.
#
# The compiler and its flags are found as the cc crate finds them: CXX,
# CXXFLAGS, AR and CXXSTDLIB, each first in its target-specific forms.
set -u

core=$CARGO_MANIFEST_DIR/core
out=$OUT_DIR

# The first of NAME_<target>, NAME_<target with underscores>, HOST_NAME and
# NAME that is set and not blank: its name in `key`, its value in `value`.
setting() {
  key=
  value=
  for candidate in "$1_$TARGET" "$1_$(printf %s "$TARGET" | tr - _)" "HOST_$1" "$1"; do
    echo "cargo:rerun-if-env-changed=$candidate"
    if [ -z "$key" ]; then
      found=$(printenv "$candidate") || found=
      case $found in
        *[![:space:]]*) key=$candidate value=$found ;;
      esac
    fi
  done
}

standard=
warnings=
includes=
lines=0
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
    standard:*) standard=${line#standard:} ;;
    warnings:*) warnings=${line#warnings:} ;;
    includes:*)
      # Relative to the package root, where cargo runs this, so that a path
      # with spaces in it cannot split.
      for dir in ${line#includes:}; do includes="$includes -Icore/$dir"; done
      ;;
    sources:*)
      lines=$((lines + 1))
      # One line of source paths per `sources` line, in order.
      sources="${sources:-}${line#sources:}
"
      ;;
  esac
done <"$core/src/sources.txt"
standard=$(echo $standard)

setting CXX
cxx=${value:-c++}
cxx_key=$key
set -- $cxx
if ! command -v "$1" >/dev/null 2>&1; then
  if [ -n "$cxx_key" ]; then tried="$cxx_key=$cxx"; else tried="c++ (CXX is not set)"; fi
  echo "lorewrit compiles its C++17 core when the crate is built, but no C++ compiler could be run." >&2
  echo "  tried: $tried: not found" >&2
  echo "  fix: install g++ or clang++ (on Debian: apt-get install g++), or set CXX to a C++17 compiler." >&2
  exit 1
fi

# Unoptimised builds (proc macros are, by default) get -Og, not -O0: at -O0
# every small accessor of the core stays a call.
case ${OPT_LEVEL:-0} in
  1) opt=-O1 ;;
  2) opt=-O2 ;;
  3) opt=-O3 ;;
  s | z) opt=-Os ;;
  *) opt=-Og ;;
esac
debug=
[ "${DEBUG:-}" = true ] && debug=-g
setting CXXFLAGS
cxxflags=$value

# As many units as jobs, up to one per `sources` line: unit k of n takes the
# lines [k * lines / n, (k + 1) * lines / n).
jobs=${NUM_JOBS:-1}
case $jobs in '' | *[!0-9]*) jobs=1 ;; esac
[ "$jobs" -lt 1 ] && jobs=1
n=$jobs
[ "$n" -gt "$lines" ] && n=$lines
[ "$n" -lt 1 ] && n=1

# Units of an earlier build with more jobs must not reach the archive.
rm -f "$out"/lorewrit_core_*
pids=
k=0
while [ "$k" -lt "$n" ]; do
  unit=$out/lorewrit_core_$k.cpp
  first=$((k * lines / n + 1))
  last=$(((k + 1) * lines / n))
  printf %s "$sources" | sed -n "${first},${last}p" | tr ' ' '\n' |
    sed -n "s|^\(..*\)$|#include \"$core/\1\"|p" >"$unit"
  # Word splitting of the flags is wanted: each holds several.
  # shellcheck disable=SC2086
  $cxx "-std=$standard" -fPIC $opt $warnings $includes $debug $cxxflags \
    -c "$unit" -o "$unit.o" 2>"$unit.log" &
  pids="$pids $!"
  k=$((k + 1))
done

failed=0
k=0
for pid in $pids; do
  wait "$pid" || failed=1
  # The compiler's diagnostics, shown by cargo as warnings.
  sed 's/^/cargo:warning=/' "$out/lorewrit_core_$k.cpp.log"
  k=$((k + 1))
done
if [ "$failed" -ne 0 ]; then
  echo "lorewrit: compiling the C++ core with $cxx failed; its messages are above" >&2
  exit 1
fi

setting AR
ar=${value:-ar}
rm -f "$out/liblorewrit_core.a"
# Named relative to OUT_DIR, which may hold spaces.
# shellcheck disable=SC2086
if ! (cd "$out" && $ar crs liblorewrit_core.a lorewrit_core_*.cpp.o); then
  echo "lorewrit: archiving the C++ core with $ar failed" >&2
  exit 1
fi

echo "cargo:rustc-link-search=native=$out"
echo "cargo:rustc-link-lib=static=lorewrit_core"
setting CXXSTDLIB
if [ -n "$value" ]; then
  stdlib=$value
else
  case ${CARGO_CFG_TARGET_OS:-} in
    macos | ios | freebsd | openbsd | android) stdlib=c++ ;;
    *) stdlib=stdc++ ;;
  esac
fi
echo "cargo:rustc-link-lib=$stdlib"
echo "cargo:rerun-if-changed=core/include"
echo "cargo:rerun-if-changed=core/src"
