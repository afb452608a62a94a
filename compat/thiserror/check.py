#!/usr/bin/env python3
"""Builds and runs the examples of the derive's documentation that use
thiserror, as they stand there, and compares each with what the
documentation shows after it.

    check.py DOCS ROOT CRATE_DIR

DOCS is the derive's documentation as markdown, ROOT the repository, whose
crate the examples use by path; CRATE_DIR an empty directory where the check
writes a workspace of two crates, one for thiserror 2 and one for thiserror
1, as the documentation says that both work, each with one binary an
example. The doctests cannot depend on thiserror, so these examples are the
documentation's `rust,ignore` blocks.
The fenced block right after an example, if it is `text`, says what the
example gives: when it starts with an error and its code (`error[E0119]: `),
the errors it fails to build with (its lines that start with `error`, each
the first line of an error the compiler reports), or else what it prints,
with either thiserror. An example followed by no `text` block must build,
and run if it has a `main`. Every example that builds without features also
builds with each feature that the examples name, and with all of them, as
a crate with those features would.

Cargo.lock next to this script pins both thiserrors and the build
dependencies; without it the check writes a new one there.
"""

import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from cargo_messages import compiler_messages  # noqa: E402
from markdown_blocks import fenced_blocks  # noqa: E402

NAME = "lorewrit-compat-thiserror"
# The major versions of thiserror that the examples are built with.
MAJORS = ("2", "1")
COMPILE_ERROR = re.compile(r"error\[E\d{4}\]: ")
FEATURE = re.compile(r'feature\s*=\s*"([^"]+)"')
MAIN = re.compile(r"^fn main\(\)", re.MULTILINE)


def cargo(crate, log, *args):
    """Runs cargo in the crate; its JSON messages go to LOG."""
    with open(log, "w") as out:
        return subprocess.run(
            ["cargo", *args, "--message-format=json"], cwd=crate, stdout=out,
            stderr=subprocess.DEVNULL,
        ).returncode


def errors(log):
    """The first line of each error the compiler reported."""
    return [
        message["rendered"].splitlines()[0]
        for message in compiler_messages(log)
        if message["level"] == "error" and not message["message"].startswith("aborting due to")
    ]


def main():
    docs, root, crate = Path(sys.argv[1]), Path(sys.argv[2]).resolve(), Path(sys.argv[3])
    lock = Path(__file__).resolve().parent / "Cargo.lock"
    blocks = [(info, "\n".join(lines) + "\n")
              for info, lines in fenced_blocks(docs.read_text().splitlines())]
    examples = []
    for index, (info, code) in enumerate(blocks):
        if info == "rust,ignore":
            after = blocks[index + 1] if index + 1 < len(blocks) else None
            examples.append((code, after[1] if after and after[0] == "text" else None))
    if not examples:
        print("    the derive's documentation has no `rust,ignore` example")
        return 1

    features = sorted({name for code, _ in examples for name in FEATURE.findall(code)})
    # One workspace, so that one lock file pins both thiserrors; each crate's
    # binaries are named for it, as the two share a target directory.
    members = [f"thiserror{major}" for major in MAJORS]
    (crate / "Cargo.toml").write_text(
        "[workspace]\nmembers = [" + ", ".join(f'"{m}"' for m in members) + ']\nresolver = "2"\n')
    for major, member in zip(MAJORS, members):
        (crate / member / "src" / "bin").mkdir(parents=True, exist_ok=True)
        (crate / member / "Cargo.toml").write_text("\n".join([
            "[package]", f'name = "{NAME}{major}"', 'version = "0.0.0"', 'edition = "2021"',
            "publish = false", "", "[dependencies]",
            f"lorewrit = {{ path = {json.dumps(str(root))} }}", f'thiserror = "{major}"', "",
            "[features]", *[f'"{name}" = []' for name in features], ""]))
        for number, (code, _) in enumerate(examples, 1):
            if not MAIN.search(code):
                code += "\nfn main() {}\n"
            (crate / member / "src" / "bin" / f"{member}-example{number}.rs").write_text(code)
    if lock.exists():
        shutil.copy(lock, crate / "Cargo.lock")

    locked = ["--locked"] if lock.exists() else []
    log = crate / "messages.json"
    failed, built = 0, []
    for major, member in zip(MAJORS, members):
        for number, (code, shown) in enumerate(examples, 1):
            name = f"{member}-example{number}"
            types = re.findall(r"^(?:pub )?(?:struct|enum) (\w+)", code, re.MULTILINE)
            where = f"example {number} (`{'`, `'.join(types)}`) with thiserror {major}"
            status = cargo(crate, log, "build", "-q", *locked, "-p", f"{NAME}{major}", "--bin", name)
            reported = errors(log)
            if shown is not None and COMPILE_ERROR.match(shown):
                expected = [line for line in shown.splitlines() if line.startswith("error")]
                if status == 0 or reported != expected:
                    failed += 1
                    print(f"    {where} should fail with {expected}; the compiler reported {reported}")
                continue
            if status != 0:
                failed += 1
                print(f"    {where} does not build: {reported}")
                continue
            built.append((major, name))
            if not MAIN.search(code):
                continue
            run = subprocess.run(
                [os.path.join(os.environ.get("CARGO_TARGET_DIR", crate / "target"), "debug", name)],
                capture_output=True, text=True,
            )
            if run.returncode != 0 or (shown is not None and run.stdout != shown):
                failed += 1
                print(f"    {where} printed, with exit status {run.returncode}:")
                print("".join("    | " + line for line in run.stdout.splitlines(True)), end="")
                if shown is not None:
                    print("    the documentation shows:")
                    print("".join("    | " + line for line in shown.splitlines(True)), end="")
    if not lock.exists():
        shutil.copy(crate / "Cargo.lock", lock)
        print(f"    wrote {lock}")

    sets = [[name] for name in features] + ([features] if len(features) > 1 else [])
    for chosen in sets:
        for major, name in built:
            if cargo(crate, log, "build", "-q", *locked, "-p", f"{NAME}{major}", "--bin", name,
                     "--features", ",".join(chosen)):
                failed += 1
                print(f"    {name} does not build with features {chosen}: {errors(log)}")
    print(f"    {len(examples)} examples with thiserror {' and '.join(MAJORS)}: {len(built)} of "
          f"{len(examples) * len(MAJORS)} build; features tried: {sets or 'none'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
