"""The compiler's messages in cargo's `--message-format=json` output, which
the compat checks read: each line a record, lines of other text skipped."""
import json


def compiler_messages(path):
    for line in open(path, encoding="utf-8"):
        try:
            record = json.loads(line)
        except ValueError:
            continue
        if record.get("reason") == "compiler-message":
            yield record["message"]
