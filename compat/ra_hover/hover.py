#!/usr/bin/env python3
"""Asks rust-analyzer, over a real LSP session, for the hover on the derive
and checks that it shows the derive's documentation.

    hover.py CRATE_DIR DOCS

CRATE_DIR is a crate whose src/main.rs uses and derives lorewrit's Display;
every `Display` outside comments there names the derive and is hovered.
DOCS is the derive's documentation as markdown, as rustdoc reads it. Each
hover must hold its opening paragraph and its section on placeholders.

rust-analyzer runs in CRATE_DIR with the caller's environment, so
CARGO_TARGET_DIR says where it builds. The session waits until the
proc-macro server expands the derive, as an editor's does once the crate is
loaded, and gives up after LOAD_LIMIT seconds. Exits 1 if a hover lacks the
documentation or the derive never expands.
"""

import json
import os
import queue
import re
import subprocess
import sys
import threading
import time
from pathlib import Path

LOAD_LIMIT = 300
REPLY_LIMIT = 300
DISPLAY = re.compile(r"\bDisplay\b")


def plain(markdown):
    """Markdown without link targets, white space collapsed: rust-analyzer
    turns intra-doc links into addresses of its own."""
    return " ".join(re.sub(r"\]\([^)]*\)", "]", markdown).split())


def expectations(docs):
    """The opening paragraph, and the heading on placeholders with the
    paragraph under it."""
    paragraphs = [p.strip() for p in re.split(r"\n\s*\n", docs) if p.strip()]
    if not paragraphs:
        sys.exit("hover.py: the derive has no documentation")
    wanted = {"the opening paragraph": paragraphs[0]}
    for index, paragraph in enumerate(paragraphs[:-1]):
        if re.match(r"#+ .*\bplaceholders\b", paragraph, re.IGNORECASE):
            wanted["the section on placeholders"] = paragraph + "\n\n" + paragraphs[index + 1]
            return wanted
    sys.exit("hover.py: the derive's documentation has no heading on placeholders")


class Server:
    def __init__(self, crate):
        self.process = subprocess.Popen(
            ["rust-analyzer"],
            cwd=crate,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        self.messages = queue.Queue()
        self.stderr = []
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._read_stderr, daemon=True).start()

    def _read(self):
        stream = self.process.stdout
        while True:
            length = None
            while True:
                header = stream.readline()
                if not header:
                    self.messages.put(None)
                    return
                header = header.strip()
                if not header:
                    break
                name, _, value = header.decode().partition(":")
                if name.lower() == "content-length":
                    length = int(value)
            self.messages.put(json.loads(stream.read(length)))

    def _read_stderr(self):
        for line in self.process.stderr:
            self.stderr.append(line.decode(errors="replace"))

    def send(self, message):
        body = json.dumps({"jsonrpc": "2.0", **message}).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
        self.process.stdin.flush()

    def notify(self, method, params):
        self.send({"method": method, "params": params})

    def request(self, method, params):
        """The result of a request; the server's own requests on the way
        get empty answers, as from a client with no settings."""
        self.next_id += 1
        self.send({"id": self.next_id, "method": method, "params": params})
        deadline = time.monotonic() + REPLY_LIMIT
        while True:
            try:
                message = self.messages.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise SystemExit(f"hover.py: no answer to {method} in {REPLY_LIMIT} s") from None
            if message is None:
                raise SystemExit("hover.py: rust-analyzer exited\n" + "".join(self.stderr[-15:]))
            if "method" in message and "id" in message:
                items = message.get("params", {}).get("items", [])
                empty = [None] * len(items) if message["method"] == "workspace/configuration" else None
                self.send({"id": message["id"], "result": empty})
            elif message.get("id") == self.next_id:
                if "error" in message:
                    return None
                return message.get("result")

    def close(self):
        try:
            self.request("shutdown", None)
            self.notify("exit", None)
            self.process.wait(timeout=10)
        except (SystemExit, OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


def hover_text(result):
    contents = (result or {}).get("contents", "")
    if isinstance(contents, dict):
        return contents.get("value", "")
    if isinstance(contents, list):
        return "\n".join(c if isinstance(c, str) else c.get("value", "") for c in contents)
    return contents


def main():
    crate = Path(sys.argv[1]).resolve()
    wanted = expectations(Path(sys.argv[2]).read_text())
    main_rs = crate / "src" / "main.rs"
    text = main_rs.read_text()
    uri = main_rs.as_uri()
    positions = []
    for number, line in enumerate(text.splitlines()):
        code = line.split("//")[0]
        positions += [(number, match.start(), line.strip()) for match in DISPLAY.finditer(code)]
    derives = [p for p in positions if p[2].startswith("#[derive")]
    if not derives:
        sys.exit(f"hover.py: {main_rs} derives nothing")

    server = Server(crate)
    try:
        server.request("initialize", {
            "processId": os.getpid(),
            "rootUri": crate.as_uri(),
            "capabilities": {
                "textDocument": {"hover": {"contentFormat": ["markdown"]}},
                "experimental": {"serverStatusNotification": True},
            },
            # No `cargo check` on save and no indexing of every crate
            # ahead: only what the hover needs.
            "initializationOptions": {"checkOnSave": False, "cachePriming": {"enable": False}},
        })
        server.notify("initialized", {})
        server.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "rust", "version": 1, "text": text}})

        # Loaded once the proc-macro server expands the derive.
        line, column, _ = derives[0]
        deadline = time.monotonic() + LOAD_LIMIT
        while True:
            expansion = server.request("rust-analyzer/expandMacro", {
                "textDocument": {"uri": uri}, "position": {"line": line, "character": column}})
            if expansion and "impl" in expansion.get("expansion", ""):
                break
            if time.monotonic() > deadline:
                print(f"    the derive did not expand within {LOAD_LIMIT} s; rust-analyzer's log:")
                print("".join("    | " + l for l in server.stderr[-15:]), end="")
                return 1
            time.sleep(1)

        failed = 0
        for line, column, where in positions:
            shown = plain(hover_text(server.request("textDocument/hover", {
                "textDocument": {"uri": uri}, "position": {"line": line, "character": column}})))
            missing = [name for name, part in wanted.items() if plain(part) not in shown]
            if missing:
                failed += 1
                print(f"    hover at `{where}` ({len(shown)} characters) lacks "
                      + " and ".join(missing) + f": {shown[:200]}")
        print(f"    {len(positions) - failed} of {len(positions)} hovers show the derive's documentation")
        return 1 if failed else 0
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
