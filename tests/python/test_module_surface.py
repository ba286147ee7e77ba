"""What each module function shows and says before it reads or writes
anything: its docstring, its signature for inspect and help(), and the
TypeError (or ValueError) of a call whose arguments it cannot take."""

import inspect
import io
import pathlib
import pydoc
import re

import pytest
from conftest import TextPath

from quarn import nixcodec, tomlcodec

CODECS = {"toml": tomlcodec, "nix": nixcodec}
FUNCTIONS = ["loads", "load", "dumps", "dump"]
EVERY_FUNCTION = [(suffix, name) for suffix in CODECS for name in FUNCTIONS]


def function_id(case):
    suffix, name = case
    return f"{suffix}.{name}"


# --- Docstrings ---------------------------------------------------------------

PATH_TYPES = "str | bytes | os.PathLike[str] | os.PathLike[bytes]"
TOML_READ_SIGNATURE = ("strict: bool = False, toml_version: str = '1.1', datetimes: bool = False, "
                       "parse_float: object = None")
TOML_READ_NOTES = [
    "With strict=True, text that is not TOML 1.1 raises TOMLDecodeError. "
    'toml_version="1.0" holds a strict read to TOML 1.0 instead; a read that is not '
    "strict reads TOML 1.1 either way.", "",
    "With datetimes=True, dates and times read as datetime.datetime, date and time "
    "objects (as tomllib reads them) instead of their text; one that datetime cannot "
    "hold (a leap second, year 0) raises TOMLDecodeError.", "",
    "parse_float, when given, is called with the text of each float (underscores "
    "removed; inf and nan too, signed as written) and its result is the value, as in "
    "tomllib; a dict or list raises ValueError."]
NIX_STRICT_NOTE = "With strict=True, an attribute defined twice raises NixDecodeError, as in Nix."
NIX_OPTIONS_SIGNATURE = (
    "indent: typing.SupportsInt | typing.SupportsIndex = 2, sort_keys: bool = False, "
    "inline_lists: bool = True, inline_arrays: bool = True, "
    "max_inline: typing.SupportsInt | typing.SupportsIndex = 8, "
    "float_scale: typing.SupportsInt | typing.SupportsIndex | None = 12, "
    "trailing_semicolon: bool = True, newline: str = '\\n'"
)
FLOAT_SCALE_NOTE = ("float_scale=None writes each float as the shortest text that reads back as "
                    "the same float.")

# Each function's __doc__, line by line: pybind11's typed signature line, then
# what the function does.
DOCSTRINGS = {
    ("toml", "loads"): [
        f"loads(source: str, *, {TOML_READ_SIGNATURE}) -> object", "",
        "Parse a TOML string and return a Python dict.", "", *TOML_READ_NOTES],
    ("toml", "load"): [
        f"load(filepath: {PATH_TYPES} | typing.BinaryIO, *, {TOML_READ_SIGNATURE}) -> object", "",
        "Parse a TOML file, given by its path or as a binary file object, and return a Python "
        "dict.", "", *TOML_READ_NOTES],
    ("toml", "dumps"): [
        "dumps(obj: object) -> str", "",
        "Serialize a Python dict to a TOML string."],
    ("toml", "dump"): [
        f"dump(obj: object, filepath: {PATH_TYPES} | typing.IO) -> None", "",
        "Serialize a Python dict and write to a file (a path, or a file object: str to a text "
        "file, UTF-8 bytes to a binary one)."],
    ("nix", "loads"): [
        "loads(source: str, *, strict: bool = False) -> object", "",
        "Parse a Nix string and return a Python dict.", "", NIX_STRICT_NOTE],
    ("nix", "load"): [
        f"load(filepath: {PATH_TYPES} | typing.BinaryIO, *, strict: bool = False) -> object", "",
        "Parse a Nix file, given by its path or as a binary file object, and return a Python "
        "dict.", "", NIX_STRICT_NOTE],
    ("nix", "dumps"): [
        f"dumps(obj: object, {NIX_OPTIONS_SIGNATURE}) -> str", "",
        "Serialize a Python dict to a Nix string.", "", FLOAT_SCALE_NOTE],
    ("nix", "dump"): [
        f"dump(obj: object, filepath: {PATH_TYPES} | typing.IO, {NIX_OPTIONS_SIGNATURE}) -> None",
        "", "Serialize a Python dict and write to a Nix file (a path, or a file object: str to a "
        "text file, UTF-8 bytes to a binary one).", "", FLOAT_SCALE_NOTE],
}


