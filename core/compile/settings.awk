# Looks up the C++ compiler's settings and starts build.sh with them. build.rs
# runs this on Unix hosts, from the package root, because awk sees every
# variable of cargo's environment: the shell that runs build.sh (dash, on
# Debian) passes on none whose name holds a '-', as the target-specific forms
# such as CXX_x86_64-unknown-linux-gnu do.
#
# Each setting is the first of NAME_<target>, NAME_<target with underscores>,
# HOST_NAME and NAME that is set and not blank, as the cc crate finds them.
# build.sh gets the values as `cxx`, `cxxflags`, `ar` and `cxxstdlib`, and the
# name CXX was found under as `cxx_key`. Cargo is told to rerun the build when
# any candidate changes.
#
# CXX is then taken apart as the cc crate does (see `compiler` below), into
# `cxx_path`, the compiler; `cxx_args`, the words after it; and
# `cxx_wrapper`, the program to run it through, or none.

# `s` between single quotes, for the shell.
function quote(s,    out, at) {
  out = ""
  while ((at = index(s, q)) > 0) {
    out = out substr(s, 1, at - 1) q "\\" q q
    s = substr(s, at + 1)
  }
  return q out s q
}

function trim(s) {
  sub(/^[ \t\n\r\f\v]+/, "", s)
  sub(/[ \t\n\r\f\v]+$/, "", s)
  return s
}

# The file name of `path` without its last extension, in lower case: the
# cc crate compares Rust's `Path::file_stem` with wrapper names ignoring
# case, so /usr/bin/sccache and SCCACHE.EXE both name sccache.
function stem(path) {
  sub(/\/+$/, "", path)
  sub(/.*\//, "", path)
  if (match(path, /\.[^.]*$/) && RSTART > 1) path = substr(path, 1, RSTART - 1)
  return tolower(path)
}

# The compiler for the value of CXX, as assignments for build.sh.
# A value that names an existing file is the compiler, spaces and all;
# otherwise its words are the compiler and its arguments, unless the first
# word names a known compiler wrapper (or CC_KNOWN_WRAPPER_CUSTOM) and a
# compiler follows it. Where CXX names no wrapper, RUSTC_WRAPPER is the
# wrapper if it is sccache, cachepot, buildcache or kache: those also cache
# C++ compiles, other rustc wrappers take only rustc. As with the cc crate, a
# change of RUSTC_WRAPPER alone, which does not change the objects, does not
# rerun the build.
function compiler(value,    path, args, wrapper, words, n, first, i, custom, line) {
  path = ""
  args = ""
  wrapper = ""
  value = trim(value)
  if (value != "" && value ~ /[ \t\n\r\f\v]/ && (getline line <value) >= 0) {
    close(value)
    path = value
  } else if (value != "") {
    print "cargo:rerun-if-env-changed=CC_KNOWN_WRAPPER_CUSTOM"
    custom = ENVIRON["CC_KNOWN_WRAPPER_CUSTOM"]
    n = split(value, words, /[ \t\n\r\f\v]+/)
    first = 1
    if (n > 1 && ((stem(words[1]) in known) || (custom != "" && stem(words[1]) == tolower(custom)))) {
      wrapper = words[1]
      first = 2
    }
    path = words[first]
    for (i = first + 1; i <= n; i++) args = args " " words[i]
  }
  if (wrapper == "" && stem(ENVIRON["RUSTC_WRAPPER"]) ~ /^(sccache|cachepot|buildcache|kache)$/)
    wrapper = ENVIRON["RUSTC_WRAPPER"]
  return "cxx_path=" quote(path) " cxx_args=" quote(args) " cxx_wrapper=" quote(wrapper) " "
}

BEGIN {
  q = "'"
  split("ccache distcc sccache icecc cachepot buildcache kache", names, " ")
  for (i in names) known[names[i]] = 1
  target = ENVIRON["TARGET"]
  underscored = target
  gsub("-", "_", underscored)
  n = split("CXX cxx CXXFLAGS cxxflags AR ar CXXSTDLIB cxxstdlib", names, " ")
  command = ""
  for (i = 1; i < n; i += 2) {
    name = names[i]
    split(name "_" target " " name "_" underscored " HOST_" name " " name, tried, " ")
    key = ""
    for (j = 1; j <= 4; j++) {
      print "cargo:rerun-if-env-changed=" tried[j]
      if (key == "" && ENVIRON[tried[j]] ~ /[^ \t\n\r\f\v]/) key = tried[j]
    }
    command = command names[i + 1] "=" quote(key == "" ? "" : ENVIRON[key]) " "
    if (name == "CXX") command = command "cxx_key=" quote(key) " " compiler(ENVIRON[key])
  }
  fflush()
  exit system(command "exec sh core/compile/build.sh") != 0
}
