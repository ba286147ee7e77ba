"""Times tomlcodec.dumps against tomli-w and rtoml on generated documents.

Run with the project's virtualenv: .venv/bin/python bench/bench_toml_dumps.py
"""

import rtoml
import tomli_w

from common import SIZES, best_time, config_document, report
from quarn import tomlcodec

PEERS = {
    "quarn.tomlcodec.dumps": tomlcodec.dumps,
    "tomli_w.dumps": tomli_w.dumps,
    "rtoml.dumps": rtoml.dumps,
}


def main():
    rows = []
    for label, size in SIZES:
        doc = config_document(size, tomlcodec.dumps)
        actual = len(tomlcodec.dumps(doc).encode())
        times = {name: best_time(dumps, doc) for name, dumps in PEERS.items()}
        rows.append((f"{label} ({actual:,} bytes of TOML)", times))
    report("TOML writing: dumps", "quarn.tomlcodec.dumps", rows)


if __name__ == "__main__":
    main()
