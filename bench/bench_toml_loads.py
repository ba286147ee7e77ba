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

from common import READ_SIZES, best_time, config_document, report, report_floor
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

def main():
    rows = []
    for label, size in READ_SIZES:
        doc = config_document(size, tomlcodec.dumps)
        text = tomlcodec.dumps(doc)
        assert tomllib.loads(text) == doc
        times = {name: best_time(loads, text) for name, loads in READERS.items()}
        times["json.loads (same data)"] = best_time(json.loads, json.dumps(doc))
        times["bare parse (floor)"] = parse_seconds("toml", text)
        rows.append((f"{label} ({len(text.encode()):,} bytes)", times))
    report("TOML reading: loads", "quarn.tomlcodec.loads", rows)
    report_floor("quarn.tomlcodec.loads", rows)


if __name__ == "__main__":
    main()
