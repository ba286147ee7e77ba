"""Dates and times: read as text by default and as datetime objects with
datetimes=True, exactly as tomllib reads them; written from datetime objects
as TOML dates and times; refused by the Nix writer."""

import datetime as dt
import zoneinfo

import pytest
from hypothesis import given, settings, strategies as st

from compat import tomllib
from quarn import nixcodec, tomlcodec
from toml_suite import SUITE, listed, require_suite

UTC = dt.timezone.utc


def zone(hours, minutes=0):
    return dt.timezone(dt.timedelta(hours=hours, minutes=minutes))


@pytest.mark.parametrize(
    "literal, expected",
    [
        ("1979-05-27T07:32:00Z", dt.datetime(1979, 5, 27, 7, 32, tzinfo=UTC)),
        ("1979-05-27t07:32:00z", dt.datetime(1979, 5, 27, 7, 32, tzinfo=UTC)),
        ("1979-05-27T07:32:00+00:00", dt.datetime(1979, 5, 27, 7, 32, tzinfo=UTC)),
        ("1979-05-27T07:32:00-00:00", dt.datetime(1979, 5, 27, 7, 32, tzinfo=UTC)),
        ("1979-05-27T00:32:00-07:00", dt.datetime(1979, 5, 27, 0, 32, tzinfo=zone(-7))),
        ("1979-05-27 00:32:00+05:30", dt.datetime(1979, 5, 27, 0, 32, tzinfo=zone(5, 30))),
        ("1979-05-27T00:32:00.999999999-07:00",
         dt.datetime(1979, 5, 27, 0, 32, 0, 999999, tzinfo=zone(-7))),
        ("1979-05-27T07:32:00", dt.datetime(1979, 5, 27, 7, 32)),
        ("1979-05-27T07:32:00.5", dt.datetime(1979, 5, 27, 7, 32, 0, 500000)),
        ("1979-05-27", dt.date(1979, 5, 27)),
        ("2024-02-29", dt.date(2024, 2, 29)),
        ("0001-01-01", dt.date(1, 1, 1)),
        ("07:32:00", dt.time(7, 32)),
        ("00:32:00.1234567", dt.time(0, 32, 0, 123456)),
    ],
)
@pytest.mark.parametrize("strict", [False, True])
def test_dates_read_as_the_objects_tomllib_makes(literal, expected, strict):
    text = f"a = {literal}\nb = [{literal}]\nc = {{ d = {literal} }}\n"
    value = tomlcodec.loads(text, strict=strict, datetimes=True)
    assert value == tomllib.loads(text) == {"a": expected, "b": [expected], "c": {"d": expected}}
    assert type(value["a"]) is type(expected)
    if isinstance(expected, dt.datetime):
        assert value["a"].tzinfo == expected.tzinfo
    # By default the same text reads as text.
    assert tomlcodec.loads(text, strict=strict)["a"] == literal


@pytest.mark.parametrize(
    "literal, expected",
    [
        ("07:32", dt.time(7, 32)),
        ("1979-05-27 07:32", dt.datetime(1979, 5, 27, 7, 32)),
        ("1979-05-27T07:32Z", dt.datetime(1979, 5, 27, 7, 32, tzinfo=UTC)),
        ("1979-05-27T07:32-07:00", dt.datetime(1979, 5, 27, 7, 32, tzinfo=zone(-7))),
    ],
)
@pytest.mark.parametrize("strict", [False, True])
def test_times_without_seconds_read_with_seconds_zero(literal, expected, strict):
    # TOML 1.1, which tomllib does not read.
    assert tomlcodec.loads(f"a = {literal}", strict=strict, datetimes=True) == {"a": expected}


def test_utc_is_the_timezone_utc_object():
    value = tomlcodec.loads("a = 1979-05-27T07:32:00Z\nb = 1979-05-27T07:32:00+00:00",
                            datetimes=True)
    assert value["a"].tzinfo is UTC and value["b"].tzinfo is UTC


