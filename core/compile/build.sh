#!/bin/sh
# Compiles the C++ core into objects in OUT_DIR and tells cargo how to link
# them. settings.awk runs this on Unix hosts, from the package root, with
# cargo's build-script environment and the compiler's settings: `cxx`,
# `cxxflags`, `ar`, `cxxstdlib` and `cxx_key`, and the compiler command as
# `cxx_wrapper`, `cxx_path` and `cxx_args` (see there).
#
# It lives in sh rather than in build.rs because build.rs is compiled on every
# user's critical path before any of this can start: a build script that only
# starts a program compiles in about the time of an empty one. For the same
# reason everything before the compilers start uses the shell's builtins.
#
# What the core is comes from sources.txt beside this file: its language
# standard, warnings, include directories and sources. The sources are
# compiled as unity translation units side by side, as many as cargo grants
# jobs or fewer, balanced by the compile costs in weights.txt (see below);
# with one job all make one unit.
set -u

core=$CARGO_MANIFEST_DIR/core
out=$OUT_DIR
# The settings, with the defaults the cc crate would take.
cxx=${cxx:-c++} cxxflags=${cxxflags:-} ar=${ar:-ar} cxxstdlib=${cxxstdlib:-} cxx_key=${cxx_key:-}
cxx_path=${cxx_path:-c++} cxx_args=${cxx_args:-} cxx_wrapper=${cxx_wrapper:-}

standard=
warnings=
includes=
sources=' '
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
    standard:*) standard=${line#standard:} ;;
    warnings:*) warnings=${line#warnings:} ;;
    includes:*)
      # Relative to the package root, where cargo runs this, so that a path
      # with spaces in it cannot split.
      for dir in ${line#includes:}; do includes="$includes -Icore/$dir"; done
      ;;
    sources:*) sources="$sources${line#sources:} " ;;
  esac
done <"$core/compile/sources.txt"
# shellcheck disable=SC2086
set -- $sources
sources=" $* " count=$#

# The sources to deal into units, with weights: src_i and weight_i, values
# never parsed as code. Those that weights.txt names come first, in its
# order (heaviest first, as `cargo xtask weigh-core` writes it); those it lacks
# follow, weighing the mean of the others. A weight for a source that has
# gone is ignored. `sorted` says whether they came heaviest first.
files=0
dealt=' '
total=0
sorted=1
last=
if [ -r "$core/compile/weights.txt" ]; then
  while read -r weight path; do
    case $weight in '' | *[!0-9]*) continue ;; esac
    case $sources in *" $path "*) ;; *) continue ;; esac
    case $dealt in *" $path "*) continue ;; esac
    files=$((files + 1))
    eval "src_$files=\$path weight_$files=\$weight"
    dealt="$dealt$path "
    total=$((total + weight))
    [ -n "$last" ] && [ "$weight" -gt "$last" ] && sorted=0
    last=$weight
  done <"$core/compile/weights.txt"
fi
mean=1
[ "$files" -gt 0 ] && mean=$(((total + files / 2) / files))
[ "$mean" -lt 1 ] && mean=1
# Each source dealt is a distinct one of the list: if all are, none is left.
if [ "$files" -lt "$count" ]; then
  [ -n "$last" ] && [ "$mean" -gt "$last" ] && sorted=0
  for path in $sources; do
    case $dealt in *" $path "*) continue ;; esac
    files=$((files + 1))
    eval "src_$files=\$path weight_$files=$mean"
    total=$((total + mean))
  done
fi
# shellcheck disable=SC2086
set -- $standard
standard=${1:-}

if ! command -v "$cxx_path" >/dev/null 2>&1; then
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

# The sources by weight, heaviest first, by insertion where they are not.
i=2
[ "$sorted" -eq 1 ] && i=$((files + 1))
while [ "$i" -le "$files" ]; do
  eval "weight=\$weight_$i path=\$src_$i"
  j=$i
  while [ "$j" -gt 1 ]; do
    eval "above=\$weight_$((j - 1))"
    [ "$above" -lt "$weight" ] || break
    eval "weight_$j=\$above src_$j=\$src_$((j - 1))"
    j=$((j - 1))
  done
  [ "$j" -eq "$i" ] || eval "weight_$j=\$weight src_$j=\$path"
  i=$((i + 1))
done

