//! The derive through rust-analyzer's proc-macro server, in one
//! long-lived process as an editor's session has it:
//!
//! - a struct, an enum, a compile error and an abort each expand as
//!   expected;
//! - every span in the output is one the input carried (or the call or
//!   mixed site): nothing is derived from what a span would report;
//! - in the server's span mode, each argument of a write is located at the
//!   write's text and resolves where it should;
//! - a field type nested far deeper than the compiler accepts expands, so
//!   no stack on either side of the bridge grows with the nesting;
//! - thousands of expansions leave the server's resident memory flat and
//!   its stdout and stderr free of anything but protocol answers.

use std::path::Path;
use std::time::Instant;

use crate::check::{failed, missing, Outcome, Problem};
use crate::ctx::Ctx;
use crate::proc_macro_server::{
    executable, flatten, lex, render, walk, Expansion, Server, Token, CALL_SITE,
};

/// Deeper than the compiler goes: its own parser stops near 10,600.
const DEPTH: usize = 100_000;
/// Rounds of every case in one server, and how far its resident memory
/// may grow over them.
const ROUNDS: usize = 2_000;
const GROWTH_KIB: u64 = 2_048;

struct Case {
    name: &'static str,
    source: &'static str,
    /// Expected to expand (else to abort).
    expands: bool,
    /// Text the expansion (or the abort's message) holds, white space aside.
    holds: &'static [&'static str],
}

const CASES: &[Case] = &[
    Case {
        name: "struct",
        source: "/// Point at {x}, {y}\npub struct Point<T> {\n    x: T,\n    y: i32,\n}\n",
        expands: true,
        holds: &[
            "impl < T > :: core :: fmt :: Display for Point < T > where T : :: core :: fmt :: Display",
            ":: core :: write ! (formatter , \"Point at {}, {}\" , x , y)",
        ],
    },
    Case {
        name: "enum",
        source: "enum Error<'a> {\n    /// not found: {path}\n    NotFound { path: &'a str },\n    /// code {0}\n    Code(i32),\n    /// end of file\n    Eof,\n}\n",
        expands: true,
        holds: &[
            "impl < 'a > :: core :: fmt :: Display for Error < 'a >",
            "Self :: NotFound { path } => { :: core :: write ! (formatter , \"not found: {}\" , path) }",
            "Self :: Eof => { :: core :: write ! (formatter , \"end of file\") }",
        ],
    },
    Case {
        name: "compile error",
        source: "/// u\nunion U { a: u8 }\n",
        expands: true,
        holds: &[":: core :: compile_error ! { \"Unions are not supported\" }"],
    },
    Case {
        name: "abort",
        source: "#[lorewrit]\nstruct S;\n",
        expands: false,
        holds: &["#[lorewrit(\"foo\")] must contain string arguments"],
    },
];

fn squeeze(text: &str) -> String {
    text.split_whitespace().collect()
}

struct Expanded {
    tokens: Vec<Token>,
    text: String,
}

/// Expands `source` in the id mode and checks that every span of the
/// output is one of the input's, or the call or mixed site.
fn expand(
    server: &mut Server,
    lib: &Path,
    source: &str,
) -> Result<Result<Expanded, String>, Problem> {
    let (body, spans) = flatten(&lex(source)?, CALL_SITE);
    let flat = match server
        .expand(lib, &body, [CALL_SITE, CALL_SITE, CALL_SITE + 1], &[])?
        .0
    {
        Expansion::Tokens(flat) => flat,
        Expansion::Abort(message) => return Ok(Err(message)),
    };
    let tokens = walk(&flat)?;
    let foreign: Vec<u32> = tokens
        .iter()
        .filter_map(Token::span)
        .filter(|&span| span >= spans && span != CALL_SITE && span != CALL_SITE + 1)
        .take(5)
        .collect();
    if !foreign.is_empty() {
        return Err(failed(format!(
            "output spans the input never had: {foreign:?}"
        )));
    }
    let text = render(&tokens);
    Ok(Ok(Expanded { tokens, text }))
}

