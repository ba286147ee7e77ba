"""Times nixcodec.loads against json.loads of the same data (the cost of
building the Python objects) and against a bare parse with our grammar (the
floor of this design: no walk, no values).

Run with the project's virtualenv: .venv/bin/python bench/bench_nix_loads.py
"""

import json

from common import READ_SIZES, best_time, config_document, report, report_floor
from floor import parse_seconds
from quarn import nixcodec

def main():
    rows = []
    for label, size in READ_SIZES:
        doc = config_document(size, nixcodec.dumps)
        text = nixcodec.dumps(doc)
        times = {
            "quarn.nixcodec.loads": best_time(nixcodec.loads, text),
            "json.loads (same data)": best_time(json.loads, json.dumps(doc)),
            "bare parse (floor)": parse_seconds("nix", text),
        }
        rows.append((f"{label} ({len(text.encode()):,} bytes)", times))
    report("Nix reading: loads", "quarn.nixcodec.loads", rows)
    report_floor("quarn.nixcodec.loads", rows)


if __name__ == "__main__":
    main()
