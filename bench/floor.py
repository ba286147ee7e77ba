"""The parse-only floor of a read, timed by bench/parse_floor.cpp, which this
module builds on first use."""

import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = ROOT / "build" / "bench"
BINARY = BUILD / "parse_floor"


def _build():
    python = pathlib.Path(sys.executable)
    pybind11_dir = subprocess.run(
        [python, "-m", "pybind11", "--cmakedir"], capture_output=True, text=True, check=True
    ).stdout.strip()
    subprocess.run(
        ["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DQUARN_BUILD_MODULES=OFF",
         "-DQUARN_BUILD_BENCH=ON", f"-DPython_EXECUTABLE={python}",
         f"-Dpybind11_DIR={pybind11_dir}"],
        check=True, capture_output=True,
    )
    subprocess.run(["cmake", "--build", BUILD, "--target", "parse_floor"], check=True,
                   capture_output=True)


def parse_seconds(grammar, text, runs=20):
    """Fastest bare parse of `text` with our `grammar` (toml or nix), in seconds."""
    _build()
    with tempfile.NamedTemporaryFile("w", suffix="." + grammar, encoding="utf-8") as file:
        file.write(text)
        file.flush()
        out = subprocess.run([BINARY, grammar, file.name, str(runs)], capture_output=True,
                             text=True, check=True)
    return float(out.stdout)
