"""Memory that reads take and keep, and reads that run out of it.

Each case runs in a fresh interpreter, so that what it measures is its own.
"""

import subprocess
import sys

import pytest

from quarn import nixcodec, tomlcodec

# The children's reading of their own memory: a field of /proc/self/status
# ("VmRSS"), in bytes.
STATUS = r"""
def status(field):
    with open("/proc/self/status") as lines:
        for line in lines:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
"""

# Prints how much the resident memory grew across one read of a 4.7 MB list of
# integers, whose syntax tree alone takes some hundreds of MB, once its result
# is gone.
CHILD = STATUS + r"""
import gc, sys
from quarn import nixcodec, tomlcodec

numbers = range(600_000)
module, text, small = {
    "tomlcodec": (tomlcodec, "a = [" + ", ".join(map(str, numbers)) + "]\n", "a = 1"),
    "nixcodec": (nixcodec, "{ a = [ " + " ".join(map(str, numbers)) + " ]; }\n", "{ a = 1; }"),
}[sys.argv[1]]
module.loads(small)
before = status("VmRSS")
module.loads(text)
gc.collect()
print(status("VmRSS") - before)
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc/self/status")
@pytest.mark.parametrize("module", [tomlcodec, nixcodec], ids=lambda module: module.__name__)
def test_a_large_read_gives_its_memory_back(module):
    name = module.__name__.rpartition(".")[2]
    out = subprocess.run([sys.executable, "-c", CHILD, name], check=True, capture_output=True,
                         text=True).stdout
    assert int(out) < 48 * 2**20


# Reads a text of the given case in a forked child for each limit of the
# address space, what the process holds plus 0, 2, 4, ... 46 MiB: each read
# must either give the document or raise MemoryError, and a read without the
# limit after it must give the document again. A read that cannot cope ends
# its child with a signal (the runtime aborts). Each read runs in a child of
# its own so that none finds the memory of an earlier read free in the heap,
# where the limit does not bite.
LOW_MEMORY_CHILD = STATUS + r"""
import os, resource, sys
from quarn import nixcodec, tomlcodec

toml = "".join(f"[t{i}]\nk = {{a = [1, 2, 'x'], b = 1.5}}\n" for i in range(12_000))
nix = "{ " + " ".join(f"k{i} = {{ a = [ 1 2 \"x\" ]; b = 1.5; }};" for i in range(12_000)) + " }"
module, text, strict = {
    "toml": (tomlcodec, toml, False),
    "toml-strict": (tomlcodec, toml, True),
    "toml-broken": (tomlcodec, toml.replace("[t11000]", "[t11000"), False),
    "toml-broken-strict": (tomlcodec, toml.replace("[t11000]", "[t11000"), True),
    "nix": (nixcodec, nix, False),
    "nix-broken": (nixcodec, nix.replace("k11000 =", "k11000"), False),
}[sys.argv[1]]

def read():
    try:
        return repr(module.loads(text, strict=strict))
    except MemoryError:
        raise
    except Exception as error:
        return repr(error)

outcomes = set()
refused = 0
limits = range(0, 48 * 2**20, 2 * 2**20)
for extra in limits:
    reading, writing = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(reading)
        resource.setrlimit(resource.RLIMIT_AS, (status("VmSize") + extra, resource.RLIM_INFINITY))
        try:
            read()
            limited = b"read"
        except MemoryError:
            limited = b"refused"
        resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        with os.fdopen(writing, "wb") as pipe:
            pipe.write(limited + b"\n" + read().encode())
        os._exit(0)
    os.close(writing)
    with os.fdopen(reading, "rb") as pipe:
        limited, _, after = pipe.read().partition(b"\n")
    _, ended = os.waitpid(child, 0)
    assert os.WIFEXITED(ended) and os.WEXITSTATUS(ended) == 0, (extra, ended)
    refused += limited == b"refused"
    outcomes.add(after)
assert len(outcomes) == 1, outcomes
print(refused, len(limits))
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc/self/status")
@pytest.mark.parametrize(
    "case", ["toml", "toml-strict", "toml-broken", "toml-broken-strict", "nix", "nix-broken"])
def test_a_read_that_runs_out_of_memory_raises_memory_error(case):
    child = subprocess.run([sys.executable, "-c", LOW_MEMORY_CHILD, case], capture_output=True,
                           text=True)
    assert child.returncode == 0, child.stderr[-2000:]
    # The smallest limits leave no room for the read, the largest enough.
    refused, limits = map(int, child.stdout.split())
    assert 0 < refused < limits


# Prints how much the peak resident memory grew across one read of 8 MB of
# pairs alone, whose syntax tree would take about 21 bytes per byte of text.
PEAK_CHILD = STATUS + r"""
from quarn import tomlcodec

text = "".join(f"k{i} = {i}\n" for i in range(500_000))
tomlcodec.loads("a = 1")
before = status("VmHWM")
tomlcodec.loads(text)
print(len(text), status("VmHWM") - before)
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc/self/status")
def test_a_long_text_of_pairs_alone_is_read_without_its_whole_syntax_tree():
    out = subprocess.run([sys.executable, "-c", PEAK_CHILD], check=True, capture_output=True,
                         text=True).stdout
    size, growth = map(int, out.split())
    # The document and its Python objects take about 12 bytes per byte.
    assert growth < 16 * size
