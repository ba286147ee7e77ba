"""Compares two builds of quarn's modules side by side in one process.

Each directory holds a build's tomlcodec and nixcodec extension files (an
installed `quarn` package, or a CMake build directory). Both are loaded under
different package names, timed on the same documents in alternating order,
and the fastest of many rounds is kept, so the machine's drift cancels out.
Prints, for loads and dumps of each document, how many times faster the
second build is than the first.

    .venv/bin/python bench/compare_builds.py OLD_DIR NEW_DIR [--rounds N] [--large]
"""

import argparse
import importlib.util
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import documents  # noqa: E402

MODULES = ("tomlcodec", "nixcodec")


def load_build(directory, label):
    """The build's modules, imported as `label.tomlcodec` and `label.nixcodec`."""
    loaded = {}
    for name in MODULES:
        found = sorted(pathlib.Path(directory).glob(f"{name}.*.so"))
        if not found:
            sys.exit(f"no {name} extension in {directory}")
        spec = importlib.util.spec_from_file_location(f"{label}.{name}", found[0])
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        loaded[name] = module
    return loaded


def fastest_pair(first, second, argument, rounds):
    """Fastest time of each function over `rounds` alternating rounds."""
    best = [float("inf"), float("inf")]
    functions = (first, second)
    for round_index in range(rounds):
        order = (0, 1) if round_index % 2 == 0 else (1, 0)
        for which in order:
            start = time.thread_time()
            functions[which](argument)
            best[which] = min(best[which], time.thread_time() - start)
    return best


def cases(large):
    """(label, module name, text) for every benchmark document."""
    sizes = dict(documents.SIZES)
    if not large:
        sizes.pop("5 MB")
    for size_label, size in sizes.items():
        for shape, generate in documents.TOML_SHAPES.items():
            yield f"TOML {shape}, {size_label}", "tomlcodec", generate(size)
        for shape, generate in documents.NIX_SHAPES.items():
            yield f"Nix {shape}, {size_label}", "nixcodec", generate(size)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old", help="directory of the build compared against")
    parser.add_argument("new", help="directory of the build measured")
    parser.add_argument("--rounds", type=int, default=40, help="rounds per document (min kept)")
    parser.add_argument("--large", action="store_true", help="include the ~5 MB documents")
    args = parser.parse_args()

    old = load_build(args.old, "quarn_old")
    new = load_build(args.new, "quarn_new")
    print(f"new build's speed over old ({args.rounds} rounds, fastest of each)")
    print(f"{'document':<32} {'loads':>7} {'dumps':>7}")
    totals = {}
    for label, name, text in cases(args.large):
        rounds = max(3, args.rounds // 10) if len(text) > 1_000_000 else args.rounds
        try:
            old[name].loads(text)
        except Exception as error:  # an older build may lack a construct the document uses
            print(f"{label:<32} not read by the old build ({type(error).__name__})")
            continue
        row = {}
        for operation in ("loads", "dumps"):
            argument = text if operation == "loads" else old[name].loads(text)
            times = fastest_pair(getattr(old[name], operation), getattr(new[name], operation),
                                 argument, rounds)
            row[operation] = times[0] / times[1]
            total = totals.setdefault((name, operation), [0.0, 0.0])
            total[0] += times[0]
            total[1] += times[1]
        print(f"{label:<32} {row['loads']:6.2f}x {row['dumps']:6.2f}x")
    for name in MODULES:
        summed = [totals[name, op][0] / totals[name, op][1] for op in ("loads", "dumps")]
        print(f"{name + ', summed':<32} {summed[0]:6.2f}x {summed[1]:6.2f}x")


if __name__ == "__main__":
    main()
