"""Times nixcodec.loads against json.loads of the same data (the cost of
building the Python objects) and against a bare parse with our grammar (the
floor of this design: no walk, no values).

Run with the project's virtualenv: .venv/bin/python bench/bench_nix_loads.py
"""

import json

from common import best_time, config_document, report
from floor import parse_seconds
from quarn import nixcodec

SIZES = [("~4 KB", 4_000), ("~100 KB", 100_000), ("~5 MB", 5_000_000)]


def main():
    rows = []
    for label, size in SIZES:
        doc = config_document(size, nixcodec.dumps)
        text = nixcodec.dumps(doc)
        times = {
            "quarn.nixcodec.loads": best_time(nixcodec.loads, text),
            "json.loads (same data)": best_time(json.loads, json.dumps(doc)),
            "bare parse (floor)": parse_seconds("nix", text),
        }
        rows.append((f"{label} ({len(text.encode()):,} bytes)", times))
    report("Nix reading: loads", "quarn.nixcodec.loads", rows)
    print("\n  loads over the bare parse:")
    for label, times in rows:
        ratio = times["quarn.nixcodec.loads"] / times["bare parse (floor)"]
        print(f"    {label:<28} {ratio:5.2f}x")


if __name__ == "__main__":
    main()
