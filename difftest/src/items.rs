//! `--dump-items FILE`: the records of every curated case and corpus item,
//! both as written and as macro fragments, flattened by the bridge exactly
//! as the core receives them, for the output differential (`cargo xtask outdiff`)
//! to expand with two builds of the core.
//!
//! ```text
//! lorewrit items 1
//! item <name>
//! <record count> <text length>
//! <kind> <detail> <reserved> <count> <text offset> <text length>   (each record)
//! <the text, byte for byte>
//! ```
//!
//! Each item ends with a newline after its text. Items come in a fixed
//! order: the curated cases, then the corpus files in the order a bounded
//! run takes them, each file's items as they stand in it.

use std::io::Write as _;
use std::path::{Path, PathBuf};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;

use proc_macro2::TokenStream;

use crate::{bridge, cases, corpus, fragments};

/// One item's entry, or nothing when the bridge cannot flatten it.
fn entry(name: &str, tokens: TokenStream, out: &mut String) -> usize {
    match bridge::records(tokens) {
        Ok(records) => {
            out.push_str("item ");
            out.push_str(name);
            out.push('\n');
            out.push_str(&records);
            out.push('\n');
            1
        }
        Err(_) => 0,
    }
}

/// An item as written and as macro fragments.
fn both_readings(name: &str, tokens: &TokenStream, out: &mut String) -> usize {
    let mut n = entry(name, tokens.clone(), out);
    if let Some(fragments) = fragments::as_fragments(tokens) {
        n += entry(&format!("{name} (as macro fragments)"), fragments, out);
    }
    n
}

fn file_items(path: &Path, name: &str) -> (String, usize) {
    let mut out = String::new();
    let mut n = 0;
    let Ok(bytes) = std::fs::read(path) else { return (out, n) };
    let source = String::from_utf8_lossy(&bytes);
    for item in corpus::items(&source).items {
        n += both_readings(&format!("{name}:{}", item.line), &item.tokens, &mut out);
    }
    (out, n)
}

/// Writes the items file; gives the number of items written.
pub fn write(files: &[(PathBuf, String)], jobs: usize, path: &Path) -> std::io::Result<usize> {
    let mut text = String::from("lorewrit items 1\n");
    let mut count = 0;
    for (index, case) in cases::CASES.iter().enumerate() {
        count +=
            both_readings(&format!("curated case {index}"), &cases::tokens(case.source), &mut text);
    }
    let next = AtomicUsize::new(0);
    let done: Mutex<Vec<(usize, String, usize)>> = Mutex::new(Vec::new());
    std::thread::scope(|scope| {
        for _ in 0..jobs {
            scope.spawn(|| loop {
                let index = next.fetch_add(1, Ordering::Relaxed);
                let Some((path, name)) = files.get(index) else { break };
                let (items, n) = file_items(path, name);
                proc_macro2::extra::invalidate_current_thread_spans();
                done.lock().expect("items").push((index, items, n));
            });
        }
    });
    let mut done = done.into_inner().expect("items");
    done.sort_by_key(|(index, _, _)| *index);
    for (_, items, n) in done {
        text.push_str(&items);
        count += n;
    }
    std::fs::File::create(path)?.write_all(text.as_bytes())?;
    Ok(count)
}
