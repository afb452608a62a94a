//! rust-analyzer's hover, in a language-server session on compat/ra_hover,
//! a crate that uses and derives Display: every `Display` that names the
//! derive there (in the `use`, in derive lists, as a path) shows the
//! derive's documentation, and every `lorewrit` the crate's. The session
//! waits until the proc-macro server expands the derive, as an editor's
//! does once the crate is loaded.
//!
//! The documentation expected is what src/lib.rs writes: the derive's
//! `///` comment and the crate's `//!` lines. A hover must hold the opening
//! paragraph and, of the derive's, the section on placeholders, of the
//! crate's, each top-level heading with the paragraph under it.

use std::path::Path;
use std::time::{Duration, Instant};

use proc_macro2::{Delimiter, TokenStream, TokenTree};
use serde_json::json;

use crate::check::{failed, Outcome, Problem};
use crate::ctx::Ctx;
use crate::docs::{crate_docs, derive_docs, is_heading, paragraphs};
use crate::lsp::{hover_text, uri, Session};

const CRATE: &str = "compat/ra_hover";
const LOAD_LIMIT: Duration = Duration::from_secs(300);
const REPLY_LIMIT: Duration = Duration::from_secs(300);

/// The words of markdown, link targets left out, each between spaces:
/// rust-analyzer turns intra-doc links into addresses of its own, and
/// writes the markdown out again in a form of its own (`*` for a list's
/// `-`, say), so only the words are compared.
fn words(markdown: &str) -> String {
    let mut text = String::new();
    let mut rest = markdown;
    while let Some(at) = rest.find("](") {
        text.push_str(&rest[..=at]);
        rest = &rest[at + 2..];
        rest = rest.find(')').map_or("", |close| &rest[close + 1..]);
    }
    text.push_str(rest);
    let mut out = String::from(" ");
    for word in text
        .split(|c: char| !c.is_alphanumeric() && c != '_')
        .filter(|word| !word.is_empty())
    {
        out.push_str(word);
        out.push(' ');
    }
    out
}

/// The parts of a documentation that a hover must show, by name.
type Parts = Vec<(String, String)>;

/// The derive's opening paragraph, and its heading on placeholders with
/// the paragraph under it.
fn derive_parts(docs: &str) -> Result<Parts, Problem> {
    let paragraphs = paragraphs(docs);
    let opening = paragraphs
        .first()
        .ok_or_else(|| failed("the derive has no documentation"))?;
    let mut parts = vec![("opening paragraph".to_string(), opening.clone())];
    let section = paragraphs
        .windows(2)
        .find(|pair| is_heading(&pair[0]) && pair[0].to_lowercase().contains("placeholders"));
    let pair = section
        .ok_or_else(|| failed("the derive's documentation has no heading on placeholders"))?;
    parts.push((
        "section on placeholders".to_string(),
        format!("{}\n\n{}", pair[0], pair[1]),
    ));
    Ok(parts)
}

/// The crate's opening paragraph, and each `# ` heading with the
/// paragraph under it.
fn crate_parts(docs: &str) -> Result<Parts, Problem> {
    let paragraphs = paragraphs(docs);
    let opening = paragraphs
        .first()
        .ok_or_else(|| failed("the crate has no documentation"))?;
    let mut parts = vec![("opening paragraph".to_string(), opening.clone())];
    for pair in paragraphs.windows(2) {
        if is_heading(&pair[0]) && pair[0].starts_with("# ") {
            parts.push((
                format!("section `{}`", pair[0]),
                format!("{}\n\n{}", pair[0], pair[1]),
            ));
        }
    }
    if parts.len() == 1 {
        return Err(failed("the crate's documentation has no `# ` heading"));
    }
    Ok(parts)
}

/// Where to hover: an identifier's line and byte column (from 0), and
/// whether it sits in a derive list.
struct Place {
    line: usize,
    column: usize,
    name: String,
    in_derive: bool,
    shown: String,
}

