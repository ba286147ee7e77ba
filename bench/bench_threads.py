"""Times reading many files from a thread pool, with 1 and with 2 threads.

quarn's readers release the interpreter lock while they read and parse a file,
so a second thread reads at the same time on a second core; rtoml and pytomlpp
hold the lock, so their second thread waits. The speedup column is the time
with 1 thread over the time with 2 (at most 2x on a 2-core machine). Unlike
bench/run.py this measures wall time, so other work on the machine shows in
the figures: run it on an otherwise idle machine.

Run with the project's virtualenv: .venv/bin/python bench/bench_threads.py
"""

import os
import pathlib
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

try:
    import pytomlpp
    import rtoml
except ImportError as error:
    sys.exit(f"{error.name} is not installed: scripts/setup --bench installs the peers that the "
             "benchmarks time quarn against")

import documents
from quarn import nixcodec, tomlcodec

FILE_COUNT = 32
FILE_SIZE = 100_000
THREAD_COUNTS = (1, 2)

# name -> (load function taking a path as str, format of the files it reads)
READERS = {
    "quarn.tomlcodec.load": (tomlcodec.load, "toml"),
    # rtoml.load takes a str for TOML text, so the path goes in as a Path.
    "rtoml.load": (lambda path: rtoml.load(pathlib.Path(path)), "toml"),
    "pytomlpp.load": (pytomlpp.load, "toml"),
    "quarn.nixcodec.load": (nixcodec.load, "nix"),
}


def write_files(folder, shapes, suffix):
    """FILE_COUNT different documents of about FILE_SIZE bytes each, of every
    shape in turn."""
    generators = list(shapes.values())
    paths = []
    for index in range(FILE_COUNT):
        generate = generators[index % len(generators)]
        path = pathlib.Path(folder) / f"doc{index}{suffix}"
        path.write_text(generate(FILE_SIZE, seed=index), encoding="utf-8")
        paths.append(str(path))
    return paths


def best_pool_time(pools, load, paths, budget):
    """The fastest time, per thread count, to read all `paths` through each of
    `pools`, with the runs of the thread counts interleaved so that a change
    in the machine's load affects both alike."""
    best = {count: float("inf") for count in pools}
    start = time.perf_counter()
    rounds = 0
    while rounds < 3 or time.perf_counter() - start < budget:
        for count, pool in pools.items():
            t0 = time.perf_counter()
            for _ in pool.map(load, paths):
                pass
            best[count] = min(best[count], time.perf_counter() - t0)
        rounds += 1
    return best


def main():
    print(f"Reading {FILE_COUNT} files of ~{FILE_SIZE // 1000} KB from a thread pool "
          f"({os.cpu_count()} cores)")
    print(f"  {'':<24} {'1 thread':>12} {'2 threads':>12} {'speedup':>9}")
    with tempfile.TemporaryDirectory() as folder:
        files = {
            "toml": write_files(folder, documents.TOML_SHAPES, ".toml"),
            "nix": write_files(folder, documents.NIX_SHAPES, ".nix"),
        }
        pools = {count: ThreadPoolExecutor(max_workers=count) for count in THREAD_COUNTS}
        try:
            for name, (load, file_format) in READERS.items():
                paths = files[file_format]
                # A first pass builds each pool thread's reader and warms the
                # page cache.
                for pool in pools.values():
                    list(pool.map(load, paths))
                best = best_pool_time(pools, load, paths, budget=3.0)
                one, two = best[1], best[2]
                print(f"  {name:<24} {one * 1000:9.1f} ms {two * 1000:9.1f} ms {one / two:8.2f}x")
        finally:
            for pool in pools.values():
                pool.shutdown()


if __name__ == "__main__":
    main()
