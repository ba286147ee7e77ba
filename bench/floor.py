"""The parse-only floor of a read: bench/parse_floor.cpp, timed in-process.

The helper is a shared library built on first use in build/bench by the
project's own CMake build with its default flags, which are the modules':
link-time optimisation and the trained profile (so the first build trains the
profile, which takes a minute or two). It is loaded with ctypes and called
like a reader, so the floor runs in the same rounds as the readers.
"""

import ctypes
import functools
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = ROOT / "build" / "bench"
LIBRARY = BUILD / "libparse_floor.so"


@functools.cache
def _library():
    python = pathlib.Path(sys.executable)
    pybind11_dir = subprocess.run(
        [python, "-m", "pybind11", "--cmakedir"], capture_output=True, text=True, check=True
    ).stdout.strip()
    if not LIBRARY.exists():
        print("building bench/parse_floor.cpp (first run only)...", file=sys.stderr, flush=True)
    for command in (
        ["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DQUARN_BUILD_MODULES=OFF",
         "-DQUARN_BUILD_BENCH=ON", f"-DPython_EXECUTABLE={python}",
         f"-Dpybind11_DIR={pybind11_dir}"],
        ["cmake", "--build", BUILD, "--target", "parse_floor"],
    ):
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"building the parse floor failed:\n{done.stdout}{done.stderr}")
    library = ctypes.CDLL(str(LIBRARY))
    library.quarn_parse_floor.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
    library.quarn_parse_floor.restype = ctypes.c_int
    return library


def parser(grammar):
    """A function that parses a text (bytes) with our `grammar` ("toml" or
    "nix") and frees the tree, doing nothing else."""
    parse = _library().quarn_parse_floor
    name = grammar.encode()

    def parse_only(data):
        if parse(name, data, len(data)) != 0:
            raise ValueError(f"unknown grammar {grammar!r}")

    return parse_only