@pytest.mark.parametrize("case", EVERY_FUNCTION, ids=function_id)
def test_docstrings_show_the_typed_signature_then_what_the_function_does(case):
    suffix, name = case
    doc = getattr(CODECS[suffix], name).__doc__
    assert doc == "\n".join(DOCSTRINGS[case]) + "\n"


@pytest.mark.parametrize(
    "module, start",
    [(tomlcodec, "Fast TOML reader and writer"), (nixcodec, "Fast Nix data reader and writer")],
    ids=["toml", "nix"],
)
def test_module_docstrings(module, start):
    assert module.__doc__.startswith(start)


# --- Signatures ---------------------------------------------------------------

NIX_OPTIONS = {
    "indent": 2,
    "sort_keys": False,
    "inline_lists": True,
    "inline_arrays": True,
    "max_inline": 8,
    "float_scale": 12,
    "trailing_semicolon": True,
    "newline": "\n",
}

TOML_READ_OPTIONS = {"toml_version": "1.1", "datetimes": False, "parse_float": None}

PARAMETERS = {
    "loads": {"source": None, "strict": False},
    "load": {"filepath": None, "strict": False},
    "dumps": {"obj": None},
    "dump": {"obj": None, "filepath": None},
}


@pytest.mark.parametrize("name", PARAMETERS)
@pytest.mark.parametrize("suffix", CODECS)
def test_inspect_reads_every_signature(suffix, name):
    function = getattr(CODECS[suffix], name)
    expected = dict(PARAMETERS[name])
    if suffix == "nix" and name.startswith("dump"):
        expected |= NIX_OPTIONS
    if suffix == "toml" and name.startswith("load"):
        expected |= TOML_READ_OPTIONS
    signature = inspect.signature(function)
    assert {
        name: None if parameter.default is parameter.empty else parameter.default
        for name, parameter in signature.parameters.items()
    } == expected
    # The read options are keyword-only; every other parameter may also be
    # passed by position.
    read_options = {"strict"} | TOML_READ_OPTIONS.keys()
    assert all(parameter.kind is (parameter.KEYWORD_ONLY if name in read_options
                                  else parameter.POSITIONAL_OR_KEYWORD)
               for name, parameter in signature.parameters.items())
    # CPython keeps the text signature out of __doc__, which still starts
    # with pybind11's typed line.
    assert function.__doc__.startswith(f"{name}(") and "\n--\n" not in function.__doc__


@pytest.mark.parametrize("case", EVERY_FUNCTION, ids=function_id)
def test_help_shows_a_plain_module_function(case):
    """help() calls a function bound to an object other than its module a
    method of that object's type: pybind11's function record, an internal
    type, would show there."""
    suffix, name = case
    module = CODECS[suffix]
    function = getattr(module, name)
    text = pydoc.render_doc(function, renderer=pydoc.plaintext)
    assert "pybind11" not in text and " method of " not in text
    assert text.splitlines()[2] == f"{name}{inspect.signature(function)}"
    assert (function.__self__, function.__module__, function.__qualname__) == (
        module, module.__name__, name)


def test_nix_layout_options_are_positional_in_declared_order():
    doc = {"a": [1, 2], "b": {"c": 1.5}}
    assert nixcodec.dumps(doc) == nixcodec.dumps(doc, 2, False, True, True, 8, 12, True, "\n")
    assert nixcodec.dumps(doc, 4, True, False, False, 0, 0, False, "\r\n") == nixcodec.dumps(
        doc,
        indent=4,
        sort_keys=True,
        inline_lists=False,
        inline_arrays=False,
        max_inline=0,
        float_scale=0,
        trailing_semicolon=False,
        newline="\r\n",
    )