/// Every `Display` and `lorewrit` identifier of `source` outside comments.
fn places(source: &str) -> Result<Vec<Place>, Problem> {
    let stream: TokenStream = source
        .parse()
        .map_err(|error| failed(format!("cannot lex src/main.rs: {error}")))?;
    let lines: Vec<&str> = source.lines().collect();
    let mut found = Vec::new();
    // (trees of a group, whether the group is a derive list)
    let mut stack = vec![(stream.into_iter().collect::<Vec<_>>().into_iter(), false)];
    let mut previous_ident = String::new();
    while let Some((trees, in_derive)) = stack.last_mut() {
        let in_derive = *in_derive;
        let Some(tree) = trees.next() else {
            stack.pop();
            continue;
        };
        match tree {
            TokenTree::Group(group) => {
                let derive =
                    group.delimiter() == Delimiter::Parenthesis && previous_ident == "derive";
                stack.push((
                    group.stream().into_iter().collect::<Vec<_>>().into_iter(),
                    derive,
                ));
                previous_ident.clear();
            }
            TokenTree::Ident(ident) => {
                let name = ident.to_string();
                if name == "Display" || name == "lorewrit" {
                    let start = ident.span().start();
                    let text = lines.get(start.line - 1).copied().unwrap_or_default();
                    // proc_macro2 counts columns in characters, the session bytes.
                    let column = text
                        .char_indices()
                        .nth(start.column)
                        .map_or(text.len(), |(at, _)| at);
                    found.push(Place {
                        line: start.line - 1,
                        column,
                        name: name.clone(),
                        in_derive,
                        shown: text.trim().to_string(),
                    });
                }
                previous_ident = name;
            }
            _ => previous_ident.clear(),
        }
    }
    Ok(found)
}

pub fn run(ctx: &Ctx) -> Outcome {
    let derive = derive_parts(&derive_docs(&ctx.root)?)?;
    // Without the crate's page the derive's hovers are still asked, and
    // what the crate's name shows is reported beside the reason.
    let krate = crate_docs(&ctx.root).and_then(|docs| crate_parts(&docs));
    let dir = ctx.path(CRATE).canonicalize()?;
    let main_rs = dir.join("src/main.rs");
    let text = std::fs::read_to_string(&main_rs)?;
    let places = places(&text)?;
    let first_derive = places
        .iter()
        .find(|place| place.in_derive && place.name == "Display")
        .ok_or_else(|| failed(format!("{CRATE}/src/main.rs derives nothing")))?;
    if !places.iter().any(|place| place.name == "lorewrit") {
        return Err(failed(format!("{CRATE}/src/main.rs never names the crate")));
    }

    let mut command = ctx.command("rust-analyzer");
    command
        .current_dir(&dir)
        .env("CARGO_TARGET_DIR", ctx.target("ra-hover"));
    let mut session = Session::start(command, &dir)?;
    session.open(&main_rs, &text)?;
    session.wait_until_quiescent(LOAD_LIMIT)?;
    wait_for_expansion(&mut session, &main_rs, first_derive)?;

    let mut problems = Vec::new();
    for place in &places {
        let result = session.request(
            "textDocument/hover",
            json!({"textDocument": {"uri": uri(&main_rs)}, "position": {"line": place.line, "character": place.column}}),
            REPLY_LIMIT,
        )?;
        let raw = hover_text(&result);
        let shown = words(&raw);
        let at = format!(
            "`{}` at {}:{} in `{}`",
            place.name,
            place.line + 1,
            place.column + 1,
            place.shown
        );
        let shows = || {
            let text = raw.split_whitespace().collect::<Vec<_>>().join(" ");
            text.chars().take(200).collect::<String>()
        };
        let (parts, whose) = match (place.name.as_str(), &krate) {
            ("lorewrit", Ok(parts)) => (parts, "crate's"),
            ("lorewrit", Err(problem)) => {
                problems.push(format!(
                    "hover on {at}: {}; it shows: {}",
                    problem.why(),
                    shows()
                ));
                continue;
            }
            _ => (&derive, "derive's"),
        };
        let lacking: Vec<&str> = parts
            .iter()
            .filter(|(_, part)| !shown.contains(&words(part)))
            .map(|(name, _)| name.as_str())
            .collect();
        if lacking.is_empty() {
            println!("    ok: {at}: the {whose} documentation");
        } else {
            problems.push(format!(
                "hover on {at} ({} characters) lacks the {whose} {}: {}",
                raw.len(),
                lacking.join(", "),
                shows()
            ));
        }
    }
    session.close();
    if problems.is_empty() {
        Ok(())
    } else {
        Err(failed(problems.join("\n    ")))
    }
}

