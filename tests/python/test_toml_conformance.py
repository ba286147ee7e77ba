"""The toml-test suite: every valid TOML 1.0.0 case reads to its expected
value, and no case at all, valid or invalid, crashes the interpreter."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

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
    assert mismatch(tomlcodec.loads((SUITE / case).read_bytes()), expected) is None
    assert mismatch(tomlcodec.load(str(SUITE / case)), expected) is None


# Runs in a child interpreter so that a crash fails this test instead of
# taking pytest down; the child reports each outcome as one JSON line.
PROBE = textwrap.dedent(
    """
    import json, sys
    from quarn import tomlcodec
    suite, cases = sys.argv[1], sys.argv[2:]
    for case in cases:
        path = suite + "/" + case
        outcomes = []
        for read in (lambda: tomlcodec.loads(open(path, "rb").read()),
                     lambda: tomlcodec.load(path)):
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
        or (kind == "RuntimeError" and "wrong index for variant" in message)
        or (kind == "IndexError" and message == "stod")
        or (kind == "ValueError" and "nesting deeper than" in message)
    )


@pytest.mark.parametrize("prefix", ["invalid/", "valid/"])
def test_no_case_crashes_or_raises_an_undocumented_error(prefix):
    cases = listed(prefix)
    if prefix == "invalid/":
        cases = sorted(set(cases) | set(listed(prefix, "1.1.0")))
    run = subprocess.run(
        [sys.executable, "-c", PROBE, str(SUITE), *cases],
        capture_output=True, text=True, timeout=600,
    )
    reports = [json.loads(line) for line in run.stdout.splitlines()]
    done = [case for case, _ in reports]
    assert run.returncode == 0, f"crashed after {done[-1:]}: {run.stderr[-2000:]}"
    assert done == cases
    bad = [(case, e) for case, outcomes in reports for e in outcomes if e and not allowed(e)]
    assert bad == []

