"""How long Ctrl-C takes to stop a long read: SIGINT is sent at points through
a read of a 45 MB document, and the time from the signal to the moment the
caller has the KeyboardInterrupt is printed, split into the wait for the
signal check (the parse consults Python's signal handlers every 50 ms) and
what the read then takes to give up (freeing what it built so far).

    .venv/bin/python bench/interrupt_latency.py [--megabytes N]
"""

import argparse
import os
import pathlib
import signal
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import documents  # noqa: E402
from quarn import nixcodec, tomlcodec  # noqa: E402

POINTS = (0.1, 0.3, 0.5, 0.7, 0.85, 0.95)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=int, default=45)
    size = parser.parse_args().megabytes * 1_000_000
    handled = []

    def handler(*_):
        handled.append(time.perf_counter())
        raise KeyboardInterrupt

    signal.signal(signal.SIGINT, handler)
    cases = [
        ("TOML lock file", tomlcodec, documents.toml_lock_file(size)),
        ("Nix package set", nixcodec, documents.nix_package_set(size)),
    ]
    print("| document | signal at | to the check, ms | check to caller, ms | total, ms |")
    print("|---|---:|---:|---:|---:|")
    for name, codec, text in cases:
        data = text.encode()
        started = time.perf_counter()
        codec.loads(data)
        whole = time.perf_counter() - started
        for point in POINTS:
            sent = []

            def interrupt():
                sent.append(time.perf_counter())
                os.kill(os.getpid(), signal.SIGINT)

            timer = threading.Timer(whole * point, interrupt)
            timer.start()
            try:
                codec.loads(data)
            except KeyboardInterrupt:
                stopped = time.perf_counter()
            else:
                # The signal still comes, after the read.
                try:
                    timer.join()
                    time.sleep(0.1)
                except KeyboardInterrupt:
                    pass
                print(f"| {name} | {point:.0%} | read ended first | | |")
                continue
            check, give_up = handled[-1] - sent[0], stopped - handled[-1]
            print(
                f"| {name} | {point:.0%} | {check * 1000:.0f} | {give_up * 1000:.0f} "
                f"| {(check + give_up) * 1000:.0f} |"
            )


if __name__ == "__main__":
    main()
