"""Malformed texts on which the parser runtime's error recovery alone costs
time growing with the square of the length: each is one growing error that
the runtime rebuilds whole at every step. The readers bound that work (the
TOML reader gives up, the Nix reader stops at the first error).

Each generator returns a text of exactly `size` bytes.
"""


def _repeated(piece, size):
    return (piece * (size // len(piece) + 1))[:size]


def _broken_lines(size):
    lines = []
    total = 0
    while total < size:
        lines.append(f"k{len(lines)} = tru\n")
        total += len(lines[-1])
    return "".join(lines)[:size]


def _bursts(size):
    """Runs of control characters between runs of valid lines: as much error
    recovery as fits under the budget, spread over the text."""
    block = "a\x01" * 128 + "\n" + "".join(f"v{i} = {i}\n" for i in range(64))
    return _repeated(block, size)


TOML = {
    'control characters ("a\\x01")': lambda size: _repeated("a\x01", size),
    'CR line ends ("a = 1\\r")': lambda size: _repeated("a = 1\r", size),
    'broken lines ("kN = tru")': _broken_lines,
    "bursts of control characters": _bursts,
}

NIX = {
    "quotes ('\"')": lambda size: _repeated('"', size),
    "interpolations ('${')": lambda size: _repeated("${", size),
    "bindings without braces ('a = 1; ')": lambda size: _repeated("a = 1; ", size),
}
