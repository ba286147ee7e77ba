"""quarn against the TOML libraries that bench/run.py times it against, on the
benchmark's own documents: each peer reads them to the values quarn reads
(with datetimes=True, as the peers read dates), reads what quarn writes back
to them, and writes what quarn reads back to them, so that the benchmarks
time the same work on every side.

The peers are installed for the benchmarks only (scripts/setup --bench); a
test whose peer is missing skips, saying so, unless QUARN_REQUIRE_PEERS is
set, as CI sets it.
"""

import importlib
import os
import pathlib
import sys

import pytest

from quarn import tomlcodec

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "bench"))
import documents  # noqa: E402  (bench/documents.py, the benchmark's generator)

PEERS = ["rtoml", "pytomlpp", "toml_rs"]
SIZES = [4_000, 100_000]


def peer(name):
    try:
        return importlib.import_module(name)
    except ImportError:
        if os.environ.get("QUARN_REQUIRE_PEERS"):
            raise
        pytest.skip(f"{name} is not installed; scripts/setup --bench installs the benchmarks' "
                    "peers")


@pytest.mark.parametrize("size", SIZES)
@pytest.mark.parametrize("shape", documents.TOML_SHAPES)
@pytest.mark.parametrize("name", PEERS)
def test_peers_read_and_write_the_benchmark_documents_as_quarn_does(name, shape, size):
    library = peer(name)
    text = documents.TOML_SHAPES[shape](size)
    ours = tomlcodec.loads(text, datetimes=True)
    assert library.loads(text) == ours
    assert library.loads(tomlcodec.dumps(ours)) == ours
    assert tomlcodec.loads(library.dumps(ours), strict=True, datetimes=True) == ours