/// Waits until rust-analyzer expands the derive at `place`: its hover
/// documentation is read from the source, so this is what shows that the
/// proc-macro server is in the session.
fn wait_for_expansion(session: &mut Session, main_rs: &Path, place: &Place) -> Outcome {
    let deadline = Instant::now() + LOAD_LIMIT;
    loop {
        let expansion = session.request(
            "rust-analyzer/expandMacro",
            json!({"textDocument": {"uri": uri(main_rs)}, "position": {"line": place.line, "character": place.column}}),
            REPLY_LIMIT,
        )?;
        if expansion["expansion"]
            .as_str()
            .is_some_and(|text| text.contains("impl"))
        {
            return Ok(());
        }
        if Instant::now() > deadline {
            return Err(failed(format!(
                "the derive did not expand within {} s; rust-analyzer's log:\n{}",
                LOAD_LIMIT.as_secs(),
                session.log()
            )));
        }
        std::thread::sleep(Duration::from_secs(1));
    }
}

#[cfg(test)]
mod tests {
    use super::{crate_parts, derive_parts, places, words};

    #[test]
    fn only_words_count() {
        let source = "Implement [`Display`](core::fmt::Display)\n- from [x](a(b).";
        let shown = "Implement [`Display`](https://doc.rust-lang.org/core/fmt/trait.Display.html)\n\n* from [x](y).";
        assert_eq!(words(source), " Implement Display from x ");
        assert_eq!(words(source), words(shown));
        assert!(!words("a b cd").contains(&words("b c")));
    }

    #[test]
    fn the_parts_a_hover_must_show() {
        let derive = "Derives it.\n\n# Where\nfrom\n\n```rust\n# Placeholders in code\n```\n\n# Placeholders\nname fields\n";
        let parts = derive_parts(derive).unwrap();
        assert_eq!(parts[1].1, "# Placeholders\n\nname fields");
        assert!(derive_parts("Derives it.\n\n```\n# placeholders\n```\n").is_err());
        let krate =
            crate_parts("Implement it.\n\n# What\nthis\n\n## Sub\nno\n\n# Where\nhere\n").unwrap();
        let names: Vec<&str> = krate.iter().map(|(name, _)| name.as_str()).collect();
        assert_eq!(
            names,
            ["opening paragraph", "section `# What`", "section `# Where`"]
        );
        assert!(crate_parts("Implement it.\n").is_err());
    }

    #[test]
    fn identifiers_outside_comments() {
        let source = "// Display here is a comment\nuse lorewrit::Display;\n/// Display in a doc\n#[derive(Debug, Display)]\nstruct é; #[derive(lorewrit::Display)] struct T;\n";
        let found: Vec<(usize, usize, String, bool)> = places(source)
            .unwrap()
            .into_iter()
            .map(|p| (p.line, p.column, p.name, p.in_derive))
            .collect();
        let found: Vec<(usize, usize, &str, bool)> = found
            .iter()
            .map(|(l, c, n, d)| (*l, *c, n.as_str(), *d))
            .collect();
        assert_eq!(
            found,
            [
                (1, 4, "lorewrit", false),
                (1, 14, "Display", false),
                (3, 16, "Display", true),
                (4, 20, "lorewrit", true),
                (4, 30, "Display", true),
            ]
        );
    }
}
