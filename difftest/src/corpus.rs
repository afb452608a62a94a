//! The body of real code: Rust files of the crates a lock file pins, of
//! the local cargo registry, or of given paths, and the struct, enum and
//! union items in each, with the item's own source tokens.

use proc_macro2::TokenStream;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::str::FromStr;
use syn::spanned::Spanned;
use syn::visit::Visit;

/// A crate of the corpus: the directory of its sources, and the name its
/// files are reported by (`name-version`, as the registry unpacks it).
#[derive(Debug, PartialEq)]
pub struct Package {
    pub label: String,
    pub root: PathBuf,
}

/// The crates that `manifest`'s lock file pins, fetched first: the same
/// sources on every machine, whatever the registry held before. Found by
/// cargo's own metadata, sorted by label.
pub fn locked_packages(manifest: &Path) -> Result<Vec<Package>, String> {
    locked_cargo(&["fetch", "--locked"], manifest)?;
    let metadata = locked_cargo(&["metadata", "--format-version", "1", "--locked"], manifest)?;
    packages_of_metadata(&metadata)
}

/// `cargo ARGS --manifest-path MANIFEST`'s standard output, or what it said
/// when it failed.
fn locked_cargo(args: &[&str], manifest: &Path) -> Result<Vec<u8>, String> {
    let cargo = std::env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
    let ran = Command::new(&cargo)
        .args(args)
        .arg("--manifest-path")
        .arg(manifest)
        .output()
        .map_err(|error| format!("cannot run cargo: {error}"))?;
    if !ran.status.success() {
        return Err(format!(
            "`cargo {} --manifest-path {}` failed ({}):\n{}",
            args.join(" "),
            manifest.display(),
            ran.status,
            String::from_utf8_lossy(&ran.stderr).trim_end()
        ));
    }
    Ok(ran.stdout)
}

/// The fetched packages of `cargo metadata --format-version 1` output:
/// every package with a source, which leaves out the manifest's own.
fn packages_of_metadata(json: &[u8]) -> Result<Vec<Package>, String> {
    let metadata: serde_json::Value =
        serde_json::from_slice(json).map_err(|error| format!("cargo metadata: {error}"))?;
    let listed = metadata["packages"].as_array().ok_or("cargo metadata: no package list")?;
    let mut packages = Vec::new();
    for package in listed {
        if package["source"].is_null() {
            continue;
        }
        let field = |name: &str| {
            package[name]
                .as_str()
                .ok_or_else(|| format!("cargo metadata: a package without {name}"))
        };
        let manifest = Path::new(field("manifest_path")?);
        let root =
            manifest.parent().ok_or("cargo metadata: a manifest path without a directory")?;
        packages.push(Package {
            label: format!("{}-{}", field("name")?, field("version")?),
            root: root.to_path_buf(),
        });
    }
    packages.sort_by(|a, b| a.label.cmp(&b.label));
    Ok(packages)
}

/// `$CARGO_HOME/registry/src/*/`, with `CARGO_HOME` defaulting to
/// `~/.cargo` as cargo's own does.
pub fn registry_roots() -> Vec<PathBuf> {
    let home = std::env::var_os("CARGO_HOME")
        .filter(|home| !home.is_empty())
        .map(PathBuf::from)
        .or_else(|| std::env::var_os("HOME").map(|home| PathBuf::from(home).join(".cargo")));
    let Some(home) = home else { return Vec::new() };
    let mut roots: Vec<PathBuf> = std::fs::read_dir(home.join("registry").join("src"))
        .map(|entries| entries.filter_map(Result::ok).map(|entry| entry.path()).collect())
        .unwrap_or_default();
    roots.retain(|path| path.is_dir());
    roots.sort();
    roots
}

