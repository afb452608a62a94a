//! The tools that checks need beyond Rust and a C++17 compiler, each with
//! the probe that finds it and the way to get it.

use std::path::PathBuf;
use std::process::{Command, Stdio};

use crate::ctx::Ctx;

pub struct Tool {
    pub name: &'static str,
    /// How to get it on Debian, or with rustup, pip or go.
    pub install: &'static str,
    pub probe: fn(&Ctx) -> bool,
}

/// Whether `program args` starts and exits 0, its output unread.
pub fn answers(program: &str, args: &[&str]) -> bool {
    Command::new(program)
        .args(args)
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status()
        .is_ok_and(|status| status.success())
}

/// Whether `cxx` links a trivial program with `flags` from `source`. The
/// probe is linked into a scratch directory: a linker writing to /dev/null
/// as root replaces the device with a regular file.
fn links(ctx: &Ctx, cxx: &str, flags: &[&str], source: &str) -> bool {
    let Ok(dir) = ctx.fresh_dir("probe") else {
        return false;
    };
    let file = dir.join("probe.cpp");
    if std::fs::write(&file, source).is_err() {
        return false;
    }
    let mut args: Vec<&str> = flags.to_vec();
    let (file, out) = (
        file.display().to_string(),
        dir.join("probe").display().to_string(),
    );
    args.extend([file.as_str(), "-o", out.as_str()]);
    answers(cxx, &args)
}

/// Where `go install` puts a program when Go's bin folder is not on PATH.
pub fn go_bin(name: &str) -> Option<PathBuf> {
    let output = Command::new("go")
        .args(["env", "GOBIN", "GOPATH"])
        .output()
        .ok()?;
    let text = String::from_utf8(output.stdout).ok()?;
    let mut lines = text.lines();
    let gobin = lines.next().unwrap_or_default();
    let dir = if gobin.is_empty() {
        PathBuf::from(lines.next()?.split(':').next()?).join("bin")
    } else {
        PathBuf::from(gobin)
    };
    Some(dir.join(name)).filter(|path| path.is_file())
}

pub const CMAKE: Tool = Tool {
    name: "cmake",
    install: "apt-get install cmake",
    probe: |_| answers("cmake", &["--version"]),
};
pub const GXX: Tool = Tool {
    name: "g++",
    install: "apt-get install g++",
    probe: |_| answers("g++", &["--version"]),
};
pub const CLANGXX: Tool = Tool {
    name: "clang++",
    install: "apt-get install clang",
    probe: |_| answers("clang++", &["--version"]),
};
pub const SANITIZERS: Tool = Tool {
    name: "a C++ compiler that links -fsanitize=address,undefined",
    install: "apt-get install g++ (or clang libclang-rt-14-dev with CXX=clang++)",
    probe: |ctx| {
        let cxx = std::env::var("CXX").unwrap_or_else(|_| "c++".into());
        links(
            ctx,
            &cxx,
            &["-fsanitize=address,undefined"],
            "int main() { return 0; }\n",
        )
    },
};
pub const LIBFUZZER: Tool = Tool {
    name: "clang++ with libFuzzer",
    install: "apt-get install clang libclang-rt-14-dev",
    probe: |ctx| {
        links(
            ctx,
            "clang++",
            &["-fsanitize=fuzzer,address,undefined"],
            "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n",
        )
    },
};
pub const VALGRIND: Tool = Tool {
    name: "valgrind",
    install: "apt-get install valgrind",
    probe: |_| answers("valgrind", &["--version"]),
};
pub const PYTHON3: Tool = Tool {
    name: "python3",
    install: "apt-get install python3",
    probe: |_| answers("python3", &["--version"]),
};
pub const AR: Tool = Tool {
    name: "ar",
    install: "apt-get install binutils",
    probe: |_| answers("ar", &["--version"]),
};
pub const CLIPPY: Tool = Tool {
    name: "cargo clippy",
    install: "rustup component add clippy",
    probe: |ctx| {
        ctx.cargo()
            .arg("clippy")
            .arg("--version")
            .output()
            .is_ok_and(|o| o.status.success())
    },
};
pub const RUST_ANALYZER: Tool = Tool {
    name: "rust-analyzer",
    install: "rustup component add rust-analyzer",
    // rustup's proxy answers `command -v` even without the component; the
    // run's toolchain is the one asked.
    probe: |ctx| {
        ctx.command("rust-analyzer")
            .arg("--version")
            .output()
            .is_ok_and(|o| o.status.success())
    },
};
pub const PROC_MACRO_SERVER: Tool = Tool {
    name: "rust-analyzer-proc-macro-srv",
    install: "rustup component add rust-analyzer",
    probe: |ctx| {
        ctx.sysroot()
            .is_some_and(|root| crate::proc_macro_server::executable(&root).is_file())
    },
};
pub const RUST_SRC: Tool = Tool {
    name: "the standard library's source",
    install: "rustup component add rust-src",
    probe: |ctx| {
        ctx.sysroot()
            .is_some_and(|root| root.join("lib/rustlib/src/rust/library/core").is_dir())
    },
};
/// wine's loader: Debian's wine64 package leaves it off PATH.
pub fn wine_program() -> Option<PathBuf> {
    ["wine64", "wine"]
        .iter()
        .find(|name| answers(name, &["--version"]))
        .map(PathBuf::from)
        .or_else(|| Some(PathBuf::from("/usr/lib/wine/wine64")).filter(|path| path.is_file()))
}

