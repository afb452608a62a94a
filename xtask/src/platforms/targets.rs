//! The targets the platform checks build for on this Linux machine, one row
//! each. A target of an existing kind is one more row here: its check runs
//! every row of its kind, and its tools join the check's (`needs`). A new
//! kind also brings its steps and a check that runs its rows through
//! `Work::each_row`.

use crate::tools::{Tool, AARCH64_GXX, CLANGXX, GXX, MINGW_GXX, QEMU_AARCH64, WINE, ZIG};

/// Which way of building the core a row goes, and so which steps it takes.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum Kind {
    /// build.rs's cc path with a GNU-like cross compiler: the core's tests
    /// built with CMake and with cc's flags, the dumper and the fuzz replay
    /// driver run under the row's runner.
    CcGnu,
    /// build.rs's cc path with an MSVC-like compiler that this machine can
    /// only make check the syntax.
    CcMsvc,
    /// build.rs's Unix path: settings.awk and build.sh with cargo's
    /// variables for the target, its link lines taken by the tests and a
    /// shared library; where the row has a runner, the tests, the CMake
    /// build's tests and the dumper run.
    Unix,
    /// A compiler of this host besides the reference's: the dumper only.
    HostCompiler,
}

/// The row's C++ compiler.
#[derive(Clone, Copy, Debug)]
pub enum Compiler {
    /// A program on PATH.
    Program(&'static str),
    /// zig's C++ compiler for zig's name of the target.
    Zig(&'static str),
}

/// How this machine runs the row's programs.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum Runner {
    /// It cannot: the programs are only linked and inspected.
    None,
    Native,
    Wine,
    /// qemu's user mode, named for each program: binfmt_misc is not mounted.
    Qemu(&'static str),
}

impl Runner {
    /// Whether programs for it are linked `-static`: wine finds no MinGW
    /// runtime DLLs, and qemu no target libraries.
    pub fn links_static(self) -> bool {
        matches!(self, Runner::Wine | Runner::Qemu(_))
    }
}

/// How build.sh hands the core to the linker.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum CoreLink {
    /// `static=lorewrit_core`, an archive of the units.
    Archive,
    /// `static:+verbatim=<unit>.o`, each unit as it is.
    Objects,
}

/// The link lines build.sh prints: the core, then the C++ library.
#[derive(Clone, Copy, Debug)]
pub struct Link {
    pub core: CoreLink,
    pub stdlib: &'static str,
}

pub struct Target {
    /// As reports name it.
    pub name: &'static str,
    /// Rust's name of the target, as cargo gives it to build.rs.
    pub triple: &'static str,
    pub kind: Kind,
    pub compiler: Compiler,
    pub runner: Runner,
    /// What build.sh links, for rows that go its way.
    pub link: Option<Link>,
    /// What `llvm-readobj --file-headers` names the format of its objects
    /// and programs, for rows that make any.
    pub format: Option<&'static str>,
    /// The tools this row needs beyond its check's.
    pub needs: &'static [&'static Tool],
}

impl Target {
    pub fn is_windows(&self) -> bool {
        self.triple.contains("-windows-")
    }

    pub fn is_apple(&self) -> bool {
        self.triple.contains("-apple-")
    }

    /// The ABI's name `name` as the object format spells symbols.
    pub fn symbol(&self, name: &str) -> String {
        if self.is_apple() {
            format!("_{name}")
        } else {
            name.to_string()
        }
    }

    pub fn exe(&self, name: &str) -> String {
        if self.is_windows() {
            format!("{name}.exe")
        } else {
            name.to_string()
        }
    }

    /// A name for its build directory.
    pub fn slug(&self) -> String {
        self.name
            .to_lowercase()
            .split(|c: char| !(c.is_ascii_alphanumeric() || c == '_'))
            .filter(|word| !word.is_empty())
            .collect::<Vec<_>>()
            .join("-")
    }
}

/// This machine's build, with which every other build's dump is compared:
/// the dumper as tools/outdiff builds it.
pub const REFERENCE: Target = Target {
    name: "x86_64 Linux (g++)",
    triple: "x86_64-unknown-linux-gnu",
    kind: Kind::HostCompiler,
    compiler: Compiler::Program("g++"),
    runner: Runner::Native,
    link: None,
    format: Some("elf64-x86-64"),
    needs: &[&GXX],
};

