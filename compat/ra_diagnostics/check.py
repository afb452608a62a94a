#!/usr/bin/env python3
"""Compares where rustc and rust-analyzer put the derive's errors with where
the fixture's `//@` lines expect them (errors.rs says how to read those).

    check.py FIXTURE RUSTC_JSON RA_OUTPUT CRATE_DIR

RUSTC_JSON is `cargo check --message-format=json` of the crate in CRATE_DIR,
RA_OUTPUT what `rust-analyzer diagnostics CRATE_DIR` printed. The derive's
errors are, for rustc, the errors whose span comes from the derive's
expansion and, for rust-analyzer, its macro errors; only those in FIXTURE
count. Positions are compared as lines and columns of the fixture, which is
ASCII, so that rustc's columns (characters) and rust-analyzer's (bytes)
agree. Exits 1 if an expected error is missing or misplaced, or if the
derive gave an error that no line expects; on success it prints only the
counts.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from cargo_messages import compiler_messages  # noqa: E402 (found through the path above)

MARKER = re.compile(r"\s*//@ (rustc|rust-analyzer) `([^`]+)`(?: to `([^`]+)`)?: (.+)$")
DERIVE = re.compile(r"derive\(.*Display\)")
RA_LINE = re.compile(
    r"at crate [^,]*, file (.*?): (\w+) (.*?) from LineCol \{ line: (\d+), col: (\d+) \} "
    r"to LineCol \{ line: (\d+), col: (\d+) \}: (.*)$"
)
TOOLS = ("rustc", "rust-analyzer")


class FixtureError(Exception):
    pass


def find(lines, text, line, column):
    """The first `text` at or after (line, column), as (line, column)."""
    while line < len(lines):
        at = lines[line].find(text, column)
        if at >= 0:
            return line, at
        line, column = line + 1, 0
    raise FixtureError(f"`{text}` not found")


def expectations(path):
    """(tool, message, (start line, column), (end line, column)), all from 0."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    block = []
    for number, line in enumerate(lines):
        match = MARKER.match(line)
        if match:
            block.append((number, match))
            continue
        for marker_line, marker in block:
            tool, start, end, message = marker.groups()
            try:
                first = find(lines, start, number, 0)
                if end is None:
                    last = (first[0], first[1] + len(start))
                else:
                    at = find(lines, end, first[0], first[1] + len(start))
                    last = (at[0], at[1] + len(end))
            except FixtureError as error:
                sys.exit(f"{path}:{marker_line + 1}: {error} after the marker")
            found.append((tool, message, first, last))
        block = []
    if block:
        sys.exit(f"{path}: markers at the end of the file expect nothing")
    return found


def from_derive(span):
    while span and span.get("expansion"):
        if DERIVE.search(span["expansion"].get("macro_decl_name", "")):
            return True
        span = span["expansion"].get("span")
    return False


def rustc_errors(path, crate_dir, fixture):
    errors = []
    for message in compiler_messages(path):
        if message["level"] != "error":
            continue
        primary = next((s for s in message["spans"] if s["is_primary"]), None)
        if primary is None or not from_derive(primary):
            continue
        if os.path.realpath(os.path.join(crate_dir, primary["file_name"])) != fixture:
            continue
        errors.append((message["message"],
                       (primary["line_start"] - 1, primary["column_start"] - 1),
                       (primary["line_end"] - 1, primary["column_end"] - 1)))
    return errors


def ra_errors(path, fixture):
    """The derive's errors, and what else rust-analyzer reported in the
    fixture but its parser's syntax errors."""
    errors, others = [], []
    # Progress lines end in backspaces, not newlines.
    text = open(path, encoding="utf-8", errors="replace").read().replace("\b", "\n")
    for line in text.split("\n"):
        match = RA_LINE.search(line)
        if not match or os.path.realpath(match.group(1)) != fixture:
            continue
        _, _, kind, l1, c1, l2, c2, message = match.groups()
        entry = (message, (int(l1), int(c1)), (int(l2), int(c2)))
        if kind.startswith('Ra("macro-error"'):
            errors.append(entry)
        elif kind != "SyntaxError":
            others.append((kind, entry))
    return errors, others


def where(start, end):
    """A range as lines and columns counted from 1, as editors show them."""
    return f"{start[0] + 1}:{start[1] + 1}-{end[0] + 1}:{end[1] + 1}"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    fixture = os.path.realpath(sys.argv[1])
    crate_dir = sys.argv[4]
    expected = expectations(fixture)
    reported = {"rustc": rustc_errors(sys.argv[2], crate_dir, fixture)}
    reported["rust-analyzer"], ra_others = ra_errors(sys.argv[3], fixture)
    name = os.path.basename(fixture)
    crate = os.path.basename(os.path.normpath(crate_dir))
    if not all(any(e[0] == tool for e in expected) for tool in TOOLS):
        sys.exit(f"{fixture}: expects no error from one of {', '.join(TOOLS)}")
    ok = True
    lines = []
    for tool in TOOLS:
        left = list(reported[tool])
        missing = []
        for want_tool, message, start, end in expected:
            if want_tool != tool:
                continue
            if (message, start, end) in left:
                left.remove((message, start, end))
                lines.append(f"    ok: {tool}: {name}:{where(start, end)}: {message}")
            else:
                missing.append((message, start, end))
        # What is left was reported where nothing expects it: misplaced, or
        # not expected at all.
        for message, start, end in missing:
            ok = False
            elsewhere = [where(s, e) for m, s, e in left if m == message]
            got = ", ".join(elsewhere) if elsewhere else "not reported"
            lines.append(f"    FAILED: {tool}: {message}: expected at {name}:{where(start, end)}, got {got}")
        wanted = {message for message, _, _ in missing}
        for message, start, end in left:
            ok = False
            if message not in wanted:
                lines.append(f"    FAILED: {tool}: not expected: {name}:{where(start, end)}: {message}")
    if ok:
        counts = ", ".join(f"{sum(e[0] == tool for e in expected)} from {tool}" for tool in TOOLS)
        print(f"    {crate}: every error where expected, {counts}")
        return 0
    print(f"    {crate}:")
    print("\n".join(lines))
    if ra_others:
        print("    rust-analyzer's other diagnostics in the fixture:")
        for kind, (message, start, end) in ra_others:
            print(f"    | {kind} {where(start, end)}: {message}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
