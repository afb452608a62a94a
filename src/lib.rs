//! Implement [`Display`](core::fmt::Display) from doc comments.
//!
//! Error types and other small types often say in their doc comment exactly what
//! their `Display` should print. `#[derive(lorewrit::Display)]` turns that comment
//! into the implementation, with `{field}` and `{0}` placeholders bound to the
//! fields:
//!
//! ```rust
//! use lorewrit::Display;
//!
//! /// Errors of the configuration loader.
//! #[derive(Debug, Display)]
//! pub enum ConfigError {
//!     /// cannot read `{path}`: {reason}
//!     Read { path: String, reason: String },
//!     /// line {0}: unknown key `{1}`
//!     UnknownKey(usize, String),
//!     /// the file is empty
//!     Empty,
//! }
//!
//! /// value {0} is out of range
//! #[derive(Display)]
//! pub struct Overflow<T>(pub T);
//!
//! let read = ConfigError::Read { path: "app.toml".into(), reason: "permission denied".into() };
//! assert_eq!(read.to_string(), "cannot read `app.toml`: permission denied");
//! assert_eq!(ConfigError::UnknownKey(3, "colour".into()).to_string(), "line 3: unknown key `colour`");
//! assert_eq!(ConfigError::Empty.to_string(), "the file is empty");
//! assert_eq!(Overflow(300).to_string(), "value 300 is out of range");
//! ```
//!
//! Add it with `cargo add lorewrit`, or in `Cargo.toml`:
//!
//! ```toml
//! [dependencies]
//! lorewrit = "0.1"
//! ```
//!
//! # What the derive does
//!
//! Everything is described, with examples, on the derive itself,
//! [`Display`](derive@Display):
//!
//! - [where the text comes from](derive@Display#where-the-text-comes-from):
//!   the first doc comment line, a `/** ... */` block, or a
//!   [`#[lorewrit("...")]` override](derive@Display#overriding-the-doc-comment);
//!   [`#[ignore_extra_doc_attributes]`](derive@Display#several-doc-lines-and-ignore_extra_doc_attributes)
//!   for longer documentation;
//! - [placeholders and format specifiers](derive@Display#placeholders-and-format-specifiers):
//!   `{name}`, `{0}`, `{0:?}`, `{name:>8}`, `{{`;
//! - [enums](derive@Display#enums), one text per variant, and
//!   [`#[prefix_enum_doc_attributes]`](derive@Display#prefixing-the-enums-text)
//!   to put the enum's own text in front;
//! - the [`Display` bounds](derive@Display#bounds-on-type-parameters) added to
//!   type parameters;
//! - every [error and abort](derive@Display#errors-and-aborts), where it is
//!   reported, what it means and how to fix it;
//! - [`Error` and `source()`](derive@Display#error-types-error-and-source), by
//!   hand or with thiserror's derive on the same type;
//! - [coming from thiserror](derive@Display#coming-from-thiserror): what changes
//!   with the texts in doc comments, and what to do with
//!   [`#[error(transparent)]`](derive@Display#errortransparent) and with
//!   [enums whose variants are all behind `#[cfg]`](derive@Display#enums-whose-variants-are-all-behind-cfg);
//! - what to do when clippy's
//!   [`doc_markdown`](derive@Display#clippys-doc_markdown-on-display-text) asks
//!   for backticks around placeholders.
//!
//! # Where it works
//!
//! - The generated code uses only `core` through absolute paths, so the derive
//!   works in `#![no_std]` crates, and in crates of every edition from 2015 to
//!   2024.
//! - It is warning-free under `#![deny(warnings)]`, `missing_docs`,
//!   `unused_qualifications`, `unreachable_pub`, `trivial_casts` and clippy's
//!   pedantic group. A crate that `forbid`s one of the lints the generated code
//!   allows cannot use the derive; see the
//!   [limitations](derive@Display#limitations).
//! - Nothing is added to your program: the crate is only a derive, and the code
//!   it generates calls nothing but `core`.
//! - The derive needs Rust 1.70 or newer, and a C++17 compiler when it is built:
//!   it is written in C++ behind a small Rust layer. On Unix the build calls
//!   `c++`, or the compiler that `CXX` names (with `CXXFLAGS` and `CXXSTDLIB`
//!   honoured as well, and `AR` where the objects are archived: on hosts other
//!   than Linux, Android and the BSDs); elsewhere the `cc` crate finds one, and
//!   MSVC and clang-cl get `/EHsc` and `/utf-8`.
//! - Either way the compiler runs through the wrapper that `CXX` starts with
//!   (`ccache g++`, `sccache clang++`, or one that `CC_KNOWN_WRAPPER_CUSTOM`
//!   names), or else through `RUSTC_WRAPPER` when that names sccache, cachepot,
//!   buildcache or kache, as the `cc` crate does: with `RUSTC_WRAPPER=sccache`
//!   the core's compile is cached with the Rust ones.

// Registration of the derive. The bridge to the C++ core is in `bridge.rs`,
// the C ABI it speaks in `abi.rs`; all behaviour lives in the core.
//
// The crate's page (the `//!` lines above) and the derive's documentation
// (the doc comment on `derive_error`) are written out here: rust-analyzer
// shows doc comments on hover, but not a `#[doc = include_str!(...)]`.

extern crate proc_macro;

mod abi;
mod bridge;

use proc_macro::TokenStream;

