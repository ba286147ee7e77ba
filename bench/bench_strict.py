"""Times strict reads against tolerant reads of the same text, and TOML's
against tomllib, which is strict as well.

The readers run interleaved in one process, each round timing every reader
in turn, and each reader's best round counts: absolute times on shared
machines drift between runs, ratios of interleaved minimums do not. Time is
the thread's CPU time, so that waiting for a busy machine's cores is not
counted.

Run with the project's virtualenv: .venv/bin/python bench/bench_strict.py
"""

import time
import tomllib

from common import READ_SIZES, config_document
from quarn import nixcodec, tomlcodec

ROUNDS = 60
clock = time.thread_time


def calls_per_round(function, text, seconds=0.005):
    """How many calls of function(text) take about `seconds`."""
    start = clock()
    function(text)
    once = max(clock() - start, 1e-7)
    return max(1, int(seconds / once))


def interleaved_best(readers, text, rounds=ROUNDS):
    """{name: best seconds per call} over `rounds` rounds of all readers."""
    calls = {name: calls_per_round(read, text) for name, read in readers.items()}
    best = {name: float("inf") for name in readers}
    for round_index in range(rounds):
        # Start each round with another reader, so none always runs first.
        names = list(readers)
        names = names[round_index % len(names):] + names[: round_index % len(names)]
        for name in names:
            read, count = readers[name], calls[name]
            start = clock()
            for _ in range(count):
                read(text)
            best[name] = min(best[name], (clock() - start) / count)
    return best


def report(title, text, readers, base):
    best = interleaved_best(readers, text)
    print(f"  {title} ({len(text.encode()):,} bytes)")
    for name, seconds in best.items():
        ratio = "" if name == base else f"  {seconds / best[base]:5.2f}x {base}"
        print(f"    {name:<18} {seconds * 1000:9.3f} ms{ratio}")


def main():
    toml_readers = {
        "tolerant": tomlcodec.loads,
        "strict": lambda text: tomlcodec.loads(text, strict=True),
        "tomllib": tomllib.loads,
    }
    nix_readers = {
        "tolerant": nixcodec.loads,
        "strict": lambda text: nixcodec.loads(text, strict=True),
    }
    print("TOML: strict against tolerant and tomllib (best of interleaved rounds)")
    for label, size in READ_SIZES:
        doc = config_document(size, tomlcodec.dumps)
        text = tomlcodec.dumps(doc)
        assert tomlcodec.loads(text, strict=True) == tomllib.loads(text) == doc
        report(label, text, toml_readers, "tolerant")
    print("Nix: strict against tolerant")
    for label, size in READ_SIZES:
        doc = config_document(size, tomlcodec.dumps)
        text = nixcodec.dumps(doc)
        assert nixcodec.loads(text, strict=True) == nixcodec.loads(text)
        report(label, text, nix_readers, "tolerant")


if __name__ == "__main__":
    main()