# Deals the sources, heaviest first, to `units` units, each to the one that
# weighs least so far (the first such), and sets text_u to unit u's
# #include lines and `largest` to the weight of the heaviest unit. This is
# within a few percent of the best split for the core's sources. The first
# `units` sources each open a unit: the others weigh nothing yet.
deal() {
  largest=0 j=1
  while [ "$j" -le "$files" ]; do
    eval "weight=\$weight_$j path=\$src_$j"
    line="#include \"$core/$path\"
"
    if [ "$j" -le "$units" ]; then
      eval "load_$j=$weight text_$j=\$line"
      [ "$weight" -gt "$largest" ] && largest=$weight
    else
      least=$load_1 to=1 u=2
      while [ "$u" -le "$units" ]; do
        eval "load=\$load_$u"
        [ "$load" -lt "$least" ] && least=$load to=$u
        u=$((u + 1))
      done
      load=$((least + weight))
      eval "load_$to=$load text_$to=\"\$text_$to\$line\""
      [ "$load" -gt "$largest" ] && largest=$load
    fi
    j=$((j + 1))
  done
}

# As many units as jobs, up to one per source, but no more than shorten the
# heaviest unit: that cannot weigh less than the heaviest source, and past
# that, a unit more only costs its headers again. Fewer units than
# total / heaviest source cannot reach that floor, so the search for the
# fewest that do starts there.
jobs=${NUM_JOBS:-1}
case $jobs in '' | *[!0-9]*) jobs=1 ;; esac
[ "$jobs" -gt "$files" ] && jobs=$files
[ "$jobs" -lt 1 ] && jobs=1
floor=${weight_1:-1}
[ "$floor" -lt 1 ] && floor=1
units=$(((total + floor - 1) / floor))
[ "$units" -gt "$jobs" ] || [ "$units" -lt 1 ] && units=$jobs
n=0
while :; do
  deal
  if [ "$n" -eq 0 ] || [ "$largest" -lt "$best" ]; then n=$units best=$largest; fi
  [ "$largest" -le "$floor" ] || [ "$units" -ge "$jobs" ] && break
  units=$((units + 1))
done
[ "$units" -eq "$n" ] || { units=$n; deal; }

pids=
objects=
k=0
while [ "$k" -lt "$n" ]; do
  unit=lorewrit_core_$k.cpp
  eval "printf '%s' \"\$text_$((k + 1))\"" >"$out/$unit"
  # Word splitting of the flags is wanted: each holds several.
  # shellcheck disable=SC2086
  ${cxx_wrapper:+"$cxx_wrapper"} "$cxx_path" $cxx_args "-std=$standard" -fPIC -pipe $opt \
    $warnings $includes $debug $cxxflags -c "$out/$unit" -o "$out/$unit.o" 2>"$out/$unit.log" &
  pids="$pids $!"
  objects="$objects $unit.o"
  k=$((k + 1))
done

# Where the linker takes an object by name (`-l:file`: GNU ld, gold, lld,
# mold), the units are linked as they are; elsewhere (Apple's ld among
# others) they go into an archive. Archiving is on the critical path, and
# binutils' `ar` loads every linker plugin it finds: with LLVM's installed
# that alone takes about 30 ms.
case ${CARGO_CFG_TARGET_OS:-} in
  linux | android | freebsd | netbsd | openbsd | dragonfly) library= ;;
  *) library=lorewrit_core ;;
esac

# While the compilers run: an archive is made afresh from this build's units
# alone, so that those of an earlier build with more jobs stay out of it.
[ -n "$library" ] && rm -f "$out/lib$library.a"
failed=0
k=0
for pid in $pids; do
  wait "$pid" || failed=1
  # The compiler's diagnostics, shown by cargo as warnings.
  log=$out/lorewrit_core_$k.cpp.log
  [ -s "$log" ] && sed 's/^/cargo:warning=/' "$log"
  k=$((k + 1))
done
if [ "$failed" -ne 0 ]; then
  echo "lorewrit: compiling the C++ core with ${cxx_wrapper:+$cxx_wrapper }$cxx_path failed; its messages are above" >&2
  exit 1
fi

if [ -n "$library" ]; then
  # Named relative to OUT_DIR, which may hold spaces.
  # shellcheck disable=SC2086
  if ! (cd "$out" && $ar crs "lib$library.a" $objects); then
    echo "lorewrit: archiving the C++ core with $ar failed" >&2
    exit 1
  fi
  echo "cargo:rustc-link-lib=static=$library"
else
  for object in $objects; do echo "cargo:rustc-link-lib=static:+verbatim=$object"; done
fi
echo "cargo:rustc-link-search=native=$out"
if [ -n "$cxxstdlib" ]; then
  stdlib=$cxxstdlib
else
  case ${CARGO_CFG_TARGET_OS:-} in
    macos | ios | freebsd | openbsd | android) stdlib=c++ ;;
    *) stdlib=stdc++ ;;
  esac
fi
echo "cargo:rustc-link-lib=$stdlib"
echo "cargo:rerun-if-changed=core/include"
echo "cargo:rerun-if-changed=core/src"
echo "cargo:rerun-if-changed=core/compile"