def test_load_takes_datetimes(tmp_path):
    path = tmp_path / "day.toml"
    path.write_text("day = 1979-05-27\n")
    assert tomlcodec.load(path, datetimes=True) == {"day": dt.date(1979, 5, 27)}
    assert tomlcodec.load(path) == {"day": "1979-05-27"}


@pytest.mark.parametrize(
    "text, message, line, column",
    [
        ("a = 1979-05-27T07:32:60Z",
         "cannot read 1979-05-27T07:32:60Z as a datetime.datetime: the second must be 0 to 59 "
         "(Python has no leap seconds)", 1, 5),
        ("a = 1\nb = [07:32:60]",
         "cannot read 07:32:60 as a datetime.time: the second must be 0 to 59 "
         "(Python has no leap seconds)", 2, 6),
        ("x = 1\n[t]\nday = 0000-01-01",
         "cannot read 0000-01-01 as a datetime.date: the year must be 1 to 9999", 3, 7),
        ("a = { b = 0000-12-31T23:59:59 }",
         "cannot read 0000-12-31T23:59:59 as a datetime.datetime: the year must be 1 to 9999",
         1, 11),
    ],
)
@pytest.mark.parametrize("strict", [False, True])
def test_a_date_that_datetime_cannot_hold_is_a_decode_error(text, message, line, column, strict):
    with pytest.raises(tomlcodec.TOMLDecodeError) as caught:
        tomlcodec.loads(text, strict=strict, datetimes=True)
    error = caught.value
    assert (error.msg, error.lineno, error.colno) == (message, line, column)
    assert str(error) == f"{message} (at line {line}, column {column})"
    # Read as text, it is valid TOML.
    assert tomlcodec.loads(text, strict=strict)


@pytest.mark.parametrize(
    "literal, message",
    [
        ("2023-02-29", "cannot read 2023-02-29 as a datetime.date: there is no such day"),
        ("12345-01-01", "cannot read 12345-01-01 as a datetime.date: the year must be 1 to 9999"),
    ],
)
def test_a_tolerant_read_refuses_the_dates_only_it_takes(literal, message):
    # A strict read refuses these as TOML; a tolerant read reads them as text.
    assert tomlcodec.loads(f"a = {literal}") == {"a": literal}
    with pytest.raises(tomlcodec.TOMLDecodeError) as caught:
        tomlcodec.loads(f"a = {literal}", datetimes=True)
    assert caught.value.msg == message


class DateSubclass(dt.date):
    pass


class DateTimeSubclass(dt.datetime):
    pass


class ListSubclass(list):
    """Sends dumps through the value tree instead of the direct path."""


@pytest.mark.parametrize(
    "obj, text",
    [
        (dt.date(2026, 1, 2), "2026-01-02"),
        (dt.date(1, 1, 1), "0001-01-01"),
        (DateSubclass(2026, 1, 2), "2026-01-02"),
        (dt.datetime(1979, 5, 27, 7, 32), "1979-05-27T07:32:00"),
        (DateTimeSubclass(1979, 5, 27, 7, 32, 5, 120), "1979-05-27T07:32:05.000120"),
        (dt.datetime(1979, 5, 27, 7, 32, tzinfo=UTC), "1979-05-27T07:32:00Z"),
        (dt.datetime(1979, 5, 27, 7, 32, tzinfo=zone(0)), "1979-05-27T07:32:00Z"),
        (dt.datetime(1979, 5, 27, 7, 32, tzinfo=zone(-7)), "1979-05-27T07:32:00-07:00"),
        (dt.datetime(1979, 5, 27, 7, 32, tzinfo=zone(5, 45)), "1979-05-27T07:32:00+05:45"),
        (dt.datetime(2026, 7, 1, 12, tzinfo=zoneinfo.ZoneInfo("Europe/Berlin")),
         "2026-07-01T12:00:00+02:00"),
        (dt.time(7, 32), "07:32:00"),
        (dt.time(23, 59, 59, 999999), "23:59:59.999999"),
    ],
)
def test_datetime_objects_write_as_toml_dates(obj, text):
    assert tomlcodec.dumps({"when": obj}) == f"when = {text}\n"
    # The value-tree path writes the same.
    assert tomlcodec.dumps({"when": ListSubclass([obj])}) == f"when = [{text}]\n"
    assert tomllib.loads(f"when = {text}")["when"] == obj