pub const TARGETS: &[Target] = &[
    Target {
        name: "x86_64 Windows (MinGW-w64)",
        triple: "x86_64-pc-windows-gnu",
        kind: Kind::CcGnu,
        compiler: Compiler::Program("x86_64-w64-mingw32-g++-posix"),
        runner: Runner::Wine,
        link: None,
        format: Some("COFF-x86-64"),
        needs: &[&MINGW_GXX, &WINE],
    },
    Target {
        name: "x86_64 Windows (MSVC-style)",
        triple: "x86_64-pc-windows-msvc",
        kind: Kind::CcMsvc,
        compiler: Compiler::Program("clang++"),
        runner: Runner::None,
        link: None,
        format: None,
        needs: &[&CLANGXX],
    },
    Target {
        name: "aarch64 macOS",
        triple: "aarch64-apple-darwin",
        kind: Kind::Unix,
        compiler: Compiler::Zig("aarch64-macos"),
        runner: Runner::None,
        link: Some(Link {
            core: CoreLink::Archive,
            stdlib: "c++",
        }),
        format: Some("Mach-O arm64"),
        needs: &[&ZIG],
    },
    Target {
        name: "x86_64 macOS",
        triple: "x86_64-apple-darwin",
        kind: Kind::Unix,
        compiler: Compiler::Zig("x86_64-macos"),
        runner: Runner::None,
        link: Some(Link {
            core: CoreLink::Archive,
            stdlib: "c++",
        }),
        format: Some("Mach-O 64-bit x86-64"),
        needs: &[&ZIG],
    },
    Target {
        name: "aarch64 Linux",
        triple: "aarch64-unknown-linux-gnu",
        kind: Kind::Unix,
        compiler: Compiler::Program("aarch64-linux-gnu-g++"),
        runner: Runner::Qemu("qemu-aarch64-static"),
        link: Some(Link {
            core: CoreLink::Objects,
            stdlib: "stdc++",
        }),
        format: Some("elf64-littleaarch64"),
        needs: &[&AARCH64_GXX, &QEMU_AARCH64],
    },
    Target {
        name: "x86_64 Linux (clang++)",
        triple: "x86_64-unknown-linux-gnu",
        kind: Kind::HostCompiler,
        compiler: Compiler::Program("clang++"),
        runner: Runner::Native,
        link: None,
        format: Some("elf64-x86-64"),
        needs: &[&CLANGXX],
    },
];

/// The tools a check of `kind` needs: `base`, then each of its rows' own
/// that is not among them yet; the first of the pair's `count` in the
/// array. Const, so that a check's `needs` is read off the table: a row
/// of a new tool is one row still. At most `N`, or the build fails.
pub const fn needs<const N: usize>(
    kind: Kind,
    base: &[&'static Tool],
) -> ([&'static Tool; N], usize) {
    let mut tools: [&'static Tool; N] = [&NOTHING; N];
    let mut count = 0;
    let mut row = 0;
    // The base first, as a row of its own.
    let mut from: &[&'static Tool] = base;
    loop {
        let mut at = 0;
        while at < from.len() {
            let mut known = false;
            let mut seen = 0;
            while seen < count {
                known |= same(tools[seen].name, from[at].name);
                seen += 1;
            }
            if !known {
                tools[count] = from[at];
                count += 1;
            }
            at += 1;
        }
        while row < TARGETS.len() && TARGETS[row].kind as u8 != kind as u8 {
            row += 1;
        }
        if row == TARGETS.len() {
            return (tools, count);
        }
        from = TARGETS[row].needs;
        row += 1;
    }
}

/// Fills the rest of `needs`'s array, never read.
const NOTHING: Tool = Tool {
    name: "",
    install: "",
    probe: |_| true,
};

const fn same(a: &str, b: &str) -> bool {
    let (a, b) = (a.as_bytes(), b.as_bytes());
    if a.len() != b.len() {
        return false;
    }
    let mut at = 0;
    while at < a.len() {
        if a[at] != b[at] {
            return false;
        }
        at += 1;
    }
    true
}

/// The rows of `kind`, in the table's order.
pub fn of_kind(kind: Kind) -> impl Iterator<Item = &'static Target> {
    TARGETS.iter().filter(move |target| target.kind == kind)
}
