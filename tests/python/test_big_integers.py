"""Integers of any size in TOML, as tomllib reads them (with int()) and tomli-w
writes them (with str()); Nix's stay 64 bits, as Nix's own are.

Python's limit on the digits of an int made from decimal text, or written as
it (sys.set_int_max_str_digits), holds for reads and writes as it holds for
int() and str(): ValueError past it.
"""

import contextlib
import decimal
import enum
import sys
import threading

import pytest
from compat import tomllib
from conftest import canonical, read_write_read

from quarn import nixcodec, tomlcodec

# Each form of TOML integer beyond 64 bits, and the literals at the edges of
# the range; underscores and upper-case hex digits too.
LITERALS = [
    "9223372036854775807",
    "9223372036854775808",
    "+9223372036854775808",
    "-9223372036854775808",
    "-9223372036854775809",
    "+0",
    "-0",
    "18446744073709551616",
    "340282366920938463463374607431768211456",
    "-340_282_366_920_938_463_463_374_607_431_768_211_456",
    "0x7fff_ffff_ffff_ffff",
    "0x8000_0000_0000_0000",
    "0xFFFF_FFFF_FFFF_FFFF",
    "0xffff_ffff_ffff_ffff_ffff",
    "0x0000_0000_0000_0000_0000_0001",
    "0x" + "f" * 5000,
    "0o1_777_777_777_777_777_777_777",
    "0o" + "7" * 100,
    "0b1" + "0" * 63,
    "0b" + "1" * 64,
    "0b1_" + "0_" * 100 + "1",
]

# Where a value may stand (at each @): a pair, an array, an inline table, a
# dotted key, tables and arrays of tables.
PLACES = {
    "pair": "a = @\n",
    "array": "a = [1, @, [@, -1]]\n",
    "inline_table": "a = { b = @, c.d = @ }\n",
    "dotted_key": "a.b.c = @\n",
    "sections": "x = 1\n[t]\na = @\n[[u]]\nb = @\n[[u]]\nb = [@]\n",
}

READS = [
    pytest.param({}, id="tolerant"),
    pytest.param({"strict": True}, id="strict"),
    pytest.param({"strict": True, "toml_version": "1.0"}, id="strict-1.0"),
]


def short(literal):
    """A test id for `literal`: long ones cut short."""
    return literal if len(literal) <= 40 else f"{literal[:20]}...({len(literal)} characters)"


@pytest.mark.parametrize("literal", LITERALS, ids=short)
@pytest.mark.parametrize("place", PLACES.values(), ids=PLACES.keys())
@pytest.mark.parametrize("options", READS)
def test_integers_read_as_tomllib_reads_them(literal, place, options):
    text = place.replace("@", literal)
    assert canonical(tomlcodec.loads(text, **options)) == canonical(tomllib.loads(text))


@pytest.mark.parametrize("literal", ["-9223372036854775809", "0xffff_ffff_ffff_ffff_ffff"])
def test_integers_read_alike_through_every_read_and_write_back(literal):
    read_write_read(tomlcodec, f"a = {literal}\nb = [{literal}]\n",
                    {"a": int(literal, 0), "b": [int(literal, 0)]})


def test_dates_and_parse_float_leave_integers_as_they_are():
    text = ("i = 99999999999999999999\nd = 1979-05-27\nf = 1.5\n"
            "a = [0xffff_ffff_ffff_ffff_ff, 2.5, 07:32:00]\n")
    expected = tomllib.loads(text, parse_float=decimal.Decimal)
    for options in ({}, {"strict": True}):
        read = tomlcodec.loads(text, datetimes=True, parse_float=decimal.Decimal, **options)
        assert canonical(read) == canonical(expected)


def big_pairs(count):
    """`count` pairs of integers beyond 64 bits, each in a table of its own."""
    return "".join(
        f"[t{i}]\na = {2**64 + i}\nb = [-{2**70 + i}, 0x{2**80 + i:x}]\nc = {{ d = 0o{2**90 + i:o} }}\n"
        for i in range(count)
    )


LONG_TEXTS = {
    "sections": big_pairs(20_000),
    # Arrays long enough that their elements are handed over in batches.
    "long_array": "a = [" + ",".join(str(-(2**65) - i) for i in range(300_000)) + "]\n",
    "mixed_array": "a = [" + ",".join(["1", str(2**64), "0b1" + "0" * 70] * 100_000) + "]\n",
}


@pytest.mark.parametrize("text", LONG_TEXTS.values(), ids=LONG_TEXTS.keys())
def test_long_documents_read_as_tomllib_reads_them(text):
    assert len(text) > 1_000_000
    expected = tomllib.loads(text)
    assert tomlcodec.loads(text) == expected
    assert tomlcodec.loads(text, strict=True) == expected
    assert tomlcodec.loads(text, parse_float=float) == expected


