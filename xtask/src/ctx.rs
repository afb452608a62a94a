//! What a check is given: where the repository is, which toolchain it runs
//! on, and a scratch directory of its own.

use std::path::{Path, PathBuf};
use std::process::Command;

pub struct Ctx {
    pub root: PathBuf,
    /// `CI=true`: a skip fails the run.
    pub ci: bool,
    /// The toolchain this run of the check is on; `None` for the active one.
    toolchain: Option<String>,
    /// A name for that toolchain in build directories.
    label: String,
    scratch: PathBuf,
}

impl Ctx {
    /// A context for one run of one check, with a fresh scratch directory
    /// under `target/xtask/scratch`.
    pub fn new(
        root: &Path,
        ci: bool,
        toolchain: Option<String>,
        check: &str,
    ) -> std::io::Result<Self> {
        let label = toolchain.clone().unwrap_or_else(|| "active".into());
        let scratch = root
            .join("target/xtask/scratch")
            .join(format!("{check}-{label}"));
        if scratch.exists() {
            std::fs::remove_dir_all(&scratch)?;
        }
        std::fs::create_dir_all(&scratch)?;
        Ok(Ctx {
            root: root.to_path_buf(),
            ci,
            toolchain,
            label,
            scratch,
        })
    }

    /// A path inside the repository.
    pub fn path(&self, relative: impl AsRef<Path>) -> PathBuf {
        self.root.join(relative)
    }

    /// A build directory that outlives the check, so that reruns are
    /// incremental; one per toolchain.
    pub fn target(&self, name: &str) -> PathBuf {
        self.root.join("target/xtask").join(&self.label).join(name)
    }

    /// The check's own scratch directory, removed when it ends.
    pub fn scratch(&self) -> &Path {
        &self.scratch
    }

    /// A new, empty directory under the scratch directory.
    pub fn fresh_dir(&self, name: &str) -> std::io::Result<PathBuf> {
        let dir = self.scratch.join(name);
        if dir.exists() {
            std::fs::remove_dir_all(&dir)?;
        }
        std::fs::create_dir_all(&dir)?;
        Ok(dir)
    }

    /// The toolchain this run is on, as rustup names it, if not the active one.
    pub fn toolchain(&self) -> Option<&str> {
        self.toolchain.as_deref()
    }

    /// `program`, run from the repository's root on this run's toolchain.
    pub fn command(&self, program: impl AsRef<std::ffi::OsStr>) -> Command {
        let mut command = Command::new(program);
        command.current_dir(&self.root);
        if let Some(toolchain) = &self.toolchain {
            command.env("RUSTUP_TOOLCHAIN", toolchain);
            // The root's own builds too get a directory of the toolchain's.
            command.env("CARGO_TARGET_DIR", self.target("cargo"));
        }
        command
    }

    pub fn cargo(&self) -> Command {
        self.command("cargo")
    }

    /// The sysroot of this run's rustc.
    pub fn sysroot(&self) -> Option<PathBuf> {
        let output = self
            .command("rustc")
            .args(["--print", "sysroot"])
            .output()
            .ok()?;
        output
            .status
            .success()
            .then(|| PathBuf::from(String::from_utf8_lossy(&output.stdout).trim()))
    }

    pub fn remove_scratch(&self) {
        let _ = std::fs::remove_dir_all(&self.scratch);
    }
}