/// Derives [`core::fmt::Display`] from the item's doc comment.
///
/// The doc comment, or the text of a `#[lorewrit("...")]` attribute, becomes the
/// format string of the generated `fmt`. Placeholders such as `{name}` and `{0}`
/// name the item's fields.
///
/// ```rust
/// use lorewrit::Display;
///
/// /// cannot open {path}: {reason}
/// #[derive(Display)]
/// struct OpenError {
///     path: String,
///     reason: &'static str,
/// }
///
/// let error = OpenError { path: "config.toml".into(), reason: "not found" };
/// assert_eq!(error.to_string(), "cannot open config.toml: not found");
/// ```
///
/// The derive accepts structs with named fields, tuple structs, unit structs and
/// enums, with any lifetimes, type parameters and const parameters. Unions are
/// rejected. It recognises three helper attributes:
///
/// | Attribute | Written on | Effect |
/// |---|---|---|
/// | `#[lorewrit("...")]` | the item, or an enum variant | uses the given text instead of the doc comment |
/// | `#[ignore_extra_doc_attributes]` | the item | allows doc comments of several `///` lines; only the first line is displayed |
/// | `#[prefix_enum_doc_attributes]` | an enum | writes the enum's own text, `": "` and then the variant's text |
///
/// # Where the text comes from
///
/// The text is taken, in this order, from:
///
/// 1. the first `#[lorewrit("...")]` attribute, used exactly as written;
/// 2. otherwise the first doc attribute: a `///` line, a `/** ... */` block or
///    `#[doc = "..."]`, tidied as described below;
/// 3. otherwise nothing: the item gets no `Display` implementation at all, and
///    no error (see [Items without text](#items-without-text)).
///
/// The text is written with [`write!`], so everything the standard format strings
/// can do is available, with [placeholders](#placeholders-and-format-specifiers) bound
/// to the fields.
///
/// ## Doc comments
///
/// A doc comment is tidied before it is used:
///
/// - each line loses its leading and trailing white space, then every leading
///   `*`, then its white space again;
/// - the lines are joined with line feeds, and the whole text is trimmed.
///
/// So `/// the file is empty` displays `the file is empty`. Everything else is
/// written as it stands, markdown included: backticks stay in the output.
///
/// ```rust
/// use lorewrit::Display;
///
/// /// unknown key `{0}`
/// #[derive(Display)]
/// struct UnknownKey(&'static str);
///
/// assert_eq!(UnknownKey("colour").to_string(), "unknown key `colour`");
/// ```
///
/// Because leading asterisks are removed, a line that starts with bold markdown
/// loses them: `/// **Note** ...` displays `Note** ...`. Start such a line
/// differently, or use an [override](#overriding-the-doc-comment).
///
/// ## Several doc lines and `#[ignore_extra_doc_attributes]`
///
/// Each `///` line reaches the derive as a doc attribute of its own, as does a
/// `#[doc(...)]` such as `#[doc(hidden)]`. The derive reads doc attributes
/// only where it looks for a text: on a struct, the struct's own; on an enum,
/// each variant's, and the enum's own only under
/// [`#[prefix_enum_doc_attributes]`](#prefixing-the-enums-text); a field's
/// never. Where a `#[lorewrit("...")]` gives the text, it reads none of the
/// doc attributes beside it either. Where it does read them, more than one
/// aborts the derive (see [Aborts](#aborts)) rather than guess which lines you
/// meant. `#[ignore_extra_doc_attributes]` on the item says that the first line
/// is the text and the rest of the documentation is for rustdoc alone; a
/// [block comment](#block-comments) displays all of its lines.
///
/// ```rust
/// use lorewrit::Display;
///
/// /// the connection was closed by the peer
/// ///
/// /// The client reconnects on its own unless the server sent a goodbye first.
/// #[derive(Display)]
/// #[ignore_extra_doc_attributes]
/// struct ConnectionClosed;
///
/// assert_eq!(ConnectionClosed.to_string(), "the connection was closed by the peer");
/// ```
///
/// On an enum the attribute covers the enum and all its variants. Written on a
/// variant it has no effect.
///
/// An enum's own documentation, without `#[prefix_enum_doc_attributes]`, and
/// the documentation beside an override are not read, so neither needs the
/// flag:
///
/// ```rust
/// use lorewrit::Display;
///
/// /// Errors of the fetcher.
/// ///
/// /// Without `#[prefix_enum_doc_attributes]` the enum's documentation is not
/// /// read, so it may run to any length.
/// #[derive(Display)]
/// enum FetchError {
///     /// timed out
///     Timeout,
///     /// The status that the server answered with.
///     ///
///     /// Documentation beside an override is not read either.
///     #[lorewrit("status {0}")]
///     Status(u16),
/// }
///
/// assert_eq!(FetchError::Timeout.to_string(), "timed out");
/// assert_eq!(FetchError::Status(503).to_string(), "status 503");
/// ```
///
/// A variant whose text is a doc comment of two lines does need the flag, on
/// the enum:
///
/// ```rust,compile_fail
/// # use lorewrit::Display;
/// /// Errors of the fetcher.
/// ///
/// /// Any length.
/// #[derive(Display)]
/// enum FetchError {
///     /// timed out
///     /// (this second line makes two doc attributes)
///     Timeout,
/// }
/// ```
///
/// ## Block comments
///
/// A `/** ... */` comment is a single doc attribute however many lines it spans,
/// so it needs no flag and displays every line; the decorative `*` at the start
/// of each line is removed:
///
/// ```rust
/// use lorewrit::Display;
///
/// /**
///  * build failed
///  *
///  * {0} errors, {1} warnings
///  */
/// #[derive(Display)]
/// struct BuildReport(u32, u32);
///
/// assert_eq!(BuildReport(2, 5).to_string(), "build failed\n\n2 errors, 5 warnings");
/// ```
///
/// ## Overriding the doc comment
///
/// `#[lorewrit("...")]` gives the text directly. The doc comment is then not
/// read at all, so it may say anything and span any number of lines, and the
/// item needs no `#[ignore_extra_doc_attributes]`:
///
/// ```rust
/// use lorewrit::Display;
///
/// /// A request that exceeded its deadline.
/// ///
/// /// Returned by every client call that takes a timeout.
/// #[derive(Display)]
/// #[lorewrit("timed out after {0} ms")]
/// struct Timeout(u64);
///
/// assert_eq!(Timeout(250).to_string(), "timed out after 250 ms");
/// ```
///
/// The override text is used exactly as written: it is neither trimmed nor split
/// into lines. Raw strings work too (`#[lorewrit(r#"expected "{0}""#)]`). Only the
/// first `lorewrit` attribute counts. Its argument must be exactly one string
/// literal, see [Aborts](#aborts).
///
/// Write the attribute below `#[derive(...)]`, as the example does; this holds
/// for the other two helper attributes as well. Above the derive, rustc reports
/// `derive helper attribute is used before it is introduced`: the
/// future-incompatibility lint `legacy_derive_helpers`, which Rust 1.95 denies
/// by default.
///
/// ```rust,compile_fail
/// # #![deny(legacy_derive_helpers)]
/// # use lorewrit::Display;
/// #[lorewrit("timed out after {0} ms")] // error: used before it is introduced
/// #[derive(Display)]
/// struct Timeout(u64);
/// ```
///
/// ## Clippy's `doc_markdown` on display text
///
/// Clippy's pedantic `doc_markdown` lint reads every doc comment as rustdoc
/// markdown and asks for backticks around words that look like code: a
/// placeholder such as `{field_name}` or `{EXPECTED_ID:#06x}`, or a word such as
/// `max_workers` or `ConfigFile` in the text. Backticks would show up in the
/// output, so silence the lint where the doc comment is display text. Under
/// `-W clippy::pedantic -W clippy::nursery`, `doc_markdown` is the only clippy
/// lint that typical display texts trigger; rustdoc adds `bare_urls` for a bare
/// `https://...` and `broken_intra_doc_links` for a `[word]` in brackets. In
/// order of preference:
///
/// 1. `#[allow(clippy::doc_markdown)]` (or `#[expect(...)]`) on the type, next
///    to the derive. On an enum it covers the variants; on a variant, only that
///    variant. The rest of the crate keeps the lint.
/// 2. An [override](#overriding-the-doc-comment): `#[lorewrit("...")]` holds the
///    display text, and the doc comment is free to be markdown for rustdoc.
///    Best when the type deserves documentation beyond its message.
/// 3. `#![allow(clippy::doc_markdown)]` at the crate root, in a crate whose doc
///    comments are mostly display texts.
///
/// `doc-valid-idents` in `clippy.toml` also works, but only for the exact words
/// it lists, so every new placeholder needs an entry.
///
/// ```rust
/// use lorewrit::Display;
///
/// const EXPECTED_ID: u16 = 0x2a;
///
/// /// id {EXPECTED_ID:#06x} expected, found {found:#06x}
/// #[derive(Display)]
/// #[allow(clippy::doc_markdown)]
/// struct WrongId {
///     found: u16,
/// }
///
/// assert_eq!(WrongId { found: 7 }.to_string(), "id 0x002a expected, found 0x0007");
/// ```
///
/// # Placeholders and format specifiers
///
/// In the text, a placeholder that starts with a name refers to a field:
///
/// | Placeholder | Refers to |
/// |---|---|
/// | `{name}` | the named field `name` |
/// | `{0}`, `{1}`, ... | the first, second, ... field of a tuple struct or tuple variant |
///
/// On a struct or variant with named fields, or a unit struct or variant, a
/// number names no field: `{0}` there is error ``cannot find value `_0` in this
/// scope``, as the derive binds only tuple fields as `_0`, `_1`, ... Name the
/// field instead.
///
/// Each may carry any format specifier after a colon, exactly as in [`format!`]:
/// `{0:?}`, `{name:>8}`, `{ratio:.2}`, `{id:#06x}`. A width or precision may be
/// another field: `{text:>width$}`, or by position `{1:>0$}`. Write `{{` and `}}` for literal braces.
/// `{self}` is an error, since it would display the value with the very
/// implementation being derived; `{self:?}` and the other traits work.
///
/// ```rust
/// use lorewrit::Display;
///
/// /// {name:<8}|{size:>6}|{mode:#o}
/// #[derive(Display)]
/// struct Entry {
///     name: &'static str,
///     size: u64,
///     mode: u32,
/// }
///
/// /// [{text:>width$}]
/// #[derive(Display)]
/// struct Padded {
///     text: &'static str,
///     width: usize,
/// }
///
/// /// {{{0:?}}}
/// #[derive(Display)]
/// struct Braced(&'static str);
///
/// let entry = Entry { name: "main.rs", size: 1534, mode: 0o644 };
/// assert_eq!(entry.to_string(), "main.rs |  1534|0o644");
/// assert_eq!(Padded { text: "ab", width: 5 }.to_string(), "[   ab]");
/// assert_eq!(Braced("x").to_string(), "{\"x\"}");
/// ```
///
/// The specifiers in the text are the only ones applied. A caller's width, fill
/// or precision, as in `format!("{:>8}", error)`, is not applied to the text;
/// format the value into a `String` first to pad or cut it:
///
/// ```rust
/// use lorewrit::Display;
///
/// /// not found
/// #[derive(Display)]
/// struct NotFound;
///
/// assert_eq!(format!("[{:>12}]", NotFound), "[not found]");
/// assert_eq!(format!("[{:-^13.3}]", NotFound), "[not found]");
/// assert_eq!(format!("[{:>12}]", NotFound.to_string()), "[   not found]");
/// ```
///
/// A text may name a field several times and in any order, and needn't name
/// every field.
///
/// ```rust
/// use lorewrit::Display;
///
/// /// {1} <- {0} ({1})
/// #[derive(Display)]
/// struct Move(&'static str, &'static str, u32);
///
/// assert_eq!(Move("a", "b", 7).to_string(), "b <- a (b)");
/// ```
///
/// A field's name finds the field wherever the text and the item were written,
/// also when a `macro_rules!` macro put them together. Any other name is looked
/// up where the doc comment stands, like a variable in an expression, so it may
/// also name a constant that is in scope there:
///
/// ```rust
/// use lorewrit::Display;
///
/// const LIMIT: usize = 64;
///
/// /// name is {len} bytes long, at most {LIMIT} are allowed
/// #[derive(Display)]
/// struct NameTooLong {
///     len: usize,
/// }
///
/// assert_eq!(NameTooLong { len: 80 }.to_string(), "name is 80 bytes long, at most 64 are allowed");
/// ```
///
/// A name that is neither a field nor in scope, such as a misspelt field, is
/// error E0425. In an override whose other placeholders name no field either,
/// rustc's suggestion fixes just the name; in a doc comment, or in an override
/// that also holds a field's placeholder, it replaces the whole text, in an
/// editor's quick fix too, so correct the name there by hand (see
/// [Errors from the generated code](#errors-from-the-generated-code)).
///
/// A name is an ASCII letter or `_` followed by ASCII letters, digits and `_`,
/// or a run of digits. If the text holds a placeholder that fits neither form,
/// such as `{}`, `{:?}`, `{ x}` or a lone `{`, the whole text is passed to
/// `write!` as written, and the compiler reports the problem at the doc comment
/// (see [Errors from the generated code](#errors-from-the-generated-code)).
///
/// # Enums
///
/// Each variant takes its text from its own doc comment or `lorewrit` attribute;
/// the enum's doc comment is not used (unless the enum carries
/// [`#[prefix_enum_doc_attributes]`](#prefixing-the-enums-text)). Placeholders
/// name the variant's fields:
///
/// ```rust
/// use lorewrit::Display;
///
/// /// Errors of the configuration loader.
/// #[derive(Debug, Display)]
/// enum ConfigError {
///     /// missing key `{key}` in section [{section}]
///     MissingKey { key: String, section: String },
///     /// line {0}: expected `=`
///     Syntax(usize),
///     /// the file is empty
///     Empty,
///     #[lorewrit("value {1:?} of `{0}` is not a number")]
///     NotANumber(&'static str, String),
/// }
///
/// let missing = ConfigError::MissingKey { key: "port".into(), section: "server".into() };
/// assert_eq!(missing.to_string(), "missing key `port` in section [server]");
/// assert_eq!(ConfigError::Syntax(3).to_string(), "line 3: expected `=`");
/// assert_eq!(ConfigError::Empty.to_string(), "the file is empty");
/// assert_eq!(
///     ConfigError::NotANumber("port", "80a".into()).to_string(),
///     "value \"80a\" of `port` is not a number",
/// );
/// ```
///
/// Every variant needs a text: the derive reports the first one that has none
/// (`missing doc comment`), or the whole enum when no variant has one
/// (`Missing doc comments`). Discriminants (`Ok = 0`) are allowed. An enum
/// without variants gets an implementation that can never run, since no value of
/// it exists.
///
/// ## Prefixing the enum's text
///
/// With `#[prefix_enum_doc_attributes]` the enum's own doc comment (or its
/// `lorewrit` attribute) is written first, then `": "`, then the variant's text.
/// The enum then must have a text; see [Aborts](#aborts).
///
/// ```rust
/// use lorewrit::Display;
///
/// /// cannot save the document
/// #[derive(Display)]
/// #[prefix_enum_doc_attributes]
/// enum SaveError {
///     /// disk full, {0} bytes needed
///     DiskFull(u64),
///     /// permission denied for {user}
///     PermissionDenied { user: String },
/// }
///
/// assert_eq!(
///     SaveError::DiskFull(4096).to_string(),
///     "cannot save the document: disk full, 4096 bytes needed",
/// );
/// assert_eq!(
///     SaveError::PermissionDenied { user: "ana".into() }.to_string(),
///     "cannot save the document: permission denied for ana",
/// );
/// ```
///
/// The enum's text is written inside each variant's arm, so its placeholders
/// name that variant's fields. This is handy when every variant shares a field:
///
/// ```rust
/// use lorewrit::Display;
///
/// /// request {id} failed
/// #[derive(Display)]
/// #[prefix_enum_doc_attributes]
/// enum RequestError {
///     /// timed out after {secs} s
///     Timeout { id: u32, secs: u64 },
///     /// status {status}
///     Status { id: u32, status: u16 },
/// }
///
/// assert_eq!(
///     RequestError::Timeout { id: 7, secs: 30 }.to_string(),
///     "request 7 failed: timed out after 30 s",
/// );
/// ```
///
/// # Bounds on type parameters
///
/// Every type parameter without a trait bound of its own gets
/// `::core::fmt::Display` in the implementation's where clause, so a generic
/// wrapper displays whatever it holds:
///
/// ```rust
/// use lorewrit::Display;
///
/// /// {label}: {value}
/// #[derive(Display)]
/// struct Labeled<T> {
///     label: &'static str,
///     value: T,
/// }
///
/// assert_eq!(Labeled { label: "speed", value: 3.5 }.to_string(), "speed: 3.5");
/// // The implementation is `impl<T> Display for Labeled<T> where T: Display`.
/// ```
///
/// A parameter that has any trait bound, in its declaration or in the where
/// clause, gets nothing added, whatever that bound is. Lifetimes and const
/// parameters are never bounded. Two consequences worth knowing:
///
/// - If the text displays a parameter that has another bound, add `Display` to
///   its bounds yourself (`T: Clone + core::fmt::Display`).
/// - If the text does not show the parameter at all (a marker in a
///   `PhantomData`), give it any bound, and no `Display` bound is forced on it;
///   `?Sized` counts as one.
/// - If the text shows the parameter only through `{:?}`, the bound must be
///   `Debug` (`T: core::fmt::Debug`): the implementation needs `Debug`, and the
///   derive adds no bound at all once the parameter has one. Any other bound
///   stops the `Display` bound as well, but leaves the `{0:?}` unproven.
///   The bound is on the type, so it binds each of the type's generic users; see
///   [below](#a-bound-on-the-type-binds-its-users).
///
/// ```rust
/// use core::marker::PhantomData;
/// use lorewrit::Display;
///
/// /// id {0}
/// #[derive(Display)]
/// struct Id<T: ?Sized>(u64, PhantomData<T>);
///
/// /// unexpected {0:?}
/// #[derive(Display)]
/// struct Unexpected<T: core::fmt::Debug>(T);
///
/// struct User; // implements neither Display nor Debug
///
/// assert_eq!(Id::<User>(7, PhantomData).to_string(), "id 7");
/// assert_eq!(Unexpected(vec![1, 2]).to_string(), "unexpected [1, 2]");
/// ```
///
/// With `?Sized`, or any bound but `Debug`, on a parameter that the text shows
/// with `{0:?}`, the text is error E0277, `` `T` doesn't implement `Debug` ``:
///
/// ```rust,compile_fail,E0277
/// # use lorewrit::Display;
/// /// unexpected {0:?}
/// #[derive(Display)]
/// struct Unexpected<T: ?Sized>(T); // error: `T` doesn't implement `Debug`
/// ```
///
/// Only a bound on the parameter itself counts. In the where clause that is a
/// predicate on the parameter's bare name, `where T: Debug`; `where Vec<T>: Debug`
/// bounds another type, so `T` still gets `Display`:
///
/// ```rust,compile_fail,E0277
/// use core::fmt::Debug;
/// use lorewrit::Display;
///
/// /// values {0:?}
/// #[derive(Display)]
/// struct Values<T>(Vec<T>) where Vec<T>: Debug;
/// // impl<T> Display for Values<T> where Vec<T>: Debug, T: Display
///
/// #[derive(Debug)]
/// struct Point;
///
/// println!("{}", Values(vec![Point])); // error: `Point` doesn't implement `Display`
/// ```
///
/// To opt the parameter out, give it a bound of its own, in its declaration or
/// as `where T: ...`:
///
/// ```rust
/// use core::fmt::Debug;
/// use lorewrit::Display;
///
/// /// values {0:?}
/// #[derive(Display)]
/// struct Values<T: Debug>(Vec<T>);
///
/// #[derive(Debug)]
/// struct Point;
///
/// assert_eq!(Values(vec![Point]).to_string(), "values [Point]");
/// ```
///
/// ## A bound on the type binds its users
///
/// A bound written on a type parameter, as `Unexpected<T: Debug>` above must
/// be, is part of the type: every generic function, impl or type that names
/// `Unexpected<T>` has to satisfy `T: Debug` too, and the compiler asks for it
/// with error E0277, `` `T` doesn't implement `Debug` `` and the note
/// ``required by a bound in `Unexpected` ``, at each place that names the
/// type. A derive that bounds only its own implementation, as thiserror does
/// ([Coming from thiserror](#coming-from-thiserror)), asks nothing of the
/// users:
///
/// ```rust,compile_fail,E0277
/// use core::fmt::Debug;
/// use lorewrit::Display;
///
/// /// groups overlap: {0:?}
/// #[derive(Debug, Display)]
/// pub struct Overlap<K: Debug>(pub Vec<K>);
///
/// pub struct Groups<K>(Vec<K>);
///
/// impl<K: Clone> Groups<K> {
///     // error[E0277]: `K` doesn't implement `Debug`, at the return type and
///     // three times in the body
///     pub fn check(&self) -> Result<(), Overlap<K>> {
///         if self.0.len() < 2 { Ok(()) } else { Err(Overlap(self.0.clone())) }
///     }
/// }
/// ```
///
/// Either add the bound where the compiler's help puts it, on each user
/// (`impl<K: Clone + Debug>`), which costs nothing where the users' parameters
/// are `Debug` already, or, where that bound would spread too far, keep the
/// type on thiserror or write its `Display` by hand:
///
/// ```rust
/// # use core::fmt::Debug;
/// # use lorewrit::Display;
/// # /// groups overlap: {0:?}
/// # #[derive(Debug, Display)]
/// # pub struct Overlap<K: Debug>(pub Vec<K>);
/// # pub struct Groups<K>(Vec<K>);
/// impl<K: Clone + Debug> Groups<K> {
///     pub fn check(&self) -> Result<(), Overlap<K>> {
///         if self.0.len() < 2 { Ok(()) } else { Err(Overlap(self.0.clone())) }
///     }
/// }
///
/// let error = Groups(vec!["a", "b"]).check().unwrap_err();
/// assert_eq!(error.to_string(), r#"groups overlap: ["a", "b"]"#);
/// ```
///
/// # Items without text
///
/// A struct with neither a doc comment nor a `lorewrit` attribute gets no
/// implementation, and the derive reports nothing. The compiler complains only
/// where the value is displayed:
///
/// ```rust,compile_fail,E0277
/// use lorewrit::Display;
///
/// #[derive(Display)]
/// struct Undocumented;
///
/// println!("{}", Undocumented); // error: `Undocumented` doesn't implement `Display`
/// ```
///
/// # The generated code
///
/// The implementation lives in an anonymous `const` block and names everything
/// by absolute paths, so it works in `#![no_std]` crates and on every edition.
/// For
///
/// ```rust
/// # use lorewrit::Display;
/// /// value {0} is out of range
/// #[derive(Display)]
/// struct Overflow<T>(T);
/// ```
///
/// the derive emits
///
/// ```rust
/// # struct Overflow<T>(T);
/// #[allow(non_upper_case_globals, unused_attributes, unused_qualifications, single_use_lifetimes, deprecated)]
/// const _: () = {
///     impl<T> ::core::fmt::Display for Overflow<T> where T: ::core::fmt::Display {
///         fn fmt(&self, formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {
///             #[allow(unused_variables)]
///             let Self(_0) = self;
///             ::core::write!(formatter, "value {} is out of range", _0)
///         }
///     }
/// };
/// ```
///
/// An enum's `fmt` matches on `self` with one arm per variant instead, binding
/// named fields by their names and tuple fields as `_0`, `_1`, and so on.
///
/// # Error types: `Error` and `source()`
///
/// The derive writes `Display` only. An error type also implements
/// [`std::error::Error`], whose `source()` returns the error that caused it; a
/// field that holds that cause is displayed only if a placeholder names it.
/// Write the `Error` impl by hand:
///
/// ```rust
/// use std::error::Error;
/// use std::io;
///
/// use lorewrit::Display;
///
/// #[derive(Debug, Display)]
/// pub enum LoadError {
///     /// cannot read `{path}`
///     Read { path: String, source: io::Error },
///     /// the file is empty
///     Empty,
/// }
///
/// impl Error for LoadError {
///     fn source(&self) -> Option<&(dyn Error + 'static)> {
///         match self {
///             LoadError::Read { source, .. } => Some(source),
///             LoadError::Empty => None,
///         }
///     }
/// }
///
/// let error = LoadError::Read {
///     path: "app.toml".into(),
///     source: io::Error::new(io::ErrorKind::PermissionDenied, "permission denied"),
/// };
/// assert_eq!(error.to_string(), "cannot read `app.toml`");
/// assert_eq!(error.source().unwrap().to_string(), "permission denied");
/// assert!(LoadError::Empty.source().is_none());
/// ```
///
/// or derive it with thiserror next to this derive, on the same type. Leave out
/// thiserror's `#[error("...")]` attributes: without them thiserror writes no
/// `Display`, and it still writes `source()` from `#[source]` (or a field named
/// `source`) and a `From` conversion from `#[from]`:
///
/// ```toml
/// [dependencies]
/// lorewrit = "0.1"
/// thiserror = "2" # or "1": both work
/// ```
///
/// ```rust,ignore
/// use std::error::Error;
/// use std::{fs, io};
///
/// use lorewrit::Display;
///
/// /// Errors of a settings loader: lorewrit writes `Display`, thiserror
/// /// writes `Error` with its `source()` and the `From` conversion.
/// #[derive(Debug, Display, thiserror::Error)]
/// pub enum SettingsError {
///     /// cannot read the settings
///     Io(#[from] io::Error),
///     /// line {line}: `{text}` is not a number
///     Number {
///         line: usize,
///         text: String,
///         #[source]
///         cause: std::num::ParseIntError,
///     },
///     /// the settings are empty
///     Empty,
/// }
///
/// fn parse(text: &str) -> Result<Vec<u32>, SettingsError> {
///     let numbers = text
///         .lines()
///         .enumerate()
///         .map(|(index, line)| {
///             line.trim().parse().map_err(|cause| SettingsError::Number {
///                 line: index + 1,
///                 text: line.to_string(),
///                 cause,
///             })
///         })
///         .collect::<Result<Vec<u32>, _>>()?;
///     if numbers.is_empty() {
///         return Err(SettingsError::Empty);
///     }
///     Ok(numbers)
/// }
///
/// fn load(path: &str) -> Result<Vec<u32>, SettingsError> {
///     // `?` converts the io::Error through the `From` that `#[from]` derives.
///     let text = fs::read_to_string(path)?;
///     parse(&text)
/// }
///
/// /// Prints the error and each of its sources.
/// fn report(error: &dyn Error) {
///     println!("error: {error}");
///     let mut source = error.source();
///     while let Some(cause) = source {
///         println!("  caused by: {cause}");
///         source = cause.source();
///     }
/// }
///
/// fn main() {
///     for result in [parse("8080\nfour\n"), parse(""), load("/nonexistent/settings")] {
///         if let Err(error) = result {
///             report(&error);
///         }
///     }
/// }
/// ```
///
/// prints
///
/// ```text
/// error: line 2: `four` is not a number
///   caused by: invalid digit found in string
/// error: the settings are empty
/// error: cannot read the settings
///   caused by: No such file or directory (os error 2)
/// ```
///
/// # Coming from thiserror
///
/// A type moves over from thiserror's `#[error("...")]` attributes when each
/// text moves into the doc comment (or a `lorewrit` attribute) of its item or
/// variant and thiserror keeps deriving `Error`, as
/// [above](#error-types-error-and-source). Both thiserror 1 and thiserror 2
/// work beside lorewrit, so a crate that moves keeps its `thiserror = "1"` or
/// `"2"` as it is. The texts read the same: `{0}`, `{name}` and `{name:?}` name
/// the same fields. The examples here that use thiserror are marked as not
/// tested because the crate's own doctests cannot depend on it; the
/// repository's checks build each of them with thiserror 2 and with thiserror
/// 1 (1.0.69) and compare what it prints, or the errors it gives, with what is
/// shown. What else changes:
///
/// - **The text is the documentation.** A `///` text is also the rustdoc
///   summary of its item or variant, so each variant's error text becomes the
///   first line of its documentation. More documentation needs
///   [`#[ignore_extra_doc_attributes]`](#several-doc-lines-and-ignore_extra_doc_attributes);
///   to keep the documentation apart from the text, give the text in an
///   [override](#overriding-the-doc-comment); and clippy's pedantic
///   `doc_markdown` [reads the texts as markdown](#clippys-doc_markdown-on-display-text).
/// - **[Format arguments](#format-arguments)**, as in `#[error("{}", .kind)]`:
///   a text takes none, so an argument that is a field becomes a placeholder
///   (`{kind}`), and a type with any other argument stays on thiserror.
/// - **`{_0}`.** thiserror also reads `{_0}`, `{_1}`, ... as the tuple fields.
///   lorewrit displays them as `{0}`, `{1}`, ... today, since `_0` is the name it
///   binds the first tuple field to ([the generated code](#the-generated-code)),
///   but that name is not part of its interface and may change: write `{0}`.
/// - **[Type parameters](#type-parameters).** thiserror bounds a type parameter
///   by what the text does with it: `Display` for `{0}`, `Debug` for `{0:?}`,
///   nothing when the text does not show it, and it bounds its implementations
///   only. lorewrit gives every type parameter without a bound of its own a
///   `Display` bound, so a parameter that the text does not show needs a bound
///   of its own (`?Sized` will do), and one shown only with `{0:?}` needs
///   `Debug`, on the type, where it binds each generic user of the type too.
/// - **`#[error(transparent)]`** and **enums whose variants are all behind
///   `#[cfg]`** need a decision of their own, described below.
///
/// ## Format arguments
///
/// thiserror passes format arguments after the text, `#[error("...", args)]`;
/// a lorewrit text is one string literal and takes none (an override with
/// more is an [abort](#aborts)). Where an argument is only a field, write a
/// placeholder that names the field instead, with the argument's format
/// specifier: `#[error("unknown kind {}", .kind)]` (or `self.kind`) becomes
/// `/// unknown kind {kind}`, and `#[error("[{:>5}] of {total}", .0, total = .1)]`
/// becomes `/// [{0:>5}] of {1}`:
///
/// ```rust,ignore
/// use lorewrit::Display;
///
/// #[derive(Debug, thiserror::Error)]
/// pub enum Before {
///     #[error("unknown kind {}", .kind)]
///     Kind { kind: String },
///     #[error("[{:>5}] of {total}", .0, total = .1)]
///     Progress(u32, u32),
/// }
///
/// #[derive(Debug, Display, thiserror::Error)]
/// pub enum After {
///     /// unknown kind {kind}
///     Kind { kind: String },
///     /// [{0:>5}] of {1}
///     Progress(u32, u32),
/// }
///
/// fn main() {
///     println!("{}", Before::Kind { kind: "tar".into() });
///     println!("{}", After::Kind { kind: "tar".into() });
///     println!("{}", Before::Progress(3, 10));
///     println!("{}", After::Progress(3, 10));
/// }
/// ```
///
/// prints
///
/// ```text
/// unknown kind tar
/// unknown kind tar
/// [    3] of 10
/// [    3] of 10
/// ```
///
/// Any other argument has no placeholder: a field of a field (`.0.0`), a path
/// (`u32::MAX`), a method call (`.path.display()`) or any other expression.
/// Keep a type with such an argument on thiserror, as with
/// [`transparent`](#errortransparent), or write its `Display` by hand. (A
/// constant that is in scope by a plain name is the exception: the
/// placeholder `{LIMIT}` [displays it](#placeholders-and-format-specifiers).)
///
/// ## Type parameters
///
/// A parameter that only marks the type needs `?Sized` (or another bound)
/// when it moves:
///
/// ```rust,ignore
/// use std::marker::PhantomData;
///
/// use lorewrit::Display;
///
/// // thiserror bounds no parameter that the text does not show...
/// #[derive(Debug, thiserror::Error)]
/// #[error("request {0} failed")]
/// pub struct Before<T>(u64, PhantomData<T>);
///
/// // ...lorewrit bounds each parameter without a bound of its own.
/// /// request {0} failed
/// #[derive(Debug, Display)]
/// pub struct After<T: ?Sized>(u64, PhantomData<T>);
///
/// #[derive(Debug)]
/// struct Tag; // without Display
///
/// fn main() {
///     println!("{}", Before::<Tag>(7, PhantomData));
///     println!("{}", After::<Tag>(7, PhantomData));
/// }
/// ```
///
/// prints
///
/// ```text
/// request 7 failed
/// request 7 failed
/// ```
///
/// A parameter that the text shows only with `{0:?}` needs `T: Debug` on the
/// type ([Bounds on type parameters](#bounds-on-type-parameters)). Left
/// without it, it gets `Display` instead, and the text is error E0277,
/// `` `K` doesn't implement `Debug` ``. When another error holds the type
/// under `#[from]` or `#[source]`, thiserror's code there fails too, and as it
/// often comes first in the source, the first error is E0599 at that
/// attribute, which names neither `Display` nor lorewrit: ``the method
/// `as_dyn_error` exists for reference `&Overlap<Node>`, but its trait bounds
/// were not satisfied``. The type has no `Error` because it has no `Display`:
///
/// ```rust,ignore
/// use lorewrit::Display;
///
/// #[derive(Debug)]
/// pub struct Node(u32); // Debug, not Display
///
/// #[derive(Debug, Display, thiserror::Error)]
/// pub enum BuildError {
///     /// the groups overlap
///     Overlap(#[from] Overlap<Node>),
/// }
///
/// /// groups overlap: {0:?}
/// #[derive(Debug, Display, thiserror::Error)]
/// pub struct Overlap<K>(pub Vec<K>); // needs `K: core::fmt::Debug`
/// ```
///
/// fails with
///
/// ```text
/// error[E0599]: the method `as_dyn_error` exists for reference `&Overlap<Node>`, but its trait bounds were not satisfied
/// error[E0277]: `K` doesn't implement `Debug`
/// ```
///
/// `Overlap<K: core::fmt::Debug>` fixes both, and then binds every generic
/// user of `Overlap`: add `Debug` to their bounds where they are `Debug`
/// already, or keep the type on thiserror, which bounds only its
/// implementations (see
/// [A bound on the type binds its users](#a-bound-on-the-type-binds-its-users)).
///
/// ## `#[error(transparent)]`
///
/// `#[error(transparent)]` forwards both `Display` and `source()` to the type's
/// one field: the type displays as the inner error does, with the caller's
/// width and precision, and its `source()` is the inner error's `source()`, so
/// that a report does not print the inner error's message twice.
///
/// One type cannot take its texts from both derives. thiserror writes
/// `Display` for a struct with an `#[error(...)]` and for an enum whose every
/// variant has one, `transparent` included; lorewrit's `Display` for the same
/// type is then error E0119, `conflicting implementations of trait
/// std::fmt::Display`. An enum with `#[error("...")]` on some variants but not
/// on all is thiserror's error `missing #[error("...")] display attribute`.
///
/// For such a type, either:
///
/// 1. keep it on thiserror: derive `thiserror::Error` alone, `#[error]`
///    attributes and all;
/// 2. move it: the text `{0}` displays the inner error, and an `Error` impl by
///    hand returns the inner error's `source()`, as `transparent` does, with a
///    `From` impl by hand for `#[from]`; or
/// 3. in an enum with other variants, keep `#[error(transparent)]` on the
///    wrapping variant and give it the text `{0}`: with `transparent` on some
///    variants only and no `#[error("...")]` at all, thiserror writes no
///    `Display`, and still forwards those variants' `source()` and writes their
///    `From`.
///
/// What then still differs from `transparent`:
///
/// - **The caller's width, fill and precision**: `{0}` formats the inner error
///   with `{}`, as any [placeholder](#placeholders-and-format-specifiers) does,
///   so `format!("{:>32}", error)` pads only under `transparent`, and only where
///   the inner error's own `Display` pads, as the standard library's parse
///   errors do.
/// - **The error chain**, where `source()` returns the inner error itself
///   (`Some(&self.0)`) instead of the inner error's source: the chain then
///   holds the inner error as a link of its own, and a report prints its
///   message twice, once as the error and once as its cause.
///
/// ```rust,ignore
/// use std::error::Error;
/// use std::fmt;
/// use std::num::ParseIntError;
///
/// use lorewrit::Display;
///
/// // The inner error: its `Display` pads, as the standard library's parse
/// // errors do, and it has a source.
/// #[derive(Debug)]
/// pub struct ReadError(ParseIntError);
///
/// impl fmt::Display for ReadError {
///     fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
///         formatter.pad("cannot read the port")
///     }
/// }
///
/// impl Error for ReadError {
///     fn source(&self) -> Option<&(dyn Error + 'static)> {
///         Some(&self.0)
///     }
/// }
///
/// // Kept on thiserror.
/// #[derive(Debug, thiserror::Error)]
/// #[error(transparent)]
/// pub struct Kept(#[from] ReadError);
///
/// // Moved: `source()` forwards as `transparent` does.
/// /// {0}
/// #[derive(Debug, Display)]
/// pub struct Moved(ReadError);
///
/// impl Error for Moved {
///     fn source(&self) -> Option<&(dyn Error + 'static)> {
///         self.0.source()
///     }
/// }
///
/// impl From<ReadError> for Moved {
///     fn from(error: ReadError) -> Self {
///         Moved(error)
///     }
/// }
///
/// // Moved, but `source()` returns the inner error: it is in the chain twice.
/// /// {0}
/// #[derive(Debug, Display)]
/// pub struct Nested(ReadError);
///
/// impl Error for Nested {
///     fn source(&self) -> Option<&(dyn Error + 'static)> {
///         Some(&self.0)
///     }
/// }
///
/// // An enum keeps `transparent` on a variant; lorewrit writes `Display`.
/// #[derive(Debug, Display, thiserror::Error)]
/// pub enum PortError {
///     /// {0}
///     #[error(transparent)]
///     Read(#[from] ReadError),
///     /// port 0 is reserved
///     Reserved,
/// }
///
/// /// Prints the error and each of its sources.
/// fn report(error: &dyn Error) {
///     println!("error: {error}");
///     let mut source = error.source();
///     while let Some(cause) = source {
///         println!("  caused by: {cause}");
///         source = cause.source();
///     }
/// }
///
/// fn main() {
///     let read = || ReadError("80a".parse::<u16>().unwrap_err());
///     let kept = Kept::from(read());
///     let moved = Moved::from(read());
///     let port = PortError::from(read());
///     println!("[{kept:>24}] [{kept:.6}]");
///     println!("[{moved:>24}] [{moved:.6}]");
///     println!("[{port:>24}] [{port:.6}]");
///     for error in [&kept as &dyn Error, &moved, &Nested(read()), &port, &PortError::Reserved] {
///         report(error);
///     }
/// }
/// ```
///
/// prints
///
/// ```text
/// [    cannot read the port] [cannot]
/// [cannot read the port] [cannot read the port]
/// [cannot read the port] [cannot read the port]
/// error: cannot read the port
///   caused by: invalid digit found in string
/// error: cannot read the port
///   caused by: invalid digit found in string
/// error: cannot read the port
///   caused by: cannot read the port
///   caused by: invalid digit found in string
/// error: cannot read the port
///   caused by: invalid digit found in string
/// error: port 0 is reserved
/// ```
///
/// ## Enums whose variants are all behind `#[cfg]`
///
/// An enum whose every variant depends on a feature has no variants at all in
/// a build without those features:
///
/// ```rust,ignore
/// use lorewrit::Display;
///
/// #[derive(Debug, Display, thiserror::Error)]
/// pub enum TlsError {
///     /// native TLS: {0}
///     #[cfg(feature = "native-tls")]
///     Native(String),
///     /// rustls: {0}
///     #[cfg(feature = "rustls")]
///     Rustls(String),
/// }
/// ```
///
/// thiserror writes `Display` for an enum without variants even when no
/// `#[error]` is given, and so does lorewrit (an implementation that can never
/// run). Without the features the two conflict, and the build fails only in
/// that feature set:
///
/// ```text
/// error[E0119]: conflicting implementations of trait `std::fmt::Display` for type `TlsError`
/// ```
///
/// Derive lorewrit's `Display` only in the builds that have a variant, and
/// leave the empty enum's `Display` to thiserror:
///
/// ```rust,ignore
/// #[derive(Debug, thiserror::Error)]
/// #[cfg_attr(any(feature = "native-tls", feature = "rustls"), derive(lorewrit::Display))]
/// pub enum TlsError {
///     /// native TLS: {0}
///     #[cfg(feature = "native-tls")]
///     Native(String),
///     /// rustls: {0}
///     #[cfg(feature = "rustls")]
///     Rustls(String),
/// }
/// ```
///
/// # Errors and aborts
///
/// Every mistake is found when the crate is compiled, and is reported in one of
/// two ways:
///
/// - a **compile error at the offending code**, written by the derive or found
///   by the compiler in the generated code. rustc underlines the whole item or
///   variant (its attributes included), the doc comment or the `lorewrit`
///   literal, as the table says. rust-analyzer marks the first token of the same
///   range for the derive's own errors, and shows the compiler's (E0425, E0277,
///   ...) where rustc puts them;
/// - an **abort at the derive**: the derive stops, and the compiler points at
///   `#[derive(...)]` with the derive's message. rustc reports it as
///   `proc-macro derive panicked` with `help: message: ...`, rust-analyzer as
///   `proc-macro panicked: ...` on the derive's name.
///
/// An error the derive writes is the whole of its output, and so is an abort:
/// the item gets no `Display` implementation. Each use of the item's `Display`
/// then reports error E0277 (`` `...` doesn't implement `std::fmt::Display` ``)
/// as well, at the use, or E0599 for a method such as `to_string()`; these go
/// away with the fix of the one mistake. An error the compiler finds in the
/// generated code leaves the implementation in place, and uses report nothing
/// more. The last column says which:
///
/// | Mistake | Reported as | At | The item's `Display` |
/// |---|---|---|---|
/// | the derive on a union | error `Unions are not supported` | the union | none: each use reports E0277 too |
/// | an enum none of whose variants has a text | error `Missing doc comments` | the enum | none: each use reports E0277 too |
/// | a variant without text, when others have one | error `missing doc comment` | the variant | none: each use reports E0277 too |
/// | `{self}` (or `{self:>8}`) in the text | error `` `{self}` would display the value with this same implementation ... `` | the doc comment or `lorewrit` literal | none: each use reports E0277 too |
/// | a placeholder that names no field, such as a misspelt field | error E0425 `` cannot find value `...` ``; in a doc comment, correct it by hand: rustc's suggestion replaces the whole line | the doc comment, or the name in the `lorewrit` literal | written |
/// | `{0}` on a struct or variant with named fields, or on a unit | error E0425 `` cannot find value `_0` `` | the doc comment or `lorewrit` literal | written |
/// | a field without `Display` shown with `{...}`, a `Path` or `PathBuf` among them | error E0277 | the doc comment or `lorewrit` literal | written |
/// | `{}`, `{ x}` or a `{` without `}` in the text | error `invalid format string` or `... positional argument ...` | the doc comment or `lorewrit` literal | written |
/// | several doc attributes where the text is read from them (a struct's, a variant's, a prefixed enum's), without `#[ignore_extra_doc_attributes]` | abort: `Multi-line comments are disabled by default by lorewrit. ...` | the derive | none: each use reports E0277 too |
/// | a `lorewrit` attribute that is not one string literal | abort: `#[lorewrit("foo")] must contain string arguments: Error("...")` | the derive | none: each use reports E0277 too |
/// | a first doc attribute that is not a plain string (`#[doc(hidden)]`, `#[doc = concat!(...)]`) | abort: `not implemented` | the derive | none: each use reports E0277 too |
/// | `#[prefix_enum_doc_attributes]` on an enum without a text of its own | abort: `Missing doc comment on enum with #[prefix_enum_doc_attributes]. ...` | the derive | none: each use reports E0277 too |
/// | a helper attribute such as `#[lorewrit("...")]` above `#[derive(...)]` | lint `legacy_derive_helpers`, `derive helper attribute is used before it is introduced`; write it [below the derive](#overriding-the-doc-comment) | the attribute | written |
///
/// So one variant without text shows as two errors, one at the variant and
/// one at the `println!`:
///
/// ```rust,compile_fail,E0277
/// use lorewrit::Display;
///
/// #[derive(Debug, Display)]
/// enum Shape {
///     /// a circle of radius {0}
///     Circle(f64),
///     Square(f64), // error: missing doc comment
/// }
///
/// println!("{}", Shape::Square(2.0)); // error[E0277]: `Shape` doesn't implement `std::fmt::Display`
/// ```
///
/// Each is described below with its fix.
///
/// ## Errors reported by the derive
///
/// **`Unions are not supported`**, over the whole item: the derive was put on a
/// union. Write the `Display` implementation by hand.
///
/// ```rust,compile_fail
/// # use lorewrit::Display;
/// /// a union
/// #[derive(Display)]
/// union Bits {
///     int: u32,
///     float: f32,
/// }
/// ```
///
/// **`Missing doc comments`**, over the whole enum: none of the enum's variants
/// has a doc comment or a `lorewrit` attribute. Document each variant; a doc
/// comment on the enum alone is not enough.
///
/// ```rust,compile_fail
/// # use lorewrit::Display;
/// /// Documented, but the variants are not.
/// #[derive(Display)]
/// enum Direction {
///     North,
///     South,
/// }
/// ```
///
/// **`missing doc comment`**, over a variant: some variants have a text and this
/// one, the first in declaration order, has none. Give it a doc comment or a
/// `lorewrit` attribute.
///
/// ```rust,compile_fail
/// # use lorewrit::Display;
/// #[derive(Display)]
/// enum Shape {
///     /// a circle of radius {0}
///     Circle(f64),
///     Square(f64),
/// }
/// ```
///
/// **`` `{self}` would display the value with this same implementation ... ``**, at
/// the doc comment or `lorewrit` literal: the text shows the value itself with
/// `Display`, which would call the derived `fmt` again without end. Name the
/// field to show, or use another trait such as `{self:?}`.
///
/// ```rust,compile_fail
/// # use lorewrit::Display;
/// /// shown as {self}
/// #[derive(Display)]
/// struct Recursive;
/// ```
///
/// **`expected ...` or `unexpected token`**: the derive could not read the item.
/// The compiler parses every item before a derive sees it, so this should not
/// happen; if it does, please report it with the item.
///
/// ## Aborts
///
/// An abort is the derive refusing the item on purpose, and the compiler shows
/// it like this:
///
/// ```text
/// error: proc-macro derive panicked
///  --> src/lib.rs:3:10
///   |
/// 3 | #[derive(lorewrit::Display)]
///   |          ^^^^^^^^^^^^^^^^^
///   |
///   = help: message: not implemented
/// ```
///
/// "panicked" is the compiler's word for any derive that stops without
/// producing code; it does not mean that lorewrit crashed. The text after
/// `help: message:` is lorewrit's message, one of the four below, and it says
/// what to change. The compiler can only point at the derive, so look for the
/// cause in the attributes of the item (or of its variants). As with the
/// derive's errors, the item gets no `Display` implementation, so each use of
/// it reports E0277 as well; those go away with the abort's fix.
///
/// **`Multi-line comments are disabled by default by lorewrit. Please consider
/// using block doc comments (/** */) or adding the #[ignore_extra_doc_attributes]
/// attribute to your type next to the derive.`** Where the derive reads the
/// text from doc attributes, there is more than one: several `///` lines, or a
/// `///` comment next to `#[doc(hidden)]` or another `#[doc(...)]`, on a struct,
/// on a variant, or on an enum that carries `#[prefix_enum_doc_attributes]`. An
/// enum's own documentation without that flag, a field's, and documentation
/// beside a `#[lorewrit("...")]` are never read, and abort nothing (see
/// [Several doc lines](#several-doc-lines-and-ignore_extra_doc_attributes)). Add
/// [`#[ignore_extra_doc_attributes]`](#several-doc-lines-and-ignore_extra_doc_attributes)
/// to the item to display only the first, turn the lines into a
/// [block comment](#block-comments) to display all of them, or give the text with
/// an [override](#overriding-the-doc-comment).
///
/// ```rust,compile_fail
/// # use lorewrit::Display;
/// /// the index is out of bounds
/// /// (this second line makes two doc attributes)
/// #[derive(Display)]
/// struct OutOfBounds;
/// ```
///
/// **`#[lorewrit("foo")] must contain string arguments: Error("...")`**: the
/// first `lorewrit` attribute does not hold exactly one string literal. The part
/// in `Error(...)` says what was found:
///
/// | Written | Message inside `Error(...)` |
/// |---|---|
/// | `#[lorewrit]` | `expected attribute arguments in parentheses: #[lorewrit(...)]` |
/// | `#[lorewrit = "..."]` | `expected parentheses: #[lorewrit(...)]` |
/// | `#[lorewrit()]` | `unexpected end of input, expected string literal` |
/// | `#[lorewrit(text)]`, `#[lorewrit(42)]`, `#[lorewrit(b"...")]` | `expected string literal` |
/// | `#[lorewrit("a", b)]`, `#[lorewrit("a" "b")]` | `unexpected token` |
///
/// Write the text as a single string literal; format arguments cannot be passed,
/// use [placeholders](#placeholders-and-format-specifiers) instead.
///
/// ```rust,compile_fail
/// # use lorewrit::Display;
/// #[derive(Display)]
/// #[lorewrit("{} of {}", done, total)]
/// struct Progress {
///     done: u32,
///     total: u32,
/// }
/// ```
///
/// **`not implemented`**: where the derive reads the text from doc attributes,
/// the first is not a plain string. This is `#[doc(hidden)]` or another
/// `#[doc(...)]` list ahead of the comment, or a
/// computed doc such as `#[doc = include_str!("...")]` or `#[doc = concat!(...)]`.
/// Put a plain doc comment first (with `#[ignore_extra_doc_attributes]` if more
/// doc attributes follow), or give the text with `#[lorewrit("...")]`, which
/// doesn't look at doc attributes at all.
///
/// ```rust,compile_fail
/// # use lorewrit::Display;
/// #[doc = concat!("generated ", "text")]
/// #[derive(Display)]
/// struct Generated;
/// ```
///
/// **`Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please
/// remove the attribute or add a doc comment to the enum itself.`**: the enum
/// carries `#[prefix_enum_doc_attributes]` but has no doc comment or `lorewrit`
/// attribute of its own to put in front of the variants' texts. Document the
/// enum or remove the attribute.
///
/// ```rust,compile_fail
/// # use lorewrit::Display;
/// #[derive(Display)]
/// #[prefix_enum_doc_attributes]
/// enum FetchError {
///     /// timed out
///     Timeout,
/// }
/// ```
///
/// ## Errors from the generated code
///
/// These come from the compiler and point at the doc comment (or at the
/// `lorewrit` attribute's literal).
///
/// **``cannot find value `...` in this scope``** (E0425): a placeholder names no
/// field. Check its spelling; tuple fields are `{0}`, `{1}`, ..., named fields
/// are `{name}`, and `{0}` does not refer to the first named field: on a struct
/// or variant with named fields, or on a unit, it is reported as
/// ``cannot find value `_0` ``.
///
/// ```rust,compile_fail,E0425
/// # use lorewrit::Display;
/// /// {nmae} is not a valid identifier
/// #[derive(Display)]
/// struct InvalidName {
///     name: String,
/// }
/// ```
///
/// ```rust,compile_fail,E0425
/// # use lorewrit::Display;
/// /// {0} is not a valid identifier
/// #[derive(Display)]
/// struct InvalidName {
///     name: String,
/// }
/// ```
///
/// For a misspelt field, rustc adds the help `a local variable with a similar
/// name exists` with the field's name. In a `lorewrit` literal it marks the
/// misspelt name, and its suggestion fixes just the name, as long as the literal
/// reaches the compiler as written: when another placeholder of the same text
/// names a field (`"{path}: cannot remove `{pth}`"`), the derive rewrites that
/// one, and rustc marks the literal as a whole, as it does a doc comment. Such a
/// text it can only mark whole: its suggestion, which an editor also offers as a
/// quick fix, replaces the whole doc line or literal with the bare name, and the
/// item no longer parses (or the derive refuses the `lorewrit` attribute).
/// Don't apply it there; correct the name by hand.
///
/// ```text
/// error[E0425]: cannot find value `nmae` in this scope
///  --> src/lib.rs:3:1
///   |
/// 3 | /// {nmae} is not a valid identifier
///   | ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
///   |
/// help: a local variable with a similar name exists
///   |
/// 3 - /// {nmae} is not a valid identifier
/// 3 + name
///   |
/// ```
///
/// **`` `...` doesn't implement `std::fmt::Display` ``** (E0277): a field shown
/// with `{...}` has a type without `Display`. Use `{field:?}` for a `Debug` view,
/// or implement `Display` for the field's type. When the type is a type parameter
/// that carries another bound, add `Display` to its bounds (see
/// [Bounds](#bounds-on-type-parameters)).
///
/// ```rust,compile_fail,E0277
/// # use lorewrit::Display;
/// /// conflicting values {0}
/// #[derive(Display)]
/// struct Conflict(Vec<u32>);
/// ```
///
/// ```rust,compile_fail,E0277
/// # use lorewrit::Display;
/// /// duplicate entry {0}
/// #[derive(Display)]
/// struct Duplicate<T: Clone>(T);
/// ```
///
/// A [`Path`](std::path::Path) or [`PathBuf`](std::path::PathBuf) field is the
/// common case: paths have no `Display`, as they need not be valid UTF-8, and a
/// placeholder cannot call the `.display()` that the compiler's note suggests.
///
/// ```rust,compile_fail,E0277
/// # use lorewrit::Display;
/// # use std::path::PathBuf;
/// /// cannot read {path}
/// #[derive(Display)]
/// struct ReadError {
///     path: PathBuf,
/// }
/// ```
///
/// Keep a field that displays, for instance a `String` made with
/// `path.display().to_string()` where the error is built; show the path's
/// `Debug` form, quoted, with `{path:?}`; or implement `Display` by hand for that
/// type:
///
/// ```rust
/// use std::fmt;
/// use std::path::{Path, PathBuf};
///
/// use lorewrit::Display;
///
/// /// cannot read {path}
/// #[derive(Display)]
/// struct ReadError {
///     path: String,
/// }
///
/// /// cannot write {path:?}
/// #[derive(Display)]
/// struct WriteError {
///     path: PathBuf,
/// }
///
/// struct OpenError {
///     path: PathBuf,
/// }
///
/// impl fmt::Display for OpenError {
///     fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
///         write!(formatter, "cannot open {}", self.path.display())
///     }
/// }
///
/// let path = Path::new("/etc/app.toml");
/// assert_eq!(
///     ReadError { path: path.display().to_string() }.to_string(),
///     "cannot read /etc/app.toml",
/// );
/// assert_eq!(WriteError { path: path.into() }.to_string(), "cannot write \"/etc/app.toml\"");
/// assert_eq!(OpenError { path: path.into() }.to_string(), "cannot open /etc/app.toml");
/// ```
///
/// **`1 positional argument in format string, but no arguments were given`, or
/// `invalid format string: ...`**: the text holds a placeholder without a name
/// (`{}`, `{:?}`), a space after the brace (`{ x}`), a name that starts with a
/// non-ASCII letter, or a `{` without its `}`. The text then reaches `write!`
/// unchanged. Name the field in the placeholder, or write `{{` for a literal
/// brace.
///
/// ```rust,compile_fail
/// # use lorewrit::Display;
/// /// expected {} arguments
/// #[derive(Display)]
/// struct Arity(usize);
/// ```
///
/// ```rust,compile_fail
/// # use lorewrit::Display;
/// /// sets look like { a, b }
/// #[derive(Display)]
/// struct SetSyntax;
/// ```
///
/// # Limitations
///
/// - A field whose name is a keyword, written `r#type`, cannot be named in a
///   placeholder; rename the field or implement `Display` by hand.
/// - A `Path` or `PathBuf` field cannot be shown with `{...}`; see
///   [E0277](#errors-from-the-generated-code) for what to do instead.
/// - A caller's width, fill or precision is not applied to the text; see
///   [format specifiers](#placeholders-and-format-specifiers).
/// - The generated code carries `#[allow(non_upper_case_globals,
///   unused_attributes, unused_qualifications, single_use_lifetimes,
///   deprecated)]` and
///   `#[allow(unused_variables)]`. A crate that `forbid`s one of these lints (or a
///   group holding one, such as `unused` or `warnings`) gets error E0453, or a
///   warning for a group, at each derive; use `deny` instead.
#[proc_macro_derive(
    Display,
    attributes(ignore_extra_doc_attributes, prefix_enum_doc_attributes, lorewrit)
)]
pub fn derive_error(input: TokenStream) -> TokenStream {
    let flat = match bridge::Flat::new(input) {
        Ok(flat) => flat,
        Err(message) => panic!("lorewrit: {message}"),
    };
    // SAFETY: the core's own entry and free function, which keep the
    // contract of `abi.h`.
    let output =
        unsafe { bridge::Output::call(&flat, abi::lw_derive_display, abi::lw_output_free) };
    let result = match output.status() {
        abi::LW_STATUS_TOKENS => flat.rebuild(&output),
        _ => match output.text() {
            Ok(message) => panic!("{message}"),
            Err(message) => Err(message),
        },
    };
    match result {
        Ok(tokens) => tokens,
        Err(message) => panic!("lorewrit: {message}"),
    }
}