@pytest.mark.parametrize(
    "obj, message",
    [
        (dt.time(7, 32, tzinfo=UTC),
         "TOML times have no UTC offset, found a time with a tzinfo at document['when']"),
        (dt.datetime(2026, 1, 2, tzinfo=dt.timezone(dt.timedelta(seconds=30))),
         "TOML offsets are whole minutes, found the UTC offset 0:00:30 at document['when']"),
    ],
)
def test_dates_toml_cannot_hold_are_refused(obj, message):
    with pytest.raises(ValueError) as caught:
        tomlcodec.dumps({"when": obj})
    assert str(caught.value) == message


class NoOffset(dt.tzinfo):
    def utcoffset(self, when):
        return None


def test_a_datetime_whose_tzinfo_gives_no_offset_writes_as_local():
    assert tomlcodec.dumps({"a": dt.datetime(2026, 1, 2, tzinfo=NoOffset())}) == (
        "a = 2026-01-02T00:00:00\n")


@pytest.mark.parametrize("obj", [dt.date(2026, 1, 2), dt.time(1, 2), dt.datetime(2026, 1, 2)])
def test_nix_has_no_dates(obj):
    for doc in ({"when": obj}, {"when": ListSubclass([obj])}):
        with pytest.raises(TypeError) as caught:
            nixcodec.dumps(doc)
        assert str(caught.value) == (
            f"Unsupported type: {type(obj)} (Nix has no date type)")


# The rows of the drop-in table about dates.
@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: tomlcodec.dumps(tomlcodec.loads("day = 1979-05-27")), 'day = "1979-05-27"\n'),
        (lambda: tomlcodec.dumps(tomlcodec.loads("day = 1979-05-27", datetimes=True)),
         "day = 1979-05-27\n"),
        (lambda: tomlcodec.dumps({"when": dt.date(2026, 1, 2)}), "when = 2026-01-02\n"),
    ],
)
def test_dates_round_trip_with_datetimes(call, expected):
    assert call() == expected


def date_cases():
    for case in listed("valid/"):
        text = (SUITE / case).read_text(encoding="utf-8")
        if any(tag in (SUITE / case).with_suffix(".json").read_text()
               for tag in ('"datetime', '"date-local"', '"time-local"')):
            yield pytest.param(case, text, id=case.removeprefix("valid/"))


@pytest.mark.parametrize("case, text", list(date_cases()))
@pytest.mark.parametrize("strict", [False, True])
def test_toml_test_dates_equal_tomllib_values(case, text, strict):
    assert tomlcodec.loads(text, strict=strict, datetimes=True) == tomllib.loads(text)


def test_the_suite_has_date_cases():
    require_suite()
    assert len(list(date_cases())) > 5


offsets = st.integers(-23 * 60 - 59, 23 * 60 + 59).map(
    lambda minutes: dt.timezone(dt.timedelta(minutes=minutes)))
date_values = st.one_of(
    st.dates(),
    st.times(),
    st.datetimes(),
    st.datetimes(timezones=offsets),
)
documents = st.dictionaries(
    st.text(max_size=5),
    st.one_of(date_values, st.lists(date_values, max_size=3),
              st.dictionaries(st.text(max_size=3), date_values, max_size=3)),
    max_size=5,
)


def shown(value):
    """`value` with each date as its type and isoformat, so that aware
    datetimes compare by their offsets too, not only as instants."""
    if isinstance(value, dict):
        return {key: shown(item) for key, item in value.items()}
    if isinstance(value, list):
        return [shown(item) for item in value]
    return (type(value).__name__, value.isoformat())


@settings(max_examples=300, deadline=None)
@given(documents)
def test_dates_round_trip_through_dumps_and_tomllib(doc):
    text = tomlcodec.dumps(doc)
    for read in (tomlcodec.loads(text, datetimes=True),
                 tomlcodec.loads(text, strict=True, datetimes=True), tomllib.loads(text)):
        assert shown(read) == shown(doc), text
