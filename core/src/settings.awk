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

# `s` between single quotes, for the shell.
function quote(s,    out, at) {
  out = ""
  while ((at = index(s, q)) > 0) {
    out = out substr(s, 1, at - 1) q "\\" q q
    s = substr(s, at + 1)
  }
  return q out s q
}

BEGIN {
  q = "'"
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
    if (name == "CXX") command = command "cxx_key=" quote(key) " "
  }
  fflush()
  exit system(command "exec sh core/src/build.sh") != 0
}
