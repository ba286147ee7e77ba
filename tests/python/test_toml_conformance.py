"""The toml-test suite: every valid TOML 1.0.0 case reads to its expected
value, in tolerant and in strict reads alike; every invalid case makes a
strict read raise TOMLDecodeError; and no case at all, valid or invalid,
crashes the interpreter."""

import json
import os
import subprocess
import sys
import textwrap

import pytest
from conftest import read_write_read

from quarn import tomlcodec
from toml_suite import SUITE, expected_of, listed, mismatch

# Outside CI a checkout without the suite beside it skips these tests; in CI a
# missing suite must fail rather than pass unnoticed.
pytestmark = pytest.mark.skipif(
    not SUITE.exists() and not os.environ.get("CI"), reason=f"toml-test data not found at {SUITE}"
)

# Deliberate differences of this reader; each names its reason.
KNOWN_DIFFERENCES = {}


def test_suite_is_present():
    assert listed("valid/") and listed("invalid/"), f"no toml-test cases under {SUITE}"


def valid_params():
    for case in listed("valid/"):
        marks = []
        if case in KNOWN_DIFFERENCES:
            marks.append(pytest.mark.xfail(reason=KNOWN_DIFFERENCES[case], strict=True))
        yield pytest.param(case, marks=marks, id=case.removeprefix("valid/"))


@pytest.mark.parametrize("case", list(valid_params()))
def test_valid_case_reads_to_its_expected_value(case):
    expected = expected_of(case)
    tolerant = tomlcodec.loads((SUITE / case).read_bytes())
    assert mismatch(tolerant, expected) is None
    assert mismatch(tomlcodec.load(str(SUITE / case)), expected) is None
    # repr: the same values in the same order, NaN included.
    assert repr(tomlcodec.loads((SUITE / case).read_bytes(), strict=True)) == repr(tolerant)
    assert repr(tomlcodec.load(str(SUITE / case), strict=True)) == repr(tolerant)
    read_write_read(tomlcodec, (SUITE / case).read_bytes(), tolerant)


# Runs in a child interpreter so that a crash fails this test instead of
# taking pytest down; the child reports each outcome as one JSON line.
PROBE = textwrap.dedent(
    """
    import json, sys
    from quarn import tomlcodec
    suite, strict, cases = sys.argv[1], sys.argv[2] == "strict", sys.argv[3:]
    for case in cases:
        path = suite + "/" + case
        outcomes = []
        for read in (lambda: tomlcodec.loads(open(path, "rb").read(), strict=strict),
                     lambda: tomlcodec.load(path, strict=strict)):
            try:
                read()
                outcomes.append(None)
            except Exception as error:
                outcomes.append([type(error).__name__, str(error)])
        print(json.dumps([case, outcomes]), flush=True)
    """
)


def allowed(error):
    kind, message = error
    return (
        kind in ("OverflowError", "UnicodeDecodeError")
        or (kind == "RuntimeError" and message.startswith("key path "))
        or (kind == "IndexError" and message == "stod")
        or (kind == "ValueError" and "nesting deeper than" in message)
    )


def probe(cases, mode):
    """The outcomes of reading each case in `mode` ("tolerant" or "strict"),
    from a child interpreter."""
    run = subprocess.run(
        [sys.executable, "-c", PROBE, str(SUITE), mode, *cases],
        capture_output=True, text=True, timeout=600,
    )
    reports = [json.loads(line) for line in run.stdout.splitlines()]
    done = [case for case, _ in reports]
    assert run.returncode == 0, f"crashed after {done[-1:]}: {run.stderr[-2000:]}"
    assert done == cases
    return reports


def invalid_cases():
    return sorted(set(listed("invalid/")) | set(listed("invalid/", "1.1.0")))


@pytest.mark.parametrize("prefix", ["invalid/", "valid/"])
def test_no_case_crashes_or_raises_an_undocumented_error(prefix):
    cases = invalid_cases() if prefix == "invalid/" else listed(prefix)
    reports = probe(cases, "tolerant")
    bad = [(case, e) for case, outcomes in reports for e in outcomes if e and not allowed(e)]
    assert bad == []


# TOML 1.0 refuses every invalid case, and so does the strict reader, with its
# own error only; the cases invalid in TOML 1.1 are invalid in 1.0 as well.
def test_strict_reads_refuse_every_invalid_case_with_a_decode_error():
    reports = probe(invalid_cases(), "strict")
    bad = [(case, e) for case, outcomes in reports for e in outcomes
           if e is None or e[0] != "TOMLDecodeError"]
    assert bad == []

