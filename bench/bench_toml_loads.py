"""Times tomlcodec.loads against other TOML readers, against json.loads of the
same data (the cost of building the Python objects), and against a bare parse
with our grammar (the floor of this design: no walk, no values).

Run with the project's virtualenv: .venv/bin/python bench/bench_toml_loads.py
"""

import json
import tomllib

import pytomlpp
import rtoml
import toml_rs
import tomli

from common import best_time, config_document, report
from floor import parse_seconds
from quarn import tomlcodec

READERS = {
    "quarn.tomlcodec.loads": tomlcodec.loads,
    "tomllib.loads": tomllib.loads,
    "tomli.loads": tomli.loads,
    "rtoml.loads": rtoml.loads,
    "pytomlpp.loads": pytomlpp.loads,
    "toml_rs.loads": toml_rs.loads,
}

SIZES = [("~4 KB", 4_000), ("~100 KB", 100_000), ("~5 MB", 5_000_000)]


def main():
    rows = []
    for label, size in SIZES:
        doc = config_document(size, tomlcodec.dumps)
        text = tomlcodec.dumps(doc)
        assert tomllib.loads(text) == doc
        times = {name: best_time(loads, text) for name, loads in READERS.items()}
        times["json.loads (same data)"] = best_time(json.loads, json.dumps(doc))
        times["bare parse (floor)"] = parse_seconds("toml", text)
        rows.append((f"{label} ({len(text.encode()):,} bytes)", times))
    report("TOML reading: loads", "quarn.tomlcodec.loads", rows)
    print("\n  loads over the bare parse:")
    for label, times in rows:
        ratio = times["quarn.tomlcodec.loads"] / times["bare parse (floor)"]
        print(f"    {label:<28} {ratio:5.2f}x")


if __name__ == "__main__":
    main()