pub fn run(ctx: &Ctx) -> Outcome {
    let sysroot = ctx
        .sysroot()
        .ok_or_else(|| missing("a rustc that prints its sysroot"))?;
    let server_path = executable(&sysroot);
    // Built by this run's toolchain, whose server alone can load it; the
    // stress check's build.
    let lib = crate::checks::stress::proc_macro_library(ctx, &ctx.target("stress/cargo"))?;
    let stderr_file = ctx.scratch().join("server.stderr");
    let (mut server, version) = Server::start(&server_path, &stderr_file)?;
    server.list_derive(&lib)?;
    println!("    protocol version {version}, {}", server_path.display());

    let mut problems = Vec::new();
    for case in CASES {
        let outcome = expand(&mut server, &lib, case.source)?;
        let (expanded, shown) = match &outcome {
            Ok(expanded) => (true, expanded.text.as_str()),
            Err(message) => (false, message.as_str()),
        };
        let lacking: Vec<&str> = case
            .holds
            .iter()
            .copied()
            .filter(|part| !squeeze(shown).contains(&squeeze(part)))
            .collect();
        if expanded != case.expands || !lacking.is_empty() {
            problems.push(format!(
                "{}: {} `{shown}`, lacking {lacking:?}",
                case.name,
                if expanded {
                    "expanded to"
                } else {
                    "aborted with"
                }
            ));
        } else {
            println!("    ok: {}", case.name);
        }
    }

    problems.extend(resolution(
        &server_path,
        &lib,
        &ctx.scratch().join("resolution.stderr"),
    )?);

    let source = format!(
        "/// nested {{a}}\nstruct S {{ a: {}u8{} }}",
        "(".repeat(DEPTH),
        ")".repeat(DEPTH)
    );
    let start = Instant::now();
    match expand(&mut server, &lib, &source) {
        Ok(Ok(expanded)) if expanded.text.contains("nested {}") => println!(
            "    ok: {DEPTH} nested groups in {:.2} s",
            start.elapsed().as_secs_f64()
        ),
        Ok(Ok(expanded)) => problems.push(format!(
            "{DEPTH} nested groups: no write of the text in {} tokens",
            expanded.tokens.len()
        )),
        Ok(Err(message)) => problems.push(format!("{DEPTH} nested groups: aborted: {message}")),
        Err(problem) => {
            problems.push(format!("{DEPTH} nested groups: {problem:?}"));
            // A server that died on it: the rest runs in a new one.
            server = Server::start(&server_path, &stderr_file)?.0;
        }
    }

    // One long-lived process: many expansions, memory and output watched.
    for case in CASES {
        for _ in 0..20 {
            let _warm = expand(&mut server, &lib, case.source)?;
        }
    }
    let before = server.resident_kib();
    let start = Instant::now();
    for round in 0..ROUNDS {
        for case in CASES {
            if expand(&mut server, &lib, case.source)?.is_ok() != case.expands {
                return Err(failed(format!(
                    "round {round}: {} answered differently",
                    case.name
                )));
            }
        }
    }
    let after = server.resident_kib();
    let stderr = server.stderr_text();
    let expansions = ROUNDS * CASES.len();
    let line = format!(
        "{expansions} expansions in one server: {:.1} s, resident {before} KiB -> {after} KiB, stderr {} bytes",
        start.elapsed().as_secs_f64(),
        stderr.len()
    );
    if before == 0 || after > before + GROWTH_KIB || !stderr.is_empty() {
        problems.push(format!(
            "{line}\n{}",
            stderr.chars().take(2000).collect::<String>()
        ));
    } else {
        println!("    ok: {line}");
    }
    server.close();
    if problems.is_empty() {
        Ok(())
    } else {
        Err(failed(problems.join("\n    ")))
    }
}

// ---------------------------------------------------------------------------
// Resolution spans, in the server's span mode: there a span carries a text
// range and a syntax context, so a span located at one token and resolved
// at another shows as the first's range with the second's context. (The id
// mode answers every such span with the call site.) Each input token gets a
// range and a context of its own. Every argument of a write must be located
// at the write's format literal and carry the context of where it
// resolves: a field (the input identifier of that name), the call site
// (where the pattern binds _0, _1, ...) or the text (the literal itself);
// every `formatter` of the signature and the writes carries the mixed site.

#[derive(Debug, PartialEq, Eq, Clone, Copy)]
enum Resolves {
    Field,
    Call,
    Text,
    Other(u32),
}