def test_threads_reading_at_once_read_what_one_reads():
    text = LONG_TEXTS["sections"]
    expected = tomllib.loads(text)
    results = [None] * 4

    def read(index):
        results[index] = tomlcodec.loads(text) == expected

    threads = [threading.Thread(target=read, args=(index,)) for index in range(len(results))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [True] * len(results)


@contextlib.contextmanager
def int_max_str_digits(limit):
    old = sys.get_int_max_str_digits()
    sys.set_int_max_str_digits(limit)
    try:
        yield
    finally:
        sys.set_int_max_str_digits(old)


TOO_MANY_DIGITS = "9" * 5000

# Past the limit in a pair, in an array handed over in batches as the read
# goes, and in one that parse_float keeps whole.
PAST_THE_LIMIT = {
    "pair": (f"x = 1\na = -{TOO_MANY_DIGITS}\n", {}),
    "long_array": ("a = [" + ",".join(["1"] * 300_000 + [TOO_MANY_DIGITS] * 2) + "]\n", {}),
    "parse_float": (f"a = [1.5, {TOO_MANY_DIGITS}]\n", {"parse_float": decimal.Decimal}),
}


@pytest.mark.parametrize("text, options", PAST_THE_LIMIT.values(), ids=PAST_THE_LIMIT.keys())
@pytest.mark.parametrize("strict", [False, True])
def test_decimal_digits_past_the_limit_raise_value_error_as_int_does(text, options, strict):
    with pytest.raises(ValueError) as expected:
        tomllib.loads(text)
    with pytest.raises(ValueError) as caught:
        tomlcodec.loads(text, strict=strict, **options)
    assert type(caught.value) is ValueError
    assert str(caught.value) == str(expected.value)
    assert tomlcodec.loads("a = 1\n") == {"a": 1}, "the module stays usable"
    with int_max_str_digits(0):
        assert tomlcodec.loads(text, strict=strict, **options) == tomllib.loads(text, **options)


class Loud(int):
    """An int whose str() and repr() are not its digits."""

    def __str__(self):
        return "loud"

    __repr__ = __str__


class Big(enum.IntEnum):
    HUGE = 2**100


@pytest.mark.parametrize(
    "value, text",
    [
        (2**63, "9223372036854775808"),
        (-(2**63) - 1, "-9223372036854775809"),
        (2**64, "18446744073709551616"),
        (-(2**128), "-340282366920938463463374607431768211456"),
        (Loud(2**70), "1180591620717411303424"),
        (Big.HUGE, "1267650600228229401496703205376"),
    ],
)
def test_ints_beyond_64_bits_are_written_in_decimal_by_their_value(value, text):
    document = {"a": value, "b": [1, value], "t": {"c": value}, "u": [{"d": value}]}
    written = tomlcodec.dumps(document)
    assert written == (f"a = {text}\nb = [1, {text}]\nu = [\n    {{ d = {text} }},\n]\n"
                       f"\n[t]\nc = {text}\n")
    assert tomllib.loads(written) == document
    assert tomlcodec.loads(written, strict=True, toml_version="1.0") == document


def test_written_ints_read_back_to_the_same_ints():
    document = {"n": [2**k * sign for k in range(0, 300, 7) for sign in (1, -1)]}
    assert tomlcodec.loads(tomlcodec.dumps(document), strict=True) == document


# Past the limit, dumps raises ValueError as str() does (test_toml_writer.py);
# with the limit lifted, the int is written whole.
def test_ints_past_the_digit_limit_are_written_once_it_is_lifted(tmp_path):
    target = tmp_path / "big.toml"
    with int_max_str_digits(0):
        tomlcodec.dump({"a": -(10**5000)}, str(target))
        assert tomllib.loads(target.read_text()) == {"a": -(10**5000)}


# Nix reads and writes 64-bit integers only, and says so as it always has.
@pytest.mark.parametrize("literal", ["9223372036854775808", "99999999999999999999"])
def test_nix_reads_refuse_integers_beyond_64_bits(literal):
    for text in (literal, f"[ 1 {literal} ]", f"{{ a.b = {literal}; }}"):
        with pytest.raises(OverflowError) as caught:
            nixcodec.loads(text)
        assert str(caught.value) == f"integer {literal} is out of the signed 64-bit range"


@pytest.mark.parametrize(
    "value, message",
    [
        (2**63, "integer 9223372036854775808 does not fit in 64 bits"),
        (-(2**63) - 1, "integer -9223372036854775809 does not fit in 64 bits"),
        (2**70, "integer 1180591620717411303424 does not fit in 64 bits"),
        (-(10**5000), "integer of 16610 bits does not fit in 64 bits"),
    ],
    ids=["2**63", "-2**63-1", "2**70", "-10**5000"],
)
def test_nix_writes_refuse_ints_beyond_64_bits(value, message):
    for document in ({"a": value}, [1, value], {"t": {"u": [value]}}):
        with pytest.raises(RuntimeError) as caught:
            nixcodec.dumps(document)
        assert str(caught.value) == message