@pytest.mark.parametrize(
    "module, source, value, obj, written",
    [(tomlcodec, "a = 1", {"a": 1}, 1, "1"), (nixcodec, "1", 1, {"a": 1}, "{\n  a = 1;\n}")],
    ids=["toml", "nix"],
)
def test_arguments_come_by_name_too(module, source, value, obj, written, tmp_path):
    assert module.loads(source=source) == value
    assert module.dumps(obj=obj) == written
    target = tmp_path / "out"
    assert module.dump(obj={"a": 1}, filepath=str(target)) is None
    assert target.read_text() == module.dumps({"a": 1})
    assert module.load(filepath=target) == {"a": 1}


@pytest.mark.parametrize(
    "module, text",
    [(tomlcodec, b"a = 1"), (nixcodec, b"{ a = 1; }")],
    ids=["toml", "nix"],
)
def test_loads_takes_bytes_and_bytearray(module, text):
    assert module.loads(text) == module.loads(bytearray(text)) == {"a": 1}


# --- Argument errors ----------------------------------------------------------

# Arguments missing, unknown or too many are named as CPython's own functions
# name them.
@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: tomlcodec.loads(), "loads() missing 1 required positional argument: 'source'"),
        (lambda: nixcodec.load(), "load() missing 1 required positional argument: 'filepath'"),
        (lambda: tomlcodec.loads("a = 1", bogus=1),
         "loads() got an unexpected keyword argument 'bogus'"),
        (lambda: tomlcodec.loads(text="a = 1"),
         "loads() got an unexpected keyword argument 'text'"),
        # A name with no UTF-8 form.
        (lambda: tomlcodec.loads("a = 1", **{"\ud800": 1}),
         "loads() got an unexpected keyword argument '\ud800'"),
        (lambda: nixcodec.dumps({}, **{"indent\udcff": 1}),
         "dumps() got an unexpected keyword argument 'indent\udcff'"),
        (lambda: tomlcodec.loads("a = 1", True),
         "loads() takes 1 positional argument but 2 were given"),
        (lambda: tomlcodec.loads("a = 1", source="b = 2"),
         "loads() got multiple values for argument 'source'"),
        (lambda: tomlcodec.dump(),
         "dump() missing 2 required positional arguments: 'obj' and 'filepath'"),
        (lambda: nixcodec.dumps(), "dumps() missing 1 required positional argument: 'obj'"),
    ],
)
def test_calls_with_the_wrong_arguments_say_which(call, message):
    with pytest.raises(TypeError) as error:
        call()
    assert str(error.value) == message


@pytest.mark.parametrize(
    "source, message",
    [
        (1, "must be str, bytes or bytearray, not int"),
        (None, "must be str, bytes or bytearray, not NoneType"),
        (pathlib.Path("x.toml"), "must be str, bytes or bytearray, not PosixPath"),
        (io.BytesIO(b"a = 1"), "must be str, bytes or bytearray, not _io.BytesIO"),
        ("a = '\ud800'", "holds a lone surrogate, which UTF-8 cannot encode"),
    ],
    ids=["int", "None", "Path", "file", "lone surrogate"],
)
@pytest.mark.parametrize("suffix", CODECS)
def test_loads_says_what_it_takes(suffix, source, message):
    with pytest.raises(TypeError) as error:
        CODECS[suffix].loads(source)
    assert str(error.value) == "loads() argument 'source' " + message


@pytest.mark.parametrize(
    "path",
    [1, None, bytearray(b"x.toml"), TextPath(1)],
    ids=["int", "None", "bytearray", "PathLike of int"],
)
@pytest.mark.parametrize("suffix", CODECS)
def test_other_path_types_are_refused(suffix, path):
    codec = CODECS[suffix]
    kind = type(path).__name__
    with pytest.raises(TypeError) as error:
        codec.load(path)
    assert str(error.value) == ("load() argument 'filepath' must be a path (str, bytes or "
                                f"os.PathLike) or a binary file object, not {kind}")
    with pytest.raises(TypeError) as error:
        codec.dump({}, path)
    assert str(error.value) == ("dump() argument 'filepath' must be a path (str, bytes or "
                                f"os.PathLike) or a file object, not {kind}")


