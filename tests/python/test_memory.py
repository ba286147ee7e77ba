"""Memory that reads keep once they return.

Each case runs in a fresh interpreter, so that what it measures is its own.
"""

import subprocess
import sys

import pytest

from quarn import nixcodec, tomlcodec

# Prints how much the resident memory grew across one read of a 4.7 MB list of
# integers, whose syntax tree alone takes some hundreds of MB, once its result
# is gone.
CHILD = r"""
import gc, sys
from quarn import nixcodec, tomlcodec

def resident():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024

numbers = range(600_000)
module, text, small = {
    "tomlcodec": (tomlcodec, "a = [" + ", ".join(map(str, numbers)) + "]\n", "a = 1"),
    "nixcodec": (nixcodec, "{ a = [ " + " ".join(map(str, numbers)) + " ]; }\n", "{ a = 1; }"),
}[sys.argv[1]]
module.loads(small)
before = resident()
module.loads(text)
gc.collect()
print(resident() - before)
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc/self/status")
@pytest.mark.parametrize("module", [tomlcodec, nixcodec], ids=lambda module: module.__name__)
def test_a_large_read_gives_its_memory_back(module):
    name = module.__name__.rpartition(".")[2]
    out = subprocess.run([sys.executable, "-c", CHILD, name], check=True, capture_output=True,
                         text=True).stdout
    assert int(out) < 48 * 2**20
