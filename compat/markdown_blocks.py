"""The fenced blocks of markdown, which the compat checks read examples and
their shown output from."""


def fenced_blocks(lines):
    """The fenced blocks of markdown `lines`: (info string, lines)."""
    blocks, inside = [], None
    for line in lines:
        if line.startswith("```"):
            if inside is None:
                inside = (line[3:].strip(), [])
            else:
                blocks.append(inside)
                inside = None
        elif inside is not None:
            inside[1].append(line)
    return blocks