/// Every `.rs` file under `root`, sorted; build output directories are left out.
pub fn rust_files(root: &Path, out: &mut Vec<PathBuf>) {
    if root.is_file() {
        out.push(root.to_path_buf());
        return;
    }
    let mut pending = vec![root.to_path_buf()];
    let mut found = Vec::new();
    while let Some(dir) = pending.pop() {
        let Ok(entries) = std::fs::read_dir(&dir) else { continue };
        for entry in entries.filter_map(Result::ok) {
            let path = entry.path();
            let Ok(kind) = entry.file_type() else { continue };
            if kind.is_dir() {
                if entry.file_name() != "target" {
                    pending.push(path);
                }
            } else if kind.is_file() && path.extension().is_some_and(|ext| ext == "rs") {
                found.push(path);
            }
        }
    }
    found.sort();
    out.extend(found);
}

/// A stable order that spreads a bounded run over all crates instead of
/// the first few by name: files sorted by a hash of their path below the
/// root they were found in.
pub fn spread(files: &mut [(PathBuf, String)]) {
    files.sort_by_cached_key(|(_, key)| (fnv1a(key.as_bytes()), key.clone()));
}

fn fnv1a(bytes: &[u8]) -> u64 {
    let mut hash: u64 = 0xcbf2_9ce4_8422_2325;
    for &byte in bytes {
        hash ^= u64::from(byte);
        hash = hash.wrapping_mul(0x0100_0000_01b3);
    }
    hash
}

/// One item found in a file.
pub struct Item {
    pub line: usize,
    /// The item's source text, attributes and doc comments included.
    pub source: String,
    pub tokens: TokenStream,
}

pub struct FileItems {
    pub items: Vec<Item>,
    /// Why syn cannot parse the whole file, when it cannot: the items
    /// around what it cannot read are still found.
    pub unparsed: Option<String>,
}

/// The struct, enum and union items of one file, nested ones included, each
/// as the tokens of its own source text: lexed again from the item's bytes,
/// so they keep the source's spacing and order rather than syn's printing.
pub fn items(source: &str) -> FileItems {
    let source = source.strip_prefix('\u{feff}').unwrap_or(source);
    // A shebang line becomes blanks, keeping every byte offset in place.
    let blanked;
    let source = match shebang_len(source) {
        Some(len) => {
            blanked = format!("{}{}", " ".repeat(len), &source[len..]);
            blanked.as_str()
        }
        None => source,
    };
    let mut finder = Finder { source, items: Vec::new(), failures: Vec::new() };
    let unparsed = match syn::parse_str::<syn::File>(source) {
        Ok(file) => {
            finder.visit_file(&file);
            None
        }
        Err(error) => {
            let at = error.span().start();
            let message = format!("{}:{}: {error}", at.line, at.column + 1);
            if let Ok(Lenient(items)) = syn::parse_str::<Lenient>(source) {
                for item in &items {
                    finder.visit_item(item);
                }
            }
            Some(message)
        }
    };
    let unparsed = unparsed.or_else(|| finder.failures.first().cloned());
    FileItems { items: finder.items, unparsed }
}

/// The items of a file that syn cannot parse in full: after an item it
/// cannot read, the next top-level item is looked for one tree later.
struct Lenient(Vec<syn::Item>);

impl syn::parse::Parse for Lenient {
    fn parse(input: syn::parse::ParseStream) -> syn::Result<Self> {
        input.call(syn::Attribute::parse_inner)?;
        let mut items = Vec::new();
        while !input.is_empty() {
            let ahead = input.fork();
            match ahead.parse::<syn::Item>() {
                Ok(item) => {
                    syn::parse::discouraged::Speculative::advance_to(input, &ahead);
                    items.push(item);
                }
                Err(_) => {
                    input.parse::<proc_macro2::TokenTree>()?;
                }
            }
        }
        Ok(Lenient(items))
    }
}

fn shebang_len(source: &str) -> Option<usize> {
    let rest = source.strip_prefix("#!")?;
    if rest.trim_start().starts_with('[') {
        return None;
    }
    Some(source.find('\n').unwrap_or(source.len()))
}

struct Finder<'a> {
    source: &'a str,
    items: Vec<Item>,
    failures: Vec<String>,
}

