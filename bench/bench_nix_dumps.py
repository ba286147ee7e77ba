"""Times nixcodec.dumps against json.dumps(doc, indent=2) on generated documents.

json.dumps with indentation is the floor for producing indented text from the
same Python objects, so the ratio shows what the Nix layout costs in comparison.

Run with the project's virtualenv: .venv/bin/python bench/bench_nix_dumps.py
"""

import json

from common import SIZES, best_time, config_document, report
from quarn import nixcodec

PEERS = {
    "quarn.nixcodec.dumps": nixcodec.dumps,
    "json.dumps(indent=2)": lambda doc: json.dumps(doc, indent=2),
}


def main():
    rows = []
    for label, size in SIZES:
        doc = config_document(size, nixcodec.dumps)
        actual = len(nixcodec.dumps(doc).encode())
        times = {name: best_time(dumps, doc) for name, dumps in PEERS.items()}
        rows.append((f"{label} ({actual:,} bytes of Nix)", times))
    report("Nix writing: dumps", "quarn.nixcodec.dumps", rows)


if __name__ == "__main__":
    main()
