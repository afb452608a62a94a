"""Holds the hand-written copies of the derive's output to what it writes.

  expansion.py docs FILE    the generated code that the derive's
                            documentation (markdown, FILE) shows in its
                            section "The generated code"
  expansion.py bench        bench/bench.py's output floor, for one item of
                            each kind in the bench's display check

Each comparison builds two crates against this checkout: one deriving, and
its twin with the derive taken off and the copy written after the item.
The compiler prints both back after expansion (`-Zunpretty=expanded`),
which spells the same tokens the same whatever their layout; as that
printer shows `write!` expanded with its placeholders renumbered, the
`write!` calls are also compared as the compiler traces them
(`-Ztrace-macros`). A difference fails with a diff. Both flags want
RUSTC_BOOTSTRAP=1, which is set for these builds only: give them a target
directory (CARGO_TARGET_DIR) of their own. SCRATCH (the last argument)
holds the crates.
"""

import difflib
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
import bench  # noqa: E402
from markdown_blocks import fenced_blocks  # noqa: E402 (beside this script)

DOCS_SECTION = re.compile(r"^#+\s+The generated code\s*$")
DIFF_LINES = 80


class Failed(Exception):
    pass


def indented(text):
    return "".join(f"    | {line}\n" for line in text.rstrip("\n").split("\n"))


def printed(scratch, name, source):
    """The crate of `source` as the compiler prints it back after expansion,
    and the macro calls it traces: `expanding ...` and `to ...`, each on one
    line."""
    crate = scratch / name
    (crate / "src").mkdir(parents=True, exist_ok=True)
    (crate / "Cargo.toml").write_text(bench.manifest(
        name, ("[dependencies]", [f"lorewrit = {{ path = {str(ROOT)!r} }}"])))
    shutil.copy(ROOT / "Cargo.lock", crate / "Cargo.lock")
    lib = crate / "src" / "lib.rs"
    lib.write_text(source)
    env = dict(os.environ, RUSTC_BOOTSTRAP="1")
    seen = {}
    for flag in ("-Zunpretty=expanded", "-Ztrace-macros"):
        os.utime(lib)  # a build cargo takes as fresh prints nothing
        run = subprocess.run(["cargo", "rustc", "-q", "--lib", "--profile", "check", "--", flag],
                             cwd=crate, env=env, capture_output=True, text=True)
        if run.returncode != 0:
            raise Failed(f"{name}: `cargo rustc -- {flag}` failed:\n{indented(run.stderr)}"
                         f"    the crate's source:\n{indented(source)}")
        seen[flag] = run
    traced = [f"{kind} `{' '.join(tokens.split())}`"
              for kind, tokens in bench.TRACE_NOTE.findall(seen["-Ztrace-macros"].stderr)]
    return seen["-Zunpretty=expanded"].stdout.splitlines(), traced


def without_derive(lines, names):
    """`lines` with the derives called one of `names` taken out of their
    `#[derive(...)]`, and how many were."""
    out, taken = [], 0
    for line in lines:
        match = re.fullmatch(r"(\s*)#\[derive\((.*)\)\]\s*", line)
        if match:
            derives = [d.strip() for d in match.group(2).split(",")]
            kept = [d for d in derives if d not in names]
            taken += len(derives) - len(kept)
            if not kept:
                continue
            line = f"{match.group(1)}#[derive({', '.join(kept)})]"
        out.append(line)
    return out, taken


def compare(scratch, derived, written, copy):
    """Fails unless the crate `derived` and the crate `written`, which holds
    `copy`, print and trace the same."""
    mine = printed(scratch, "derived", "\n".join(derived) + "\n")
    theirs = printed(scratch, "written", "\n".join(written) + "\n")
    if not mine[1]:
        raise Failed("the compiler traced no `write!` call in the derive's expansion")
    for what, a, b in (("printed after expansion", mine[0], theirs[0]),
                       ("its `write!` calls as traced", mine[1], theirs[1])):
        if a == b:
            continue
        diff = list(difflib.unified_diff(a, b, "what the derive writes", copy, lineterm="", n=2))
        more = len(diff) - DIFF_LINES
        shown = "\n".join(diff[:DIFF_LINES]) + (f"\n... {more} more lines" if more > 0 else "")
        raise Failed(f"{copy} is not what the derive writes ({what}):\n{indented(shown)}")


def rustdoc_lines(lines, compiled):
    """A Rust block's lines as rustdoc compiles them (its hidden `# ` lines
    included) or as it shows them."""
    out = []
    for line in lines:
        rest = line.lstrip()
        indent = line[: len(line) - len(rest)]
        if rest == "#" or rest.startswith("# "):
            if compiled:
                out.append(indent + rest[2:])
        elif rest.startswith("##"):
            out.append(indent + rest[1:])
        else:
            out.append(line)
    return out


def docs(path, scratch):
    text = path.read_text(encoding="utf-8").split("\n")
    start = next((i for i, line in enumerate(text) if DOCS_SECTION.match(line)), None)
    if start is None:
        raise Failed(f"{path}: no section \"The generated code\"")
    blocks = [lines for info, lines in fenced_blocks(text[start + 1:]) if info.startswith("rust")]
    if len(blocks) < 2:
        raise Failed(f"{path}: the section \"The generated code\" does not show an item and "
                     "then its expansion, two Rust blocks")
    item = rustdoc_lines(blocks[0], compiled=True)
    bare, taken = without_derive(item, {"Display", "lorewrit::Display"})
    if taken != 1:
        raise Failed(f"{path}: the item of \"The generated code\" derives Display {taken} times")
    copy = f"the expansion in {path.relative_to(ROOT) if path.is_relative_to(ROOT) else path}"
    compare(scratch, item, bare + rustdoc_lines(blocks[1], compiled=False), copy)
    return f"{len(blocks[1])} lines shown"


def bench_floor(scratch):
    # The first item of each kind (enum or struct, generic or not, a
    # struct's shape) in the sample the bench checks displays with.
    kinds = {}
    for i in range(bench.AGREE_ITEMS):
        item = bench.make_item(i)
        kind = (item.is_enum, item.generic, None if item.is_enum else item.variants[0].shape)
        kinds.setdefault(kind, item)
    derive = bench.DERIVE["lorewrit"]
    derived, written = [], []
    for item in kinds.values():
        lines = bench.render_item(item, "lorewrit")
        bare, taken = without_derive(lines, {derive})
        if taken != 1:
            raise Failed(f"bench.py renders {item.name} with {taken} derives {derive}")
        derived += lines
        written += bare + bench.render_output_impl(item)
    compare(scratch, derived, written, "bench.py's output floor")
    return f"{len(kinds)} items: {', '.join(item.name for item in kinds.values())}"


def main(argv):
    try:
        if len(argv) == 3 and argv[0] == "docs":
            said = docs(Path(argv[1]).resolve(), Path(argv[2]))
        elif len(argv) == 2 and argv[0] == "bench":
            said = bench_floor(Path(argv[1]))
        else:
            print(__doc__.strip(), file=sys.stderr)
            return 2
    except Failed as failure:
        print(f"    {failure}")
        return 1
    print(f"    the same expansion: {said}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
