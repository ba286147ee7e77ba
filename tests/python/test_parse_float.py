"""parse_float, as tomllib takes it: called with each float's text, its result
the value; a dict or list refused with tomllib's ValueError. Tolerant and
strict reads alike."""

import decimal
import math

import pytest

from compat import tomllib
from quarn import tomlcodec

DOCUMENT = """\
a = 1.5
b = 1_000.25e-2
c = [inf, -inf, +inf, nan, -nan, +nan, -0.0]
d = 1e400
e = { f = 3.14159265358979323846 }
[t]
g = [[6.02e23]]
h = 1
"""


@pytest.mark.parametrize("strict", [False, True])
def test_parse_float_is_called_with_each_float_text_in_document_order(strict):
    seen = []
    value = tomlcodec.loads(DOCUMENT, strict=strict,
                            parse_float=lambda text: seen.append(text) or len(seen))
    # Underscores removed; inf and nan with their signs as written.
    assert seen == ["1.5", "1000.25e-2", "inf", "-inf", "+inf", "nan", "-nan", "+nan", "-0.0",
                    "1e400", "3.14159265358979323846", "6.02e23"]
    assert value == {"a": 1, "b": 2, "c": [3, 4, 5, 6, 7, 8, 9], "d": 10, "e": {"f": 11},
                     "t": {"g": [[12]], "h": 1}}


@pytest.mark.parametrize("strict", [False, True])
def test_decimals_are_exact_as_tomllib_reads_them(strict):
    value = tomlcodec.loads(DOCUMENT, strict=strict, parse_float=decimal.Decimal)
    expected = tomllib.loads(DOCUMENT, parse_float=decimal.Decimal)
    assert repr(value) == repr(expected)
    assert value["e"]["f"] == decimal.Decimal("3.14159265358979323846")


@pytest.mark.parametrize("call, expected", [
    # The drop-in table's row: exact decimals instead of a TypeError.
    (lambda: tomlcodec.loads("x = 0.1", parse_float=decimal.Decimal),
     {"x": decimal.Decimal("0.1")}),
    # None (the default) keeps floats, and their range errors.
    (lambda: tomlcodec.loads("x = 0.1", parse_float=None), {"x": 0.1}),
    # float itself is a callable like any other: 1e400 is what float() makes of it.
    (lambda: tomlcodec.loads("x = 1e400", parse_float=float), {"x": math.inf}),
    (lambda: tomlcodec.loads("x = 1e400", strict=True, parse_float=float), {"x": math.inf}),
    # Anything but a dict or list is a value, None and strings included.
    (lambda: tomlcodec.loads("x = [1.0, 2.0]", parse_float=lambda text: None),
     {"x": [None, None]}),
    (lambda: tomlcodec.loads("x = 1.0", parse_float=str), {"x": "1.0"}),
])
def test_parse_float_results_are_the_values(call, expected):
    assert call() == expected


@pytest.mark.parametrize("result", [{}, [], {"a": 1}, [1.0]])
@pytest.mark.parametrize("strict", [False, True])
def test_a_dict_or_list_result_is_refused_as_tomllib_refuses_it(result, strict):
    with pytest.raises(ValueError) as ours:
        tomlcodec.loads("x = 1.0", strict=strict, parse_float=lambda text: result)
    with pytest.raises(ValueError) as theirs:
        tomllib.loads("x = 1.0", parse_float=lambda text: result)
    assert str(ours.value) == str(theirs.value) == "parse_float must not return dicts or lists"


def test_an_exception_of_parse_float_passes_through():
    def refuse(text):
        raise ArithmeticError(text)

    with pytest.raises(ArithmeticError, match="2.5"):
        tomlcodec.loads("x = 2.5", parse_float=refuse)


def test_without_floats_parse_float_is_never_called(tmp_path):
    path = tmp_path / "ints.toml"
    path.write_text("a = 1\nb = 'x'\n")
    never = lambda text: pytest.fail("called")  # noqa: E731
    assert tomlcodec.load(path, parse_float=never) == {"a": 1, "b": "x"}
    assert tomlcodec.load(path, parse_float=decimal.Decimal, datetimes=True) == {"a": 1, "b": "x"}
