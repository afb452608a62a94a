#!/usr/bin/env python3
"""Drives the derive through rust-analyzer's proc-macro server.

The server ships with the toolchain and is what editors expand derives with:
one long-lived process for every expansion of every crate, its stdout the
protocol channel. This talks its JSON-lines protocol (an API version check,
the macro list of the crate's shared object, expansions with the token trees
flattened into arrays) and checks, in that one process:

  - a struct, an enum, a compile error and an abort each expand as expected;
  - every span in the output is one the input carried (or the call or mixed
    site): nothing is derived from what a span would report;
  - a field type nested far deeper than the compiler accepts expands, so no
    stack on either side of the bridge grows with the nesting;
  - thousands of expansions leave the server's resident memory flat and its
    stdout and stderr free of anything but protocol answers.

    stress/ra-server.py LIBLOREWRIT_SO [--quick]
    stress/ra-server.py LIBLOREWRIT_SO --dump OUT FILE...

With --dump it only expands every struct, enum and union item of the Rust
FILEs and writes each answer to OUT, token by token (kind, text, spacing,
delimiter, span), for comparing two builds of the bridge.

The protocol is internal to rust-analyzer and changes without notice; the
server's API version is checked first and an unknown one is reported, not
guessed at.
"""

import json
import os
import re
import subprocess
import sys
import time

# 1.95 and 1.100 ship version 6; 5 differs from it only in what a span's
# AST id means, and this driver gives every span the same one.
KNOWN_API_VERSIONS = {5, 6}
TAG_SUBTREE, TAG_LITERAL, TAG_PUNCT, TAG_IDENT = 0, 1, 2, 3
INVISIBLE, PAREN, BRACE, BRACKET = 0, 1, 2, 3
NO_SUFFIX = 0xFFFFFFFF
LIT_BYTE, LIT_CHAR, LIT_INTEGER, LIT_FLOAT, LIT_STR, LIT_STR_RAW = 1, 2, 3, 4, 5, 6
LIT_BYTE_STR, LIT_BYTE_STR_RAW, LIT_C_STR, LIT_C_STR_RAW = 7, 8, 9, 10
PUNCT_CHARS = "=<>!~+-*/%^&|@.,;:#$?'"


class Failure(Exception):
    pass


# ---------------------------------------------------------------------------
# Rust source -> token trees (nested lists), without recursion.

