"""quarn.toml's loads and load against tomllib's: the same values, the same
refusals and TypeErrors, the same signatures; and its TOMLDecodeError, made by
user code as tomllib 3.14 and tomli make theirs."""

import datetime
import inspect
import io
import math
import pathlib
import shutil
import subprocess
import sys
import sysconfig
from decimal import Decimal

import pytest
import tomli

from compat import tomllib
from conftest import canonical
from quarn import toml, tomlcodec
from toml_suite import listed, require_suite


# --- The values ---------------------------------------------------------------


def valid_cases():
    return [pytest.param(case, id=case) for case in listed("valid/")]


@pytest.mark.parametrize("case", valid_cases())
def test_every_valid_case_reads_as_tomllib_reads_it(case):
    text = (require_suite() / case).read_bytes().decode()
    assert canonical(toml.loads(text)) == canonical(tomllib.loads(text))


@pytest.mark.parametrize("case", [pytest.param(c, id=c) for c in listed("valid/", "1.1.0")])
def test_every_valid_toml_1_1_case_reads_as_tomli_reads_it(case):
    text = (require_suite() / case).read_bytes().decode()
    assert canonical(toml.loads(text)) == canonical(tomli.loads(text))


@pytest.mark.parametrize("case", [pytest.param(c, id=c) for c in listed("invalid/")])
def test_every_invalid_case_raises_the_decode_error(case):
    data = (require_suite() / case).read_bytes()
    try:
        text = data.decode()
    except UnicodeDecodeError:
        pytest.skip("not UTF-8: tomllib.loads takes a str")
    with pytest.raises(toml.TOMLDecodeError):
        toml.loads(text, toml_version="1.0")


def test_dates_and_times_read_as_datetime_objects():
    document = toml.loads(
        "odt = 1979-05-27T07:32:00-07:00\nldt = 1979-05-27T07:32:00.5\n"
        "ld = 1979-05-27\nlt = 07:32:00\n"
    )
    offset = datetime.timezone(datetime.timedelta(hours=-7))
    assert document == {
        "odt": datetime.datetime(1979, 5, 27, 7, 32, tzinfo=offset),
        "ldt": datetime.datetime(1979, 5, 27, 7, 32, 0, 500000),
        "ld": datetime.date(1979, 5, 27),
        "lt": datetime.time(7, 32),
    }


@pytest.mark.parametrize(
    "text",
    ["a = 1\na = 2", "a = 2023-02-30", "[t]\n[t]", "a = {b = 1}\n[a]", "a = 1\nb"],
    ids=repr,
)
def test_what_a_tolerant_read_lets_pass_is_refused(text):
    with pytest.raises(toml.TOMLDecodeError):
        toml.loads(text)
    with pytest.raises(tomllib.TOMLDecodeError):
        tomllib.loads(text)


def test_toml_version_holds_a_read_to_toml_1_0():
    text = "a = { b = 1, }\n"  # a trailing comma in an inline table is new in 1.1
    assert toml.loads(text) == {"a": {"b": 1}}
    with pytest.raises(toml.TOMLDecodeError):
        toml.loads(text, toml_version="1.0")


# --- parse_float, as tomllib calls it ------------------------------------------


def test_parse_float_makes_each_float_as_tomllib_makes_it():
    text = "a = 0.1\nb = [1e3, -inf, nan]\nc = 1_000.5\nd = 7\n"
    assert repr(toml.loads(text, parse_float=Decimal)) == repr(
        tomllib.loads(text, parse_float=Decimal)
    )
    seen = []
    toml.loads(text, parse_float=lambda s: seen.append(s) or 0.0)
    theirs = []
    tomllib.loads(text, parse_float=lambda s: theirs.append(s) or 0.0)
    assert seen == theirs


def test_parse_float_float_itself_gives_the_same_doubles():
    document = toml.loads("a = 0.1\nb = -0.0\nc = nan", parse_float=float)
    assert document["a"] == 0.1 and math.copysign(1, document["b"]) == -1
    assert math.isnan(document["c"])


@pytest.mark.parametrize("made", [{}, []], ids=repr)
def test_parse_float_may_not_make_a_dict_or_list(made):
    with pytest.raises(ValueError):
        toml.loads("a = 1.5", parse_float=lambda s: made)


def test_an_exception_in_parse_float_goes_on_as_it_is():
    class Refused(Exception):
        pass

    def refuse(text):
        raise Refused(text)

    with pytest.raises(Refused, match="1.5"):
        toml.loads("a = 1.5", parse_float=refuse)


# --- Arguments -----------------------------------------------------------------


@pytest.mark.parametrize("source", [b"a = 1", bytearray(b"a = 1"), 1, None], ids=repr)
def test_loads_takes_a_str_only(source):
    with pytest.raises(TypeError, match=f"^Expected str object, not '{type(source).__name__}'$"):
        toml.loads(source)
    with pytest.raises(TypeError):
        tomli.loads(source)


def test_load_refuses_a_text_file_as_tomllib_does(tmp_path):
    path = tmp_path / "a.toml"
    path.write_text("a = 1")
    with open(path, encoding="utf-8") as text_file, pytest.raises(TypeError) as ours:
        toml.load(text_file)
    with open(path, encoding="utf-8") as text_file, pytest.raises(TypeError) as theirs:
        tomllib.load(text_file)
    assert str(ours.value) == str(theirs.value)