type Write = (&'static str, &'static [(&'static str, Resolves)]);

const RESOLUTION_CASES: &[(&str, &str, &[Write])] = {
    use Resolves::{Call, Field, Text};
    &[
        // `LIMIT` names no field: it stays in the text, for the compiler to capture.
        (
            "named fields",
            "/// {name} {LIMIT} {0}\nstruct S { name: u8, formatter: u8 }\n",
            &[("\"{} {LIMIT} {}\"", &[("name", Field), ("_0", Text)])],
        ),
        // `1$` stays: argument 1 already is `_1`; `0$` binds `_0` after the placeholders'.
        (
            "tuple counts",
            "/// {2} [{1:>0$}] [{0:.1$}] {3}\nstruct W(usize, usize, u8);\n",
            &[(
                "\"{} [{:>4$}] [{:.1$}] {}\"",
                &[("_2", Call), ("_1", Call), ("_0", Call), ("_3", Text), ("_0", Call)],
            )],
        ),
        (
            "enum prefix",
            "/// {id}\n#[prefix_enum_doc_attributes]\nenum E {\n    /// {formatter}\n    A { id: u8, formatter: u8 },\n    /// {0:>1$}\n    B(u8, usize),\n}\n",
            &[
                ("\"{}\"", &[("id", Field)]),
                ("\"{}\"", &[("formatter", Field)]),
                ("\"{id}\"", &[]),
                ("\"{:>1$}\"", &[("_0", Call), ("_1", Call)]),
            ],
        ),
    ]
};

/// The problems of the resolution cases, in a server of their own.
fn resolution(server_path: &Path, lib: &Path, stderr_file: &Path) -> Result<Vec<String>, Problem> {
    let (mut server, _) = Server::start(server_path, stderr_file)?;
    let mode = server.request(&serde_json::json!({"SetConfig": {"span_mode": "RustAnalyzer"}}))?;
    // Every version this driver speaks has the span mode; without it
    // nothing here would be checked.
    if mode["SetConfig"]["span_mode"] != "RustAnalyzer" {
        return Err(failed(format!(
            "the server has no span mode: {}",
            crate::proc_macro_server::short(&mode)
        )));
    }
    let mut problems = Vec::new();
    for &(name, source, expected) in RESOLUTION_CASES {
        let trees = lex(source)?;
        let count = flatten(&trees, 0).1;
        let (call, mixed) = (count, count + 1);
        let body = flatten(&trees, call).0;
        // Span i: range [10 i, 10 i + 1), context 1000 + i.
        let table: Vec<u32> = (0..count + 3)
            .flat_map(|i| [0, 0, 10 * i, 10 * i + 1, 1000 + i])
            .collect();
        let (expansion, out) = server.expand(lib, &body, [count + 2, call, mixed], &table)?;
        let Expansion::Tokens(flat) = expansion else {
            problems.push(format!("resolution spans, {name}: the derive aborted"));
            continue;
        };
        let out: Vec<u32> = serde_json::from_value(out)
            .map_err(|error| failed(format!("no span table in the span mode's answer: {error}")))?;
        let place = |span: u32| -> (u32, u32) {
            let at = 5 * span as usize;
            (
                out.get(at + 2).copied().unwrap_or(u32::MAX),
                out.get(at + 4).copied().unwrap_or(u32::MAX),
            )
        };
        let fields: Vec<(String, u32)> = walk(&body)?
            .into_iter()
            .filter_map(|token| match token {
                Token::Ident { text, span } => Some((text, 1000 + span)),
                _ => None,
            })
            .collect();
        let field = |name: &str| {
            fields
                .iter()
                .rev()
                .find(|(text, _)| text == name)
                .map(|&(_, ctx)| ctx)
        };
        let tokens = walk(&flat)?;
        let mut own = Vec::new();
        let mut writes: Vec<(String, Vec<(String, Resolves)>)> = Vec::new();
        for (i, token) in tokens.iter().enumerate() {
            if i < 2 {
                continue;
            }
            let (before, before2) = (&tokens[i - 1], &tokens[i - 2]);
            if let Token::Ident { text, span } = token {
                let in_signature =
                    text == "formatter" && before.is_punct(',') && before2.is_ident("self");
                let in_write = text == "formatter"
                    && matches!(before, Token::Open { .. })
                    && before2.is_punct('!');
                if (in_signature || in_write) && place(*span) != (10 * mixed, 1000 + mixed) {
                    own.push(format!(
                        "formatter at {:?}, not the mixed site",
                        place(*span)
                    ));
                }
            }
            let Token::Literal { text, span } = token else {
                continue;
            };
            if !before2.is_ident("formatter") {
                continue;
            }
            let (text_at, text_ctx) = place(*span);
            let mut arguments = Vec::new();
            for after in &tokens[i + 1..] {
                if matches!(after, Token::Close { .. }) {
                    break;
                }
                let Token::Ident {
                    text: argument,
                    span,
                } = after
                else {
                    continue;
                };
                let (at, ctx) = place(*span);
                let resolves = if ctx == text_ctx {
                    Resolves::Text
                } else if ctx == 1000 + call {
                    Resolves::Call
                } else if Some(ctx) == field(argument) {
                    Resolves::Field
                } else {
                    Resolves::Other(ctx)
                };
                arguments.push((argument.clone(), resolves));
                if at != text_at {
                    own.push(format!(
                        "argument {argument} located at {at}, not at the text's {text_at}"
                    ));
                }
            }
            // The separator an enum's prefix writes binds nothing.
            if text != "\": \"" {
                writes.push((text.clone(), arguments));
            }
        }
        let wanted: Vec<(String, Vec<(String, Resolves)>)> = expected
            .iter()
            .map(|(text, arguments)| {
                let arguments = arguments.iter().map(|&(a, r)| (a.to_string(), r)).collect();
                (text.to_string(), arguments)
            })
            .collect();
        if writes != wanted {
            own.push(format!("writes {writes:?}, expected {wanted:?}"));
        }
        if own.is_empty() {
            println!("    ok: resolution spans, {name}");
        } else {
            problems.push(format!(
                "resolution spans, {name}: {}\n      expansion: {}",
                own.join("; "),
                render(&tokens)
            ));
        }
    }
    server.close();
    Ok(problems)
}
