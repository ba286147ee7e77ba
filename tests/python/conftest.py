"""Shared test helpers: the read-write-read round trip of the readers' value
tests, a path-like object, and the real Nix evaluator as an oracle.

Nix 2.8 prints floats in JSON with six significant digits and 1.0 as 1, so a
comparison happens inside Nix instead: the evaluated text is compared with
`==` against the expected document, which Nix reads from JSON on its own, and
a tree of `builtins.typeOf` results tells integers from floats (Nix's `==`
equates 1 and 1.0).
"""

import json
import math
import os
import shutil
import subprocess
import tempfile

import pytest


class TextPath:
    """An os.PathLike that is neither str nor a pathlib path."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


def canonical(value):
    """`value` in a form whose == tells the same value of the same types all
    through, whatever the order of keys: 1, 1.0 and True differ, NaN equals
    NaN, and -0.0 differs from 0.0."""
    if isinstance(value, dict):
        return ("dict", sorted((key, canonical(item)) for key, item in value.items()))
    if isinstance(value, list):
        return ("list", [canonical(item) for item in value])
    if isinstance(value, float):
        return ("float", "nan" if math.isnan(value) else value.hex())
    return (type(value).__name__, value)


def read_write_read(module, text, expected, *, strict=False):
    """Reads `text` (str or bytes) with `module` (tomlcodec or nixcodec)
    through loads, through load of a file that holds it, by its path, and
    through load of that file opened in binary mode; asserts that each gives
    `expected` (canonical(): the same types, NaN matching NaN), then writes
    the value with the module's dumps and asserts that a strict read of what
    it wrote gives the same value again; TOML is written as TOML 1.0, so that
    read holds it to 1.0. Returns the value read first.

    The value must be one the writer can write: for TOML a table (dict) at the
    top, and no None anywhere."""
    value = module.loads(text, strict=strict)
    assert canonical(value) == canonical(expected), (text, value)
    data = text.encode() if isinstance(text, str) else text
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "document")
        with open(path, "wb") as file:
            file.write(data)
        assert canonical(module.load(path, strict=strict)) == canonical(expected), (text, "path")
        with open(path, "rb") as file:
            from_file = module.load(file, strict=strict)
        assert canonical(from_file) == canonical(expected), (text, "binary file")
    written = module.dumps(value)
    as_written = {"toml_version": "1.0"} if module.__name__.endswith("tomlcodec") else {}
    assert canonical(module.loads(written, strict=True, **as_written)) == canonical(value), (
        text, written)
    return value


NIX_INSTANTIATE = shutil.which("nix-instantiate")

needs_nix = pytest.mark.skipif(
    NIX_INSTANTIATE is None, reason="nix-instantiate not found (scripts/setup installs nix-bin)"
)

CHECK = """
let
  value = (
{text}
);
  expected = builtins.fromJSON (builtins.getEnv "QUARN_EXPECTED");
  types = v:
    let t = builtins.typeOf v; in
    if t == "set" then builtins.mapAttrs (_: types) v
    else if t == "list" then map types v
    else t;
in {{ same = value == expected; types = types value; }}
"""


def nix_types(obj):
    if isinstance(obj, dict):
        return {key: nix_types(value) for key, value in obj.items()}
    if isinstance(obj, list):
        return [nix_types(item) for item in obj]
    names = {type(None): "null", bool: "bool", int: "int", float: "float", str: "string"}
    return names[type(obj)]


@pytest.fixture(scope="session")
def nix_instantiate(tmp_path_factory):
    """Evaluates Nix text offline, with no store, daemon or user configuration,
    and returns the finished process."""
    home = tmp_path_factory.mktemp("nix-home")
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": str(home),
        "NIX_CONF_DIR": str(home),
        "NIX_STATE_DIR": str(home),
    }

    def run(text, extra_env=None):
        return subprocess.run(
            [NIX_INSTANTIATE, "--store", "dummy://", "--readonly-mode"]
            + ["--eval", "--strict", "--json", "-"],
            input=text.encode(),
            env=env | (extra_env or {}),
            capture_output=True,
            check=False,
        )

    return run


@pytest.fixture(scope="session")
def nix_eval(nix_instantiate):
    """Returns what Nix prints as JSON for `text`, which it must accept."""

    def run(text, extra_env=None):
        result = nix_instantiate(text, extra_env)
        assert result.returncode == 0, f"Nix refused:\n{text}\n{result.stderr.decode()}"
        return json.loads(result.stdout)

    return run


@pytest.fixture(scope="session")
def nix_refuses(nix_instantiate):
    """Asserts that real Nix refuses to evaluate `text`."""

    def check(text):
        result = nix_instantiate(text)
        assert result.returncode != 0, f"Nix accepted:\n{text}\n{result.stdout.decode()}"
        assert b"error:" in result.stderr, text

    return check


@pytest.fixture(scope="session")
def nix_agrees(nix_eval):
    """Asserts that real Nix evaluates `text` to `expected`, kinds of numbers
    included."""

    def check(text, expected):
        result = nix_eval(CHECK.format(text=text), {"QUARN_EXPECTED": json.dumps(expected)})
        assert result == {"same": True, "types": nix_types(expected)}, text

    return check


# The tests that read the toml-test data. In CI (CI set, as .ci/run's runners
# set it) none of them may skip, not even for an empty list of cases, which
# pytest skips on its own: a skip there fails instead, so that data gone
# missing never passes as a green run.
SUITE_MODULES = {"test_toml_conformance", "test_toml_dates"}


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if (
        os.environ.get("CI")
        and report.skipped
        and not hasattr(report, "wasxfail")
        and item.module.__name__ in SUITE_MODULES
    ):
        report.outcome = "failed"
        report.longrepr = f"a toml-test case skipped in CI: {report.longrepr}"