def test_load_reads_a_binary_file_object_and_a_path(tmp_path):
    path = tmp_path / "a.toml"
    path.write_bytes(b"a = 1979-05-27\n")
    expected = {"a": datetime.date(1979, 5, 27)}
    with open(path, "rb") as binary:
        assert toml.load(binary) == expected
    assert toml.load(io.BytesIO(path.read_bytes())) == expected
    assert toml.load(path) == toml.load(str(path)) == expected


def test_load_of_a_broken_file_raises_the_decode_error_with_its_place(tmp_path):
    path = tmp_path / "a.toml"
    path.write_bytes(b"a = 1\na = 2\n")
    with pytest.raises(toml.TOMLDecodeError) as error:
        toml.load(path)
    assert (error.value.lineno, error.value.colno) == (2, 1)


@pytest.mark.parametrize(
    "ours, theirs",
    [(toml.loads, tomllib.loads), (toml.load, tomllib.load)],
    ids=["loads", "load"],
)
def test_the_reading_signatures_are_tomllibs_and_toml_version(ours, theirs):
    # A positional-only parameter's name is no part of the contract; tomli,
    # tomllib on Python 3.10 here, marks its own so by a leading "__".
    def shown(parameter):
        if parameter.kind is parameter.POSITIONAL_ONLY or parameter.name.startswith("__"):
            return None, parameter.POSITIONAL_ONLY, parameter.default
        return parameter.name, parameter.kind, parameter.default

    mine = list(inspect.signature(ours).parameters.values())
    assert [shown(p) for p in mine[:-1]] == [
        shown(p) for p in inspect.signature(theirs).parameters.values()]
    assert shown(mine[-1]) == ("toml_version", inspect.Parameter.KEYWORD_ONLY, "1.1")


@pytest.mark.parametrize(
    "call",
    [lambda: toml.loads(s="a = 1"), lambda: toml.loads("a = 1", "float"),
     lambda: toml.load(fp=io.BytesIO())],
    ids=["source by name", "parse_float by position", "fp by name"],
)
def test_arguments_go_where_tomllib_takes_them(call):
    with pytest.raises(TypeError):
        call()


def test_the_module_offers_what_tomllib_and_tomli_w_do():
    assert toml.TOMLDecodeError is tomlcodec.TOMLDecodeError
    assert issubclass(toml.TOMLDecodeError, ValueError)
    assert sorted(toml.__all__) == ["TOMLDecodeError", "dump", "dumps", "load", "loads"]


# --- TOMLDecodeError made by user code -----------------------------------------


@pytest.mark.parametrize(
    "doc, pos",
    [("a = 1\nb = x", 10), ("ab", 2), ("ab", 0), ("a\nb\n", 2), ("a\n\n", 3), ("", 0)],
    ids=repr,
)
def test_the_decode_error_is_made_as_tomli_makes_its(doc, pos):
    ours = toml.TOMLDecodeError("bad value", doc, pos)
    theirs = tomli.TOMLDecodeError("bad value", doc, pos)
    assert str(ours) == str(theirs)
    for name in ("msg", "doc", "pos", "lineno", "colno"):
        assert getattr(ours, name) == getattr(theirs, name), name
    assert str(toml.TOMLDecodeError(msg="bad", doc=doc, pos=pos)) == str(theirs).replace(
        "bad value", "bad"
    )


@pytest.mark.parametrize("args", [(), ("just a message",), ("m", 1, 2), ("m", "d", 1, "x")],
                         ids=repr)
def test_other_arguments_are_kept_as_any_exception_keeps_them(args):
    assert toml.TOMLDecodeError(*args).args == args


def test_a_read_still_raises_its_own_message():
    with pytest.raises(toml.TOMLDecodeError) as error:
        toml.loads("a = 1\na = 2")
    assert str(error.value) == "duplicate key 'a' (at line 2, column 1)"
    assert (error.value.msg, error.value.pos) == ("duplicate key 'a'", 6)


# --- CPython's own tests of tomllib ---------------------------------------------

STDLIB_TESTS = pathlib.Path(sysconfig.get_paths()["stdlib"]) / "test" / "test_tomllib"

# What those tests check that quarn.toml words or places otherwise: the
# messages, and the module of TOMLDecodeError, which is tomlcodec's class.
WORDING = {
    "test_error.py::TestError::test_invalid_char_quotes",
    "test_error.py::TestError::test_line_and_col",
    "test_error.py::TestError::test_missing_value",
    "test_error.py::TestError::test_module_name",
}


@pytest.mark.skipif(not STDLIB_TESTS.is_dir(), reason="this Python has no test package")
def test_cpythons_tomllib_tests_fail_only_on_wording(tmp_path):
    suite = tmp_path / "tomllib_tests"
    shutil.copytree(STDLIB_TESTS, suite)
    init = suite / "__init__.py"
    init.write_text(init.read_text().replace("import tomllib\n",
                                             "from quarn import toml as tomllib\n"))
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-rf", "-p", "no:cacheprovider", suite.name],
        cwd=tmp_path, capture_output=True, text=True,
    )
    failed = {line.split()[1].removeprefix("tomllib_tests/")
              for line in run.stdout.splitlines() if line.startswith("FAILED ")}
    assert failed <= WORDING, run.stdout[-3000:]
    assert " passed" in run.stdout, run.stdout[-3000:]
