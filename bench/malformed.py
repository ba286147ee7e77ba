"""Malformed texts on which the parser runtime's error recovery alone costs
time growing with the square of the length: each is one growing error that
the runtime rebuilds whole at every step. The readers bound that work (the
TOML reader gives up, the Nix reader stops at the first error). The unclosed
inline tables are one long line of errors, which any search of the text past
each error would make cost the square of the line's length too.

Each generator returns a text of exactly `size` bytes.

Run as a script, it checks that every text costs time linear in its size:

    .venv/bin/python bench/malformed.py [--size BYTES]

It times each text (TOML read tolerantly and strictly) at SIZE bytes (1 MiB
by default, over the size from which TOML texts are read in sections, so
that both reads take the same way) and at four times that, prints the ratio
of the times, about 4 for linear work, and fails when one is 5 or more.
"""

import argparse
import sys
import time
import warnings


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


def _unclosed_inline_tables(piece):
    return lambda size: "a = " + _repeated(piece, size - 4)


TOML = {
    'control characters ("a\\x01")': lambda size: _repeated("a\x01", size),
    'CR line ends ("a = 1\\r")': lambda size: _repeated("a = 1\r", size),
    'broken lines ("kN = tru")': _broken_lines,
    "bursts of control characters": _bursts,
    'unclosed inline tables ("a = {b=")': _unclosed_inline_tables("{b="),
    'unclosed inline tables, dotted ("a = {b.c=")': _unclosed_inline_tables("{b.c="),
}

NIX = {
    "quotes ('\"')": lambda size: _repeated('"', size),
    "interpolations ('${')": lambda size: _repeated("${", size),
    "bindings without braces ('a = 1; ')": lambda size: _repeated("a = 1; ", size),
}


# A ratio of times at four times the size from which the work is taken to
# grow faster than the size.
RATIO_LIMIT = 5.0
ROUNDS = 3


def _seconds(read, text):
    """The fastest of a few reads of `text`, in CPU time of this thread."""
    best = float("inf")
    for _ in range(ROUNDS):
        start = time.thread_time()
        try:
            read(text)
        except (ValueError, RuntimeError):
            pass
        best = min(best, time.thread_time() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description="Checks that malformed texts cost linear time.")
    parser.add_argument("--size", type=int, default=1024 * 1024,
                        help="the smaller size in bytes (default 1 MiB)")
    args = parser.parse_args()
    from quarn import nixcodec, tomlcodec

    warnings.simplefilter("ignore", tomlcodec.TOMLRecoveryWarning)
    readers = [("TOML", "loads", tomlcodec.loads, TOML),
               ("TOML", "loads(strict=True)", lambda text: tomlcodec.loads(text, strict=True),
                TOML),
               ("Nix", "loads", nixcodec.loads, NIX)]
    small, large = args.size, 4 * args.size
    print(f"time at {large:,} bytes over time at {small:,} bytes (linear: about 4)")
    failed = []
    for language, call, read, shapes in readers:
        for name, make in shapes.items():
            times = [_seconds(read, make(size)) for size in (small, large)]
            ratio = times[1] / times[0]
            label = f"{language} {call}, {name}"
            print(f"{ratio:6.2f}  {label}  ({times[0] * 1000:.1f} ms, {times[1] * 1000:.1f} ms)",
                  flush=True)
            if ratio >= RATIO_LIMIT:
                failed.append(label)
    if failed:
        print(f"\n{len(failed)} grew faster than linearly (ratio {RATIO_LIMIT} or more):",
              *failed, sep="\n  ")
        sys.exit(1)


if __name__ == "__main__":
    main()
