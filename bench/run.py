"""Every benchmark in one run: quarn's loads and dumps against its peers on
generated real-world-shaped documents, loads against the bare parse floor,
quarn.toml against the libraries it stands in for (tomllib and tomli, tomli-w)
and rtoml, and the peak memory of load on a large lock file.

    .venv/bin/python bench/run.py [--quick]

Times are the CPU time of the calling thread (every reader and writer here
runs on it), the fastest of rounds that call every contender once each in
turn, so load from other processes and drift between contenders cancel out.
Each ratio is the peer's time over quarn's: above 1, quarn is faster. The
floor column is quarn's time over a bare parse of the same text (a long TOML
text in the reader's sections) with the same grammar, flags and profile
(bench/parse_floor.cpp), timed in the same rounds: the cost of everything but
parsing. The strict column is loads(strict=True)'s time over loads': the cost
of checking. The malformed tables time texts whose error recovery the readers
must bound (bench/malformed.py) over valid text of the same size. Tables print
as Markdown, ready for the README.
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time
import tomllib
import warnings

import tomli

try:
    import pytomlpp
    import rtoml
    import toml_rs
    import tomli_w
except ImportError as error:
    sys.exit(f"{error.name} is not installed: scripts/setup --bench installs the peers that the "
             "benchmarks time quarn against")

import documents
import floor
import malformed
from quarn import nixcodec, toml, tomlcodec

TOML_READERS = {
    "tomllib": tomllib.loads,
    "tomli": tomli.loads,
    "rtoml": rtoml.loads,
    "pytomlpp": pytomlpp.loads,
    "toml-rs": toml_rs.loads,
}
TOML_WRITERS = {
    "tomli-w": tomli_w.dumps,
    "rtoml": rtoml.dumps,
    "pytomlpp": pytomlpp.dumps,
    "toml-rs": toml_rs.dumps,
    "json.dumps": json.dumps,
}
NIX_WRITERS = {"json.dumps(indent=2)": lambda obj: json.dumps(obj, indent=2)}
# quarn.toml against the libraries it stands in for, and the fastest writer of
# the same objects.
DROP_IN_READERS = {"tomllib": tomllib.loads, "tomli": tomli.loads}
DROP_IN_WRITERS = {"tomli-w": tomli_w.dumps, "rtoml": rtoml.dumps}

# Stop adding rounds once a document has had this much time (at least three).
BUDGET_SECONDS = 2.0
MAX_ROUNDS = 200
MEMORY_DOCUMENT_BYTES = 9_000_000
MALFORMED_SIZES = {"25 KB": 25_000, "50 KB": 50_000, "100 KB": 100_000}


def fastest(contenders):
    """{name: fastest seconds} over interleaved rounds of every contender,
    given as {name: (function, argument)}."""
    names = list(contenders)
    best = dict.fromkeys(names, float("inf"))
    spent = 0.0
    rounds = 0
    while rounds < 3 or (spent < BUDGET_SECONDS and rounds < MAX_ROUNDS):
        # Rotate who goes first, so no one always runs on a cold cache.
        shift = rounds % len(names)
        for name in names[shift:] + names[:shift]:
            function, argument = contenders[name]
            start = time.thread_time()
            function(argument)
            elapsed = time.thread_time() - start
            best[name] = min(best[name], elapsed)
            spent += elapsed
        rounds += 1
    return best


def corpus(formats, sizes):
    for size_label, size in sizes.items():
        for shape, generate in formats.items():
            yield f"{shape}, {size_label}", generate(size)


def table(title, columns, rows, note=""):
    print(f"\n### {title}\n")
    if note:
        print(f"{note}\n")
    print("| " + " | ".join(columns) + " |")
    print("|" + "|".join("---" if i == 0 else "---:" for i in range(len(columns))) + "|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    sys.stdout.flush()


def ratio(value):
    return f"{value:.2f}x"


def over_quarn(times, names):
    """Ratio cells: each named contender's time over quarn's."""
    return [ratio(times[name] / times["quarn"]) for name in names]


def summed(timed):
    """Each contender's time summed over the documents."""
    return {name: sum(times[name] for times in timed) for name in timed[0]}