def lex(source):
    """Token trees of `source`: ("group", delimiter, children), ("ident",
    text, raw), ("punct", char, joint), ("literal", kind, symbol, suffix).
    Doc comments become `#[doc = "..."]` as the compiler presents them."""
    root = []
    stack = [(root, None)]
    i, n = 0, len(source)

    def push(tree):
        stack[-1][0].append(tree)

    def doc(text, inner):
        push(("punct", "#", inner))
        if inner:
            push(("punct", "!", False))
        escaped = (text.replace("\\", "\\\\").replace('"', '\\"')
                   .replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t"))
        push(("group", BRACKET, [("ident", "doc", False), ("punct", "=", False),
                                 ("literal", LIT_STR, escaped, None)]))

    while i < n:
        c = source[i]
        if c.isspace():
            i += 1
        elif source.startswith("//", i):
            end = source.find("\n", i)
            end = n if end < 0 else end
            if source.startswith("///", i) and not source.startswith("////", i):
                doc(source[i + 3:end], False)
            elif source.startswith("//!", i):
                doc(source[i + 3:end], True)
            i = end
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            body = source[i:end]
            if body.startswith("/**") and len(body) > 4 and body[3] != "*":
                doc(body[3:-2], False)
            i = end
        elif c in "([{":
            delimiter = {"(": PAREN, "[": BRACKET, "{": BRACE}[c]
            group = ("group", delimiter, [])
            push(group)
            stack.append((group[2], {"(": ")", "[": "]", "{": "}"}[c]))
            i += 1
        elif c in ")]}":
            if stack[-1][1] != c:
                raise Failure(f"unbalanced {c!r} at byte {i}")
            stack.pop()
            i += 1
        elif c == '"' or (c in "bcr" and re.match(r'(b|c|br|cr|r)#*"', source[i:i + 300])):
            m = re.match(r'(b|c|br|cr|r)?(#*)"', source[i:])
            prefix, hashes = m.group(1) or "", m.group(2)
            start = i + m.end()
            if "r" in prefix:
                end = source.index('"' + hashes, start)
                close = end + 1 + len(hashes)
            else:
                end = start
                while source[end] != '"':
                    end += 2 if source[end] == "\\" else 1
                close = end + 1
            kind = {"": LIT_STR, "b": LIT_BYTE_STR, "c": LIT_C_STR, "r": LIT_STR_RAW,
                    "br": LIT_BYTE_STR_RAW, "cr": LIT_C_STR_RAW}[prefix]
            if "r" in prefix:
                kind |= len(hashes) << 8
            push(("literal", kind, source[start:end], None))
            i = close
        elif c == "'" and re.match(r"'(\\.[^']*|[^\\'])'", source[i:]):
            m = re.match(r"'(\\.[^']*|[^\\'])'", source[i:])
            push(("literal", LIT_CHAR, m.group(1), None))
            i += m.end()
        elif c.isdigit():
            m = re.match(r"[0-9][0-9a-zA-Z_]*(\.[0-9][0-9a-zA-Z_]*)?", source[i:])
            text = m.group(0)
            s = re.search(r"(u8|u16|u32|u64|u128|usize|i8|i16|i32|i64|i128|isize|f32|f64)$", text)
            suffix = s.group(1) if s and s.start() > 0 and not text.startswith("0x") else None
            symbol = text[:len(text) - len(suffix)] if suffix else text
            kind = LIT_FLOAT if "." in symbol else LIT_INTEGER
            push(("literal", kind, symbol, suffix))
            i += m.end()
        elif c.isalpha() or c == "_" or ord(c) > 0x7F:
            m = re.match(r"(r#)?[\w]+", source[i:])
            text = m.group(0)
            push(("ident", text[2:] if text.startswith("r#") else text, text.startswith("r#")))
            i += m.end()
        elif c in PUNCT_CHARS:
            joint = i + 1 < n and source[i + 1] in PUNCT_CHARS
            if c == "'" and i + 1 < n and (source[i + 1].isalpha() or source[i + 1] == "_"):
                joint = True
            push(("punct", c, joint))
            i += 1
        else:
            raise Failure(f"cannot lex {c!r} at byte {i}")
    if len(stack) != 1:
        raise Failure("unclosed group")
    return root


# ---------------------------------------------------------------------------
# Token trees <-> the protocol's flat arrays, breadth first, no recursion.

def flatten(trees, call_site):
    """The protocol's flat tree of `trees`, each token with its own span id
    (0, 1, 2, ... in order of flattening); returns (flat tree, span count)."""
    flat = {k: [] for k in ("subtree", "literal", "punct", "ident", "token_tree", "text")}
    strings = {}
    span = [0]

    def new_span():
        span[0] += 1
        return span[0] - 1

    def intern(text):
        if text not in strings:
            strings[text] = len(flat["text"])
            flat["text"].append(text)
        return strings[text]

    flat["subtree"].append([call_site, call_site, INVISIBLE, 0, 0])
    work = [(0, trees)]
    at = 0
    while at < len(work):
        index, children = work[at]
        at += 1
        first = len(flat["token_tree"])
        flat["subtree"][index][3:5] = [first, first + len(children)]
        for tree in children:
            if tree[0] == "group":
                sub = len(flat["subtree"])
                s = new_span()
                flat["subtree"].append([s, s, tree[1], 0, 0])
                work.append((sub, tree[2]))
                flat["token_tree"].append(sub << 2 | TAG_SUBTREE)
            elif tree[0] == "ident":
                flat["token_tree"].append(len(flat["ident"]) // 3 << 2 | TAG_IDENT)
                flat["ident"] += [new_span(), intern(tree[1]), int(tree[2])]
            elif tree[0] == "punct":
                flat["token_tree"].append(len(flat["punct"]) // 3 << 2 | TAG_PUNCT)
                flat["punct"] += [new_span(), ord(tree[1]), int(tree[2])]
            else:
                flat["token_tree"].append(len(flat["literal"]) // 4 << 2 | TAG_LITERAL)
                suffix = NO_SUFFIX if tree[3] is None else intern(tree[3])
                flat["literal"] += [new_span(), intern(tree[2]), tree[1], suffix]
    flat["subtree"] = [x for s in flat["subtree"] for x in s]
    return flat, span[0]


def literal_text(kind, symbol, suffix):
    hashes = "#" * (kind >> 8)
    quoted = {
        LIT_BYTE: f"b'{symbol}'", LIT_CHAR: f"'{symbol}'", LIT_STR: f'"{symbol}"',
        LIT_STR_RAW: f'r{hashes}"{symbol}"{hashes}', LIT_BYTE_STR: f'b"{symbol}"',
        LIT_BYTE_STR_RAW: f'br{hashes}"{symbol}"{hashes}', LIT_C_STR: f'c"{symbol}"',
        LIT_C_STR_RAW: f'cr{hashes}"{symbol}"{hashes}',
    }.get(kind & 0xFF, symbol)
    return quoted + (suffix or "")


def walk(flat):
    """Yields ("open", delimiter, span), ("close", delimiter), ("ident",
    text, span), ("punct", char, joint, span), ("literal", text, span) in
    order, depth first, with an explicit stack."""
    subtree = [flat["subtree"][k:k + 5] for k in range(0, len(flat["subtree"]), 5)]
    text = flat["text"]
    stack = [(subtree[0], subtree[0][3])]
    while stack:
        node, at = stack[-1]
        if at == node[4]:
            stack.pop()
            if stack:
                yield ("close", node[2])
            continue
        stack[-1] = (node, at + 1)
        entry = flat["token_tree"][at]
        tag, index = entry & 3, entry >> 2
        if tag == TAG_SUBTREE:
            child = subtree[index]
            yield ("open", child[2], child[0])
            stack.append((child, child[3]))
        elif tag == TAG_IDENT:
            span, t, raw = flat["ident"][3 * index:3 * index + 3]
            yield ("ident", ("r#" if raw else "") + text[t], span)
        elif tag == TAG_PUNCT:
            span, ch, joint = flat["punct"][3 * index:3 * index + 3]
            yield ("punct", chr(ch), joint, span)
        else:
            span, t, kind, suffix = flat["literal"][4 * index:4 * index + 4]
            yield ("literal", literal_text(kind, text[t], None if suffix == NO_SUFFIX else text[suffix]), span)


def render(flat):
    out = []
    glue = False
    for token in walk(flat):
        piece = {
            "open": lambda t: "({["[t[1] - 1] if t[1] else "",
            "close": lambda t: ")}]"[t[1] - 1] if t[1] else "",
        }.get(token[0], lambda t: t[1])(token)
        if out and not glue and piece:
            out.append(" ")
        out.append(piece)
        glue = token[0] == "punct" and token[2] == 1
    return "".join(out)


def spans(flat):
    for token in walk(flat):
        if token[0] != "close":
            yield token[-1]


# ---------------------------------------------------------------------------

class Server:
    def __init__(self, executable):
        env = dict(os.environ, RUST_ANALYZER_INTERNALS_DO_NOT_USE="this_is_unstable")
        self.stderr = open(_scratch("ra-server.stderr"), "w+")
        self.process = subprocess.Popen([executable], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.stderr, env=env, text=True, bufsize=1)

    def request(self, message):
        self.process.stdin.write(json.dumps(message) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise Failure(f"the server died (exit {self.process.wait()}); stderr: {self.stderr_text()}")
        try:
            return json.loads(line)
        except json.JSONDecodeError:
            raise Failure(f"not a protocol answer on the server's stdout: {line[:200]!r}")

    def rss_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stderr_text(self):
        self.stderr.flush()
        self.stderr.seek(0)
        return self.stderr.read()

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)

    def close_quietly(self):
        """Closes a server that may already have died; a check's own
        failure has been reported."""
        try:
            self.close()
        except Exception:
            pass


def server_executable():
    sysroot = subprocess.check_output(["rustc", "--print", "sysroot"], text=True).strip()
    return os.path.join(sysroot, "libexec", "rust-analyzer-proc-macro-srv")


def _scratch(name):
    directory = os.environ.get("LOREWRIT_STRESS_BUILD") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "target")
    os.makedirs(directory, exist_ok=True)
    return os.path.join(directory, name)


def expand(server, lib, source, trees=None):
    """(status, rendered or message, flat output, span count) of one expansion."""
    trees = lex(source) if trees is None else trees
    call_site = 1 << 30
    body, count = flatten(trees, call_site)
    answer = server.request({"ExpandMacro": {
        "lib": lib, "env": [], "current_dir": None, "macro_body": body, "macro_name": "Display",
        "attributes": None,
        "has_global_spans": {"def_site": call_site, "call_site": call_site, "mixed_site": call_site + 1},
        "span_data_table": []}})
    result = answer.get("ExpandMacro") or answer.get("ExpandMacroExtended")
    if result is None:
        raise Failure(f"unexpected answer: {str(answer)[:200]}")
    if "Err" in result:
        return "abort", result["Err"], None, count
    flat = result["Ok"].get("tree", result["Ok"])
    allowed = set(range(count)) | {call_site, call_site + 1}
    foreign = [s for s in spans(flat) if s not in allowed]
    if foreign:
        raise Failure(f"output spans the input never had: {foreign[:5]}")
    return "tokens", None, flat, count


CASES = [
    ("struct", "tokens", "/// Point at {x}, {y}\npub struct Point<T> {\n    x: T,\n    y: i32,\n}\n",
     ["impl < T > :: core :: fmt :: Display for Point < T > where T : :: core :: fmt :: Display",
      ':: core :: write ! (formatter , "Point at {}, {}" , x , y)']),
    ("enum", "tokens",
     "enum Error<'a> {\n    /// not found: {path}\n    NotFound { path: &'a str },\n"
     "    /// code {0}\n    Code(i32),\n    /// end of file\n    Eof,\n}\n",
     ["impl < 'a > :: core :: fmt :: Display for Error < 'a >",
      'Self :: NotFound { path } => { :: core :: write ! (formatter , "not found: {}" , path) }',
      'Self :: Eof => { :: core :: write ! (formatter , "end of file") }']),
    ("compile error", "tokens", "/// u\nunion U { a: u8 }\n",
     [':: core :: compile_error ! { "Unions are not supported" }']),
    ("abort", "abort", "#[lorewrit]\nstruct S;\n", ["#[lorewrit(\"foo\")] must contain string arguments"]),
]


def items(trees):
    """The top-level items of `trees` that a derive could be given: from
    their first attribute or keyword to their body (or `;`)."""
    found, start, keyword = [], 0, None
    for i, tree in enumerate(trees):
        if tree[0] == "ident" and tree[1] in ("struct", "enum", "union") and keyword is None:
            keyword = tree[1]
        end = (tree[0] == "punct" and tree[1] == ";") or (tree[0] == "group" and tree[1] == BRACE)
        if end:
            if keyword is not None:
                found.append(trees[start:i + 1])
            start, keyword = i + 1, None
    return found


def dump(server, lib, out, files):
    """Every item's answer, one line of tokens each, to `out`."""
    count = 0
    with open(out, "w") as sink:
        for path in files:
            with open(path) as source:
                trees = lex(source.read())
            for item in items(trees):
                status, message, flat, _ = expand(server, lib, None, item)
                if flat is None:
                    sink.write(f"{status}\t{message}\n")
                else:
                    sink.write(f"{status}\t{json.dumps(list(walk(flat)))}\n")
                count += 1
    print(f"ra-server: {count} expansions written to {out}")
    return 0


# ---------------------------------------------------------------------------
# Resolution spans, in the server's span mode: there a span carries a text
# range and a syntax context, so a span located at one token and resolved at
# another shows as the first's range with the second's context. (The id mode
# above answers every such span with the call site.) Each input token gets a
# range and a context of its own. Every argument of a write must be located
# at the write's format literal and carry the context of where it resolves:
# "field" (the input identifier of that name), "call" (the call site, where
# the pattern binds _0, _1, ...) or "text" (the literal itself); every
# `formatter` of the signature and the writes carries the mixed site.

RESOLUTION_CASES = [
    # `LIMIT` names no field: it stays in the text, for the compiler to capture.
    ("named fields", "/// {name} {LIMIT} {0}\nstruct S { name: u8, formatter: u8 }\n",
     [('"{} {LIMIT} {}"', [("name", "field"), ("_0", "text")])]),
    # `1$` stays: argument 1 already is `_1`; `0$` binds `_0` after the placeholders'.
    ("tuple counts", "/// {2} [{1:>0$}] [{0:.1$}] {3}\nstruct W(usize, usize, u8);\n",
     [('"{} [{:>4$}] [{:.1$}] {}"', [("_2", "call"), ("_1", "call"), ("_0", "call"), ("_3", "text"),
                                     ("_0", "call")])]),
    ("enum prefix", "/// {id}\n#[prefix_enum_doc_attributes]\nenum E {\n"
     "    /// {formatter}\n    A { id: u8, formatter: u8 },\n    /// {0:>1$}\n    B(u8, usize),\n}\n",
     [('"{}"', [("id", "field")]), ('"{}"', [("formatter", "field")]), ('"{id}"', []),
      ('"{:>1$}"', [("_0", "call"), ("_1", "call")])]),
]


def check_resolution(executable, lib):
    """Failures among RESOLUTION_CASES, each reported, in a server of its own."""
    server = Server(executable)
    failures = 0
    try:
        server.request({"ApiVersionCheck": {}})
        mode = server.request({"SetConfig": {"span_mode": "RustAnalyzer"}}).get("SetConfig", {})
        # Every version this driver speaks has the span mode; without it
        # nothing here would be checked.
        if mode.get("span_mode") != "RustAnalyzer":
            print(f"\n--- resolution spans: FAILED: the server has no span mode ({mode})")
            return 1
        for name, source, expected in RESOLUTION_CASES:
            trees = lex(source)
            count = flatten(trees, 0)[1]
            call, mixed = count, count + 1
            body = flatten(trees, call)[0]
            # Span i: range [10 i, 10 i + 1), context 1000 + i.
            table = [x for i in range(count + 3) for x in (0, 0, 10 * i, 10 * i + 1, 1000 + i)]
            answer = server.request({"ExpandMacro": {
                "lib": lib, "env": [], "current_dir": None, "macro_body": body, "macro_name": "Display",
                "attributes": None,
                "has_global_spans": {"def_site": count + 2, "call_site": call, "mixed_site": mixed},
                "span_data_table": table}})
            result = (answer.get("ExpandMacroExtended") or {}).get("Ok")
            problems = []
            if result is None:
                problems.append(f"unexpected answer: {str(answer)[:200]}")
                writes = []
            else:
                out = result["span_data_table"]
                where = lambda span: (out[5 * span + 2], out[5 * span + 4])  # (range start, context)
                field = {t[1]: 1000 + t[2] for t in walk(body) if t[0] == "ident"}
                tokens = list(walk(result["tree"]))
                writes = []
                for i, token in enumerate(tokens):
                    if token[0] == "ident" and token[1] == "formatter" and i >= 2:
                        in_signature = tokens[i - 1][:2] == ("punct", ",") and tokens[i - 2][:2] == ("ident", "self")
                        in_write = tokens[i - 1][0] == "open" and tokens[i - 2][:2] == ("punct", "!")
                        if (in_signature or in_write) and where(token[2]) != (10 * mixed, 1000 + mixed):
                            problems.append(f"formatter at {where(token[2])}, not the mixed site")
                    if token[0] != "literal" or i < 2 or tokens[i - 2][:2] != ("ident", "formatter"):
                        continue
                    text_at, text_ctx = where(token[2])
                    arguments = []
                    for after in tokens[i + 1:]:
                        if after[0] == "close":
                            break
                        if after[0] != "ident":
                            continue
                        at, ctx = where(after[2])
                        resolves = {field.get(after[1]): "field", 1000 + call: "call", text_ctx: "text"}.get(ctx, ctx)
                        arguments.append((after[1], resolves))
                        if at != text_at:
                            problems.append(f"argument {after[1]} located at {at}, not at the text's {text_at}")
                    writes.append((token[1], arguments))
                writes = [w for w in writes if w[0] != '": "']
                if writes != expected:
                    problems.append(f"writes {writes}, expected {expected}")
            failures += bool(problems)
            shown = render(result["tree"]) if result else ""
            print(f"\n--- resolution spans, {name}: {'FAILED' if problems else 'ok'}\n{source.strip()}\n=>\n{shown}")
            for problem in problems:
                print(f"    {problem}")
    except Failure as failure:
        print(f"\n--- resolution spans: FAILED: {failure}")
        failures += 1
    finally:
        server.close_quietly()
    return failures


def main(argv):
    if "--dump" in argv:
        at = argv.index("--dump")
        lib, out, files = argv[0], argv[at + 1], argv[at + 2:]
        server = Server(server_executable())
        try:
            server.request({"ApiVersionCheck": {}})
            return dump(server, os.path.abspath(lib), out, files)
        finally:
            server.close()
    quick = "--quick" in argv
    args = [a for a in argv if not a.startswith("--")]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[0])
        print("usage: stress/ra-server.py LIBLOREWRIT_SO [--quick]")
        return 2
    lib = os.path.abspath(args[0])
    executable = server_executable()
    if not os.path.exists(executable):
        print(f"ra-server: {executable} not found (rustup component rust-analyzer?)")
        return 2

    server = Server(executable)
    failures = 0
    try:
        version = server.request({"ApiVersionCheck": {}}).get("ApiVersionCheck")
        if version not in KNOWN_API_VERSIONS:
            print(f"ra-server: the server speaks API version {version}, which this driver does not "
                  f"(it speaks {', '.join(map(str, sorted(KNOWN_API_VERSIONS))) or 'none'})")
            return 2
        macros = server.request({"ListMacros": {"dylib_path": lib}}).get("ListMacros")
        print(f"ra-server: API version {version}; macros: {macros}")
        # A library the server cannot load fails here, not as cases that
        # happen to expect an error.
        if not isinstance(macros, dict) or ["Display", "CustomDerive"] not in macros.get("Ok", []):
            raise Failure(f"the server does not list the derive: {macros}")

        for name, expected, source, fragments in CASES:
            status, message, flat, _ = expand(server, lib, source)
            shown = render(flat) if flat else message
            compact = re.sub(r"\s+", "", shown)
            missing = [f for f in fragments if re.sub(r"\s+", "", f) not in compact]
            ok = status == expected and not missing
            failures += not ok
            print(f"\n--- {name}: {'ok' if ok else 'FAILED'} ({status})\n{source.strip()}\n=>\n{shown}")
            for fragment in missing:
                print(f"    missing: {fragment}")

        failures += check_resolution(executable, lib)

        # Deeper than the compiler goes: its own parser stops near 10,600.
        depth = 20000 if quick else 100000
        source = "/// nested {a}\nstruct S { a: " + "(" * depth + "u8" + ")" * depth + " }"
        start = time.monotonic()
        try:
            status, message, flat, _ = expand(server, lib, source)
            print(f"\n--- {depth} nested groups: {status} in {time.monotonic() - start:.2f} s")
            if status != "tokens" or "nested {}" not in render(flat):
                print(f"    FAILED: {message}")
                failures += 1
        except Failure as failure:
            print(f"\n--- {depth} nested groups: FAILED: {failure}")
            failures += 1
            server.close()
            server = Server(executable)
            server.request({"ApiVersionCheck": {}})

        # One long-lived process: many expansions, memory and output watched.
        rounds = 300 if quick else 2000
        warm = [expand(server, lib, c[2]) for c in CASES for _ in range(20)]
        del warm
        before = server.rss_kib()
        start = time.monotonic()
        for r in range(rounds):
            for _, expected, source, _ in CASES:
                if expand(server, lib, source)[0] != expected:
                    raise Failure(f"round {r} answered differently")
        after = server.rss_kib()
        took = time.monotonic() - start
        stderr = server.stderr_text()
        grew = after - before
        ok = grew < 2048 and not stderr
        failures += not ok
        print(f"\n--- {rounds * len(CASES)} expansions in one server: {took:.1f} s, resident "
              f"{before} KiB -> {after} KiB, stderr {len(stderr)} bytes: {'ok' if ok else 'FAILED'}")
        if stderr:
            print(stderr[:2000])
    except Failure as failure:
        print(f"ra-server: FAILED: {failure}")
        failures += 1
    finally:
        server.close_quietly()
    print(f"\nra-server: {failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