pub const WINE: Tool = Tool {
    name: "wine",
    install: "apt-get install wine64",
    probe: |_| wine_program().is_some(),
};
pub const MINGW_GXX: Tool = Tool {
    name: "x86_64-w64-mingw32-g++-posix",
    install: "apt-get install g++-mingw-w64-x86-64-posix",
    probe: |_| answers("x86_64-w64-mingw32-g++-posix", &["--version"]),
};
pub const ZIG: Tool = Tool {
    name: "zig",
    install: "pip install ziglang==0.17.1",
    probe: |_| answers("python3", &["-m", "ziglang", "version"]) || answers("zig", &["version"]),
};
pub const LLVM: Tool = Tool {
    name: "llvm-ar, llvm-nm and llvm-readobj",
    install: "apt-get install llvm",
    probe: |_| {
        ["llvm-ar", "llvm-nm", "llvm-readobj"]
            .iter()
            .all(|tool| answers(tool, &["--version"]))
    },
};
pub const BWK_AWK: Tool = Tool {
    name: "original-awk",
    install: "apt-get install original-awk",
    probe: |_| answers("original-awk", &["BEGIN { exit 0 }"]),
};
pub const SHELLCHECK: Tool = Tool {
    name: "shellcheck",
    install: "apt-get install shellcheck",
    probe: |_| answers("shellcheck", &["--version"]),
};
pub const ACTIONLINT: Tool = Tool {
    name: "actionlint",
    install: "go install github.com/rhysd/actionlint/cmd/actionlint@v1.7.12",
    probe: |_| answers("actionlint", &["-version"]) || go_bin("actionlint").is_some(),
};
pub const AARCH64_GXX: Tool = Tool {
    name: "aarch64-linux-gnu-g++",
    install: "apt-get install g++-aarch64-linux-gnu",
    probe: |_| answers("aarch64-linux-gnu-g++", &["--version"]),
};
pub const QEMU_AARCH64: Tool = Tool {
    name: "qemu-aarch64-static",
    install: "apt-get install qemu-user-static",
    probe: |_| answers("qemu-aarch64-static", &["--version"]),
};
pub const RUSTUP: Tool = Tool {
    name: "rustup",
    install: "see https://rustup.rs",
    probe: |_| answers("rustup", &["--version"]),
};