def summary_cells(total, names):
    """{summary column: ratio cell} for the summed row; every json variant
    shares one column."""
    return {("json" if name.startswith("json") else name): ratio(total[name] / total["quarn"])
            for name in names}


def strict_loads(module):
    return lambda text: module.loads(text, strict=True)


def bench_loads(title, module, grammar, shapes, sizes, peers):
    parse_only = floor.parser(grammar)
    columns = [*peers, "json.loads", "strict"]
    rows = []
    timed = []
    for label, text in corpus(shapes, sizes):
        # Valid in the strictest reading, so every reader reads the same data.
        assert module.loads(text, strict=True) == module.loads(text), label
        times = fastest({
            "quarn": (module.loads, text),
            **{name: (loads, text) for name, loads in peers.items()},
            "json.loads": (json.loads, json.dumps(module.loads(text))),
            "strict": (strict_loads(module), text),
            "floor": (parse_only, text.encode()),
        })
        timed.append(times)
        rows.append([label, f"{len(text.encode()):,}", f"{times['quarn'] * 1000:.3f}",
                     *over_quarn(times, columns), ratio(times["quarn"] / times["floor"])])
    total = summed(timed)
    rows.append(["summed", "", f"{total['quarn'] * 1000:.1f}", *over_quarn(total, columns),
                 ratio(total["quarn"] / total["floor"])])
    table(title, ["document", "bytes", "quarn ms", *columns, "over floor"], rows,
          "Peer's time over quarn's; `json.loads` reads the same data as JSON; `strict` is "
          "`loads(strict=True)` over `loads`; `over floor` is quarn's time over the bare parse.")
    return {**summary_cells(total, columns), "over floor": ratio(total["quarn"] / total["floor"])}


def bench_dumps(title, module, shapes, sizes, peers):
    rows = []
    timed = []
    for label, text in corpus(shapes, sizes):
        obj = module.loads(text)
        times = fastest({"quarn": (module.dumps, obj),
                         **{name: (dumps, obj) for name, dumps in peers.items()}})
        timed.append(times)
        rows.append([label, f"{len(module.dumps(obj).encode()):,}",
                     f"{times['quarn'] * 1000:.3f}", *over_quarn(times, peers)])
    total = summed(timed)
    rows.append(["summed", "", f"{total['quarn'] * 1000:.1f}", *over_quarn(total, peers)])
    table(title, ["document", "bytes written", "quarn ms", *peers], rows,
          "Peer's time over quarn's, on the objects quarn read from the document.")
    return summary_cells(total, peers)


def bench_drop_in_loads(title, shapes, sizes, peers):
    """quarn.toml.loads, whose reads are strict and make datetime objects as
    its peers' do, against them; it has no options to time beside it."""
    rows = []
    timed = []
    for label, text in corpus(shapes, sizes):
        assert toml.loads(text) == tomllib.loads(text), label
        times = fastest({"quarn": (toml.loads, text),
                         **{name: (loads, text) for name, loads in peers.items()}})
        timed.append(times)
        rows.append([label, f"{len(text.encode()):,}", f"{times['quarn'] * 1000:.3f}",
                     *over_quarn(times, peers)])
    total = summed(timed)
    rows.append(["summed", "", f"{total['quarn'] * 1000:.1f}", *over_quarn(total, peers)])
    table(title, ["document", "bytes", "quarn ms", *peers], rows, "Peer's time over quarn's.")
    return summary_cells(total, peers)


def refused(loads):
    """loads, for texts that it may refuse or read around (what it skips is
    known, so its warnings are not shown)."""
    warnings.simplefilter("ignore", tomlcodec.TOMLRecoveryWarning)

    def read(text):
        try:
            loads(text)
        except (ValueError, RuntimeError):
            pass
    return read


