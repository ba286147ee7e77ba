"""Access to the toml-test conformance data, which scripts/fetch-toml-test
(run by scripts/setup) fetches outside the checkout and whose folder it writes
to build/toml-test-dir."""

import json
import math
import pathlib
import re
from datetime import datetime, time

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
RECORD = ROOT / "build" / "toml-test-dir"


def _located():
    """The suite's folder as scripts/fetch-toml-test recorded it, and None
    when it has not run or its copy is gone."""
    try:
        path = pathlib.Path(RECORD.read_text(encoding="utf-8").strip())
    except OSError:
        return None
    return path if (path / "files-toml-1.1.0").is_file() else None


SUITE = _located()
MISSING = (
    f"the toml-test data is not there ({RECORD} names no copy of it); "
    "run scripts/setup, or scripts/fetch-toml-test alone, to fetch it"
)


def require_suite():
    """Fails the calling test, saying how to get the data, when it is missing."""
    if SUITE is None:
        pytest.fail(MISSING, pytrace=False)
    return SUITE


def listed(prefix, version="1.0.0"):
    """The .toml cases of a version's list under `prefix` (valid/ or invalid/);
    none when the data is missing (require_suite then says so). Each list names
    the generated .toml and .json files only, never the .multi files those were
    made from, one case a line."""
    if SUITE is None:
        return []
    path = SUITE / f"files-toml-{version}"
    names = path.read_text().split()
    return sorted(name for name in names if name.startswith(prefix) and name.endswith(".toml"))


def expected_of(case):
    return json.loads((SUITE / case).with_suffix(".json").read_text(encoding="utf-8"))


DATETIME_TAGS = {"datetime", "datetime-local", "date-local", "time-local"}
_FRACTION = re.compile(r"\.(\d+)")


def _instant(text):
    """A date-time text as something comparable: separators normalised and the
    fraction truncated to milliseconds, then parsed where Python can, so that
    a time without seconds equals the one with ":00"."""
    text = text.replace(" ", "T").replace("t", "T").replace("z", "Z")
    # Python 3.10's fromisoformat does not read "Z".
    text = re.sub(r"Z$", "+00:00", text)
    text = _FRACTION.sub(lambda m: "." + (m.group(1) + "000")[:3], text, count=1)
    try:
        if "T" in text:
            return datetime.fromisoformat(text)
        if ":" in text:
            return time.fromisoformat(text)
        return text
    except ValueError:
        return text


def mismatch(actual, expected, where="root"):
    """None when `actual` (our loads result) matches the tagged JSON
    `expected`, else a description of the first difference."""
    if isinstance(expected, dict) and set(expected) == {"type", "value"}:
        tag, text = expected["type"], expected["value"]
        if tag == "string":
            ok = isinstance(actual, str) and actual == text
        elif tag == "integer":
            ok = type(actual) is int and actual == int(text)
        elif tag == "float":
            want = float(text)
            ok = type(actual) is float and (
                (math.isnan(want) and math.isnan(actual)) or actual == want
            )
        elif tag == "bool":
            ok = type(actual) is bool and actual == (text == "true")
        elif tag in DATETIME_TAGS:
            ok = isinstance(actual, str) and _instant(actual) == _instant(text)
        else:
            return f"{where}: unknown tag {tag}"
        return None if ok else f"{where}: {actual!r} != {tag} {text!r}"
    if isinstance(expected, dict):
        if not isinstance(actual, dict):
            return f"{where}: {actual!r} is not a table"
        if list(actual) != list(expected) and set(actual) != set(expected):
            return f"{where}: keys {sorted(actual)} != {sorted(expected)}"
        for key in expected:
            found = mismatch(actual[key], expected[key], f"{where}.{key}")
            if found:
                return found
        return None
    if isinstance(expected, list):
        if not isinstance(actual, list) or len(actual) != len(expected):
            return f"{where}: {actual!r} is not an array of {len(expected)}"
        for index, (a, e) in enumerate(zip(actual, expected)):
            found = mismatch(a, e, f"{where}[{index}]")
            if found:
                return found
        return None
    return f"{where}: unexpected expected value {expected!r}"