# A read keyword of the wrong type raises TypeError naming it, in both
# modules and for loads and load alike.
@pytest.mark.parametrize(
    "module, keywords, message",
    [
        (tomlcodec, {"strict": "yes"}, "strict must be True or False, got 'yes'"),
        (tomlcodec, {"datetimes": []}, "datetimes must be True or False, got []"),
        (tomlcodec, {"toml_version": 1.1}, "toml_version must be a str, got 1.1"),
        (nixcodec, {"strict": "no"}, "strict must be True or False, got 'no'"),
    ],
    ids=lambda case: case.__name__.rpartition(".")[2] if hasattr(case, "__name__") else repr(case),
)
def test_read_keywords_of_the_wrong_type_say_so(module, keywords, message, tmp_path):
    path = tmp_path / "doc"
    path.write_text("{ }" if module is nixcodec else "")
    for read in (lambda: module.loads(path.read_text(), **keywords),
                 lambda: module.load(path, **keywords)):
        with pytest.raises(TypeError) as error:
            read()
        assert str(error.value) == message


@pytest.mark.parametrize("version", ["1.2", "", "1"])
def test_a_toml_version_other_than_1_0_and_1_1_is_refused(version):
    with pytest.raises(ValueError, match="toml_version must be"):
        tomlcodec.loads("a = 1", toml_version=version)


# Refused by type before anything else, with TypeError saying what the
# option takes.
@pytest.mark.parametrize(
    "options, message",
    [
        ({"indent": -1}, "indent must be at least 0, got -1"),
        ({"indent": 2.0}, "indent must be an integer, got 2.0"),
        ({"indent": "2"}, "indent must be an integer, got '2'"),
        ({"indent": 2**64}, "indent is out of range: 18446744073709551616"),
        ({"max_inline": -1}, "max_inline must be at least 0, got -1"),
        ({"float_scale": 2**31}, "float_scale is out of range: 2147483648"),
        ({"float_scale": -(2**31) - 1}, "float_scale is out of range: -2147483649"),
        ({"float_scale": 1.5}, "float_scale must be an integer or None, got 1.5"),
        ({"sort_keys": "yes"}, "sort_keys must be True or False, got 'yes'"),
        ({"trailing_semicolon": [1]}, "trailing_semicolon must be True or False, got [1]"),
        ({"newline": 10}, "newline must be a str, got 10"),
    ],
    ids=repr,
)
def test_refused_nix_layout_options_raise_type_error(options, message):
    with pytest.raises(TypeError) as error:
        nixcodec.dumps({"a": 1}, **options)
    assert str(error.value) == message
    with pytest.raises(TypeError) as error:
        nixcodec.dump({"a": 1}, "/unused.nix", **options)
    assert str(error.value) == message


# --- What is private -----------------------------------------------------------

STUBS = pathlib.Path(tomlcodec.__file__).parent


@pytest.mark.parametrize("suffix", CODECS)
def test_the_test_hook_is_private(suffix):
    """_signal_at_next_check serves the tests of interrupted reads only: it
    is neither in the stubs nor among the functions a user is shown."""
    module = CODECS[suffix]
    assert callable(module._signal_at_next_check)
    stub = (STUBS / f"{module.__name__.rpartition('.')[2]}.pyi").read_text()
    assert "_signal_at_next_check" not in stub
    shown = [name for name, _ in inspect.getmembers(module, inspect.isbuiltin)
             if not name.startswith("_")]
    assert sorted(shown) == sorted(FUNCTIONS)
    with pytest.raises(ValueError, match=re.escape("signal number out of range: 0")):
        module._signal_at_next_check(0)