def bench_malformed(title, module, valid_shape, patterns):
    rows = []
    for size_label, size in MALFORMED_SIZES.items():
        valid = valid_shape(size)
        times = fastest({
            "valid": (module.loads, valid),
            **{name: (refused(module.loads), make(len(valid))) for name, make in patterns.items()},
        })
        rows.append([f"{size_label} ({len(valid):,} bytes)", f"{times['valid'] * 1000:.3f}",
                     *(ratio(times[name] / times["valid"]) for name in patterns)])
    table(title, ["size", "valid ms", *patterns], rows,
          "Each malformed text's time over a valid document of the same size; the parser's "
          "error recovery alone would grow with the square of the size.")


# Run in a fresh interpreter per reader, so that each peak is that reader's
# alone; VmHWM, unlike ru_maxrss, does not carry the parent's peak over exec.
MEMORY_CHILD = """
import sys

def peak_bytes():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024

reader, path = sys.argv[1], sys.argv[2]
if reader == "quarn":
    from quarn import tomlcodec
    load = tomlcodec.load
else:
    import tomllib
    def load(path):
        with open(path, "rb") as file:
            return tomllib.load(file)
before = peak_bytes()
document = load(path)
print(before, peak_bytes())
"""


def bench_memory():
    text = documents.toml_lock_file(MEMORY_DOCUMENT_BYTES)
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "poetry.lock")
        pathlib.Path(path).write_text(text, encoding="utf-8")
        peaks = {}
        for reader in ("quarn", "tomllib"):
            out = subprocess.run([sys.executable, "-c", MEMORY_CHILD, reader, path],
                                 capture_output=True, text=True, check=True).stdout.split()
            peaks[reader] = (int(out[0]), int(out[1]))
    mib = 1024 * 1024
    rows = [[reader, f"{before / mib:.0f}", f"{peak / mib:.0f}"]
            for reader, (before, peak) in peaks.items()]
    rows.append(["quarn over tomllib", "", ratio(peaks["quarn"][1] / peaks["tomllib"][1])])
    table(f"Peak memory of `load` on a {len(text.encode()) / 1e6:.1f} MB lock file",
          ["reader", "MiB before load", "MiB peak"], rows,
          "Peak resident memory (VmHWM) of a fresh interpreter that imports the reader and "
          "loads the file.")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true",
                        help="skip the ~5 MB documents and the memory check")
    args = parser.parse_args()
    sizes = dict(documents.SIZES)
    if args.quick:
        sizes.pop("5 MB")

    summary = {
        "TOML `loads`": bench_loads("TOML `loads`", tomlcodec, "toml", documents.TOML_SHAPES,
                                    sizes, TOML_READERS),
        "TOML `dumps`": bench_dumps("TOML `dumps`", tomlcodec, documents.TOML_SHAPES, sizes,
                                    TOML_WRITERS),
        "quarn.toml `loads`": bench_drop_in_loads("quarn.toml `loads`", documents.TOML_SHAPES,
                                                  sizes, DROP_IN_READERS),
        "quarn.toml `dumps`": bench_dumps("quarn.toml `dumps`", toml, documents.TOML_SHAPES,
                                          sizes, DROP_IN_WRITERS),
        "Nix `loads`": bench_loads("Nix `loads`", nixcodec, "nix", documents.NIX_SHAPES, sizes,
                                   {}),
        "Nix `dumps`": bench_dumps("Nix `dumps`", nixcodec, documents.NIX_SHAPES, sizes,
                                   NIX_WRITERS),
    }
    columns = ["tomllib", "tomli", "tomli-w", "rtoml", "pytomlpp", "toml-rs", "json", "strict",
               "over floor"]
    table(f"Summary: every document ({', '.join(sizes)}) summed", ["", *columns],
          [[operation, *(cells.get(column, "") for column in columns)]
           for operation, cells in summary.items()],
          "Peer's time over quarn's; `json` is `json.loads`, `json.dumps`, and for Nix "
          "`json.dumps(indent=2)`; `strict` is `loads(strict=True)` over `loads`; `over floor` "
          "is quarn's time over the bare parse.")
    bench_malformed("TOML `loads` of malformed text", tomlcodec, documents.toml_app_config,
                    malformed.TOML)
    bench_malformed("Nix `loads` of malformed text", nixcodec, documents.nix_settings,
                    malformed.NIX)
    if not args.quick:
        bench_memory()


if __name__ == "__main__":
    main()
