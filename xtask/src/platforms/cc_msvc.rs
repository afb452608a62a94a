//! build.rs's cc path with an MSVC-like compiler: each core source and the
//! unity unit through clang's cl driver with the flags the cc crate gives
//! clang-cl and build.rs's own, syntax only (/Zs), without a warning.

use std::path::Path;

use super::targets::{Compiler, Target};
use super::{cc_flags, on_path, quietly, unity_unit, Notes, Work};
use crate::check::{ensure, failed, missing, Outcome};
use crate::process::capture;

/// Stand-ins for the C++ library's headers, which the MSVC toolchain would
/// bring and this machine lacks: the core includes only these three, besides
/// <stddef.h> and <stdint.h>, which clang's own headers provide. Each
/// declares just what the core takes from it, so that a header the core
/// starts to include, or a name it starts to use, fails here until it is
/// added.
const HEADERS: &[(&str, &str)] = &[
    (
        "cstddef",
        "#pragma once\n#include <stddef.h>\nnamespace std {\nusing ::ptrdiff_t;\nusing ::size_t;\n}  // namespace std\n",
    ),
    (
        "cstdint",
        "#pragma once\n#include <stdint.h>\nnamespace std {\nusing ::uint8_t;\nusing ::uint16_t;\nusing ::uint32_t;\nusing ::uint64_t;\n}  // namespace std\n",
    ),
    (
        "cstring",
        "#pragma once\n#include <stddef.h>\nextern \"C\" {\nvoid* memchr(const void*, int, size_t);\nint memcmp(const void*, const void*, size_t);\nvoid* memcpy(void*, const void*, size_t);\nsize_t strlen(const char*);\n}\nnamespace std {\nusing ::memchr;\nusing ::memcmp;\nusing ::memcpy;\nusing ::strlen;\n}  // namespace std\n",
    ),
];

/// What build.rs adds for an MSVC-like compiler, read off it: the
/// `flag("...")` calls in the block that `is_like_msvc()` opens.
fn own_flags(build_rs: &str) -> Vec<String> {
    let Some(start) = build_rs.find("is_like_msvc()") else {
        return Vec::new();
    };
    let block = &build_rs[start..];
    let block = &block[..block.find("\n    }").unwrap_or(block.len())];
    block
        .split("flag(\"")
        .skip(1)
        .filter_map(|rest| rest.split_once("\")").map(|(flag, _)| flag.to_string()))
        .collect()
}

pub fn steps(work: &Work, row: &Target, notes: &mut Notes) -> Outcome {
    let ctx = work.ctx;
    let dir = ctx.fresh_dir(&row.slug())?;
    let Compiler::Program(clang) = row.compiler else {
        return Err(failed(format!("{}: clang-cl is clang's program", row.name)));
    };
    // clang takes the cl driver from its name, and cc an MSVC-like compiler.
    let clang = on_path(clang).ok_or_else(|| missing(format!("{clang} not found")))?;
    let bin = dir.join("bin");
    std::fs::create_dir_all(&bin)?;
    let clang_cl = bin.join("clang-cl");
    std::os::unix::fs::symlink(&clang, &clang_cl)?;
    let probe = dir.join("probe.cpp");
    std::fs::write(&probe, "int main() { return 0; }\n")?;
    let answered = capture(
        ctx.command(&clang_cl)
            .arg(format!("--target={}", row.triple))
            .arg("/Zs")
            .arg("--")
            .arg(&probe),
    )?;
    if !answered.status.success() {
        return Err(missing(format!(
            "{} has no cl driver for {}: apt-get install clang",
            clang.display(),
            row.triple
        )));
    }
    let (mut flags, msvc_like) = cc_flags(work, row, &clang_cl, 0)?;
    ensure(msvc_like, || {
        "the cc crate does not take clang-cl for an MSVC-like compiler".into()
    })?;
    let own = own_flags(&std::fs::read_to_string(ctx.path("build.rs"))?);
    ensure(!own.is_empty(), || {
        "build.rs no longer adds flags for an MSVC-like compiler where this check reads them".into()
    })?;
    flags.extend(own);
    let include = dir.join("include");
    std::fs::create_dir_all(&include)?;
    for (name, text) in HEADERS {
        std::fs::write(include.join(name), text)?;
    }
    let mut sources = work.core_sources.clone();
    sources.push(unity_unit(work, &dir.join("lorewrit_core.cpp"))?);
    notes.say(format!("clang-cl /Zs with {}", flags.join(" ")));
    let commands = sources
        .iter()
        .map(|source| {
            let mut command = ctx.command(&clang_cl);
            command
                .args(&flags)
                .arg("-imsvc")
                .arg(&include)
                .args(["/Zs", "--"])
                .arg(source);
            let name = Path::new(source).file_name().unwrap_or_default();
            (name.to_string_lossy().into_owned(), command)
        })
        .collect();
    quietly(commands)
        .map_err(|complaints| failed(format!("the core under clang-cl:\n{complaints}")))?;
    notes.say(format!(
        "{} sources and the unity unit: no error, no warning",
        work.core_sources.len()
    ));
    Ok(())
}

#[cfg(test)]
mod tests {
    use super::own_flags;

    #[test]
    fn reads_the_flags_of_the_msvc_block_only() {
        let build_rs = "build.flag(\"-a\");\n    if x.is_like_msvc() {\n        build.flag(\"/EHsc\").flag(\"/utf-8\");\n    }\n    build.flag(\"-b\");\n";
        assert_eq!(own_flags(build_rs), ["/EHsc", "/utf-8"]);
        assert!(own_flags("no such block").is_empty());
    }
}