impl Finder<'_> {
    fn add(&mut self, node: &dyn Spanned) {
        let span = node.span();
        let range = span.byte_range();
        let line = span.start().line;
        let Some(source) = self.source.get(range) else {
            self.failures.push(format!("{line}: item span outside the file"));
            return;
        };
        match TokenStream::from_str(source) {
            Ok(tokens) => self.items.push(Item { line, source: source.to_owned(), tokens }),
            Err(error) => self.failures.push(format!("{line}: item does not lex again: {error}")),
        }
    }
}

impl<'ast> Visit<'ast> for Finder<'_> {
    fn visit_item_struct(&mut self, item: &'ast syn::ItemStruct) {
        self.add(item);
        syn::visit::visit_item_struct(self, item);
    }

    fn visit_item_enum(&mut self, item: &'ast syn::ItemEnum) {
        self.add(item);
        syn::visit::visit_item_enum(self, item);
    }

    fn visit_item_union(&mut self, item: &'ast syn::ItemUnion) {
        self.add(item);
        syn::visit::visit_item_union(self, item);
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    fn sources(text: &str) -> (Vec<(usize, String)>, Option<String>) {
        let found = items(text);
        (found.items.into_iter().map(|item| (item.line, item.source)).collect(), found.unparsed)
    }

    #[test]
    fn finds_nested_items_with_their_own_source() {
        let text = "\u{feff}#!/usr/bin/env run\n/// Outer\npub struct A { a: u8 }\nfn f() { enum B { X } }\n\
                    mod m { union C { a: u8 } }\nconst _: [u8; { struct D; 1 }] = [0];\n";
        let (found, unparsed) = sources(text);
        assert_eq!(unparsed, None);
        assert_eq!(
            found,
            vec![
                (2, "/// Outer\npub struct A { a: u8 }".to_owned()),
                (4, "enum B { X }".to_owned()),
                (5, "union C { a: u8 }".to_owned()),
                (6, "struct D;".to_owned()),
            ]
        );
    }

    #[test]
    fn items_around_what_syn_cannot_read_are_still_found() {
        let (found, unparsed) = sources("struct A;\ntype T = Fn() + Send;\nstruct B(u8);\n");
        assert!(unparsed.is_some());
        let found: Vec<String> = found.into_iter().map(|(_, source)| source).collect();
        assert_eq!(found, ["struct A;", "struct B(u8);"]);
    }

    #[test]
    fn metadata_gives_the_fetched_packages_by_label() {
        let json = br#"{"packages": [
            {"name": "syn", "version": "2.0.1", "source": "registry+https://example.org/index",
             "manifest_path": "/home/reg/syn-2.0.1/Cargo.toml"},
            {"name": "corpus", "version": "0.0.0", "source": null,
             "manifest_path": "/src/difftest/corpus/Cargo.toml"},
            {"name": "arrayvec", "version": "0.7.6", "source": "registry+https://example.org/index",
             "manifest_path": "/home/reg/arrayvec-0.7.6/Cargo.toml"}
        ], "version": 1}"#;
        let packages = packages_of_metadata(json).expect("metadata reads");
        assert_eq!(
            packages,
            [
                Package { label: "arrayvec-0.7.6".into(), root: "/home/reg/arrayvec-0.7.6".into() },
                Package { label: "syn-2.0.1".into(), root: "/home/reg/syn-2.0.1".into() },
            ]
        );
        assert!(packages_of_metadata(br#"{"version": 1}"#).is_err());
        assert!(packages_of_metadata(br#"{"packages": [{"name": "a", "source": "x"}]}"#).is_err());
    }

    #[test]
    fn spread_is_stable_and_mixes_crates() {
        let mut files: Vec<(PathBuf, String)> =
            ["a-1/src/lib.rs", "a-1/src/x.rs", "b-2/src/lib.rs", "c-3/src/lib.rs"]
                .iter()
                .map(|name| (PathBuf::from(name), (*name).to_owned()))
                .collect();
        let mut again = files.clone();
        again.reverse();
        spread(&mut files);
        spread(&mut again);
        assert_eq!(files, again);
    }
}
