//! The one reader of core/compile/sources.txt for the harnesses: the C++
//! core as every build compiles it. The product's own builds (build.rs
//! through build.sh, CMake) read it themselves.

use std::path::Path;

use crate::check::{failed, Problem};

pub struct CoreSources {
    /// `c++17`, for `-std=`.
    pub standard: String,
    pub warnings: Vec<String>,
    /// Relative to core/.
    pub includes: Vec<String>,
    /// Relative to core/, in the file's order.
    pub sources: Vec<String>,
}

impl CoreSources {
    pub fn read(root: &Path) -> Result<Self, Problem> {
        Self::read_file(&root.join("core/compile/sources.txt"))
    }

    /// A sources.txt elsewhere: another commit's core, say.
    pub fn read_file(path: &Path) -> Result<Self, Problem> {
        Self::parse(&crate::files::read(path)?)
    }

    fn parse(text: &str) -> Result<Self, Problem> {
        let mut sources = CoreSources {
            standard: String::new(),
            warnings: Vec::new(),
            includes: Vec::new(),
            sources: Vec::new(),
        };
        for line in text.lines().filter(|line| !line.starts_with('#')) {
            let Some((key, value)) = line.split_once(':') else {
                continue;
            };
            let values = value.split_whitespace().map(String::from);
            match key.trim() {
                "standard" => sources.standard = value.trim().to_string(),
                "warnings" => sources.warnings.extend(values),
                "includes" => sources.includes.extend(values),
                "sources" => sources.sources.extend(values),
                other => return Err(failed(format!("sources.txt: unknown key {other:?}"))),
            }
        }
        if sources.standard.is_empty() || sources.sources.is_empty() {
            return Err(failed("sources.txt names no standard or no source"));
        }
        Ok(sources)
    }

    /// The compiler flags every harness starts from: the standard, the
    /// warnings and the include directories, given where core/ is.
    pub fn flags(&self, core: &Path) -> Vec<String> {
        let mut flags = vec![format!("-std={}", self.standard)];
        flags.extend(self.warnings.iter().cloned());
        flags.extend(
            self.includes
                .iter()
                .map(|dir| format!("-I{}", core.join(dir).display())),
        );
        flags
    }
}

#[cfg(test)]
mod tests {
    use super::CoreSources;

    #[test]
    fn reads_every_key_and_rejects_an_unknown_one() {
        let read = CoreSources::parse(
            "# comment\nstandard: c++17\nwarnings: -Wall -Wextra\nincludes: include src\n\
             sources: src/a.cpp\nsources: src/b.cpp src/c.cpp\n",
        )
        .unwrap_or_else(|problem| panic!("{problem:?}"));
        assert_eq!(read.standard, "c++17");
        assert_eq!(read.warnings, ["-Wall", "-Wextra"]);
        assert_eq!(read.includes, ["include", "src"]);
        assert_eq!(read.sources, ["src/a.cpp", "src/b.cpp", "src/c.cpp"]);
        assert!(CoreSources::parse("standard: c++17\nsource: src/a.cpp\n").is_err());
        assert!(CoreSources::parse("standard: c++17\n").is_err());
    }
}
