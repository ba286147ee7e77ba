import math
import os
import pathlib
import re

import pytest
from compat import tomllib

from quarn import tomlcodec


LAYOUTS = [
    pytest.param({}, "", id="empty root"),
    pytest.param({"a": {"b": {}}}, "\n[a]\n\n[a.b]\n", id="only tables"),
    pytest.param(
        {
            "title": "demo",
            "port": 8080,
            "ratio": 0.25,
            "debug": False,
            "tags": ["a", "b"],
            "owner": {"name": "Ann"},
            "db": {"main": {"host": "h", "ports": [1, 2, 3, 4, 5, 6]}},
        },
        'title = "demo"\nport = 8080\nratio = 0.25\ndebug = false\ntags = ["a", "b"]\n'
        '\n[owner]\nname = "Ann"\n'
        '\n[db]\n'
        '\n[db.main]\nhost = "h"\nports = [\n    1,\n    2,\n    3,\n    4,\n    5,\n    6,\n]\n',
        id="mixed document",
    ),
    pytest.param({"t": {"x": 1}, "y": 2}, "y = 2\n\n[t]\nx = 1\n", id="pairs before headers"),
    pytest.param(
        {"products": [{"name": "a", "sku": 1}, {"name": "b", "tags": []}]},
        'products = [\n    { name = "a", sku = 1 },\n    { name = "b", tags = [] },\n]\n',
        id="array of tables",
    ),
    pytest.param({"a": [1, 2, 3, 4, 5]}, "a = [1, 2, 3, 4, 5]\n", id="five stay inline"),
    pytest.param({"a": [{}]}, "a = [\n    {  },\n]\n", id="empty inline table"),
    pytest.param({"a": [[1, 2], [3]]}, "a = [[1, 2], [3]]\n", id="nested short arrays"),
    pytest.param(
        {"a": [[1, 2, 3, 4, 5, 6]]},
        "a = [[\n    1,\n    2,\n    3,\n    4,\n    5,\n    6,\n]]\n",
        id="long array inside short one",
    ),
    pytest.param(
        {"a": [{"xs": [1, 2, 3, 4, 5, 6]}]},
        "a = [\n    { xs = [\n    1,\n    2,\n    3,\n    4,\n    5,\n    6,\n] },\n]\n",
        id="inline table restarts depth",
    ),
    pytest.param(
        {"a": [[{"k": 1}], 2, 3, 4, 5, 6]},
        "a = [\n    [\n        { k = 1 },\n    ],\n    2,\n    3,\n    4,\n    5,\n    6,\n]\n",
        id="indent grows with depth",
    ),
    pytest.param(
        {"my key": 1, "key_1": 2, "x-y": 3, "1234": 4, "": 5, "a.b": {"x": 1},
         "site": {"a b": {"k": 1}}},
        '"my key" = 1\nkey_1 = 2\nx-y = 3\n1234 = 4\n"" = 5\n'
        '\n["a.b"]\nx = 1\n\n[site]\n\n[site."a b"]\nk = 1\n',
        id="keys",
    ),
    pytest.param({"a": None, "b": [1, None]}, "a = ::None::\nb = [1, ::None::]\n", id="none"),
    pytest.param({"i": [-(2**63), 2**63 - 1, 0]},
                 "i = [-9223372036854775808, 9223372036854775807, 0]\n", id="integers"),
    pytest.param(5, "5", id="scalar root"),
    pytest.param([1, 2], "[1, 2]", id="array root"),
    pytest.param((1, (2, 3)), "[1, [2, 3]]", id="tuples"),
]


@pytest.mark.parametrize("obj, text", LAYOUTS)
def test_layout(obj, text):
    assert tomlcodec.dumps(obj) == text


FLOATS = [
    (3.0, "3.0"),
    (0.1, "0.1"),
    (1 / 3, "0.3333333333333333"),
    (100000.0, "100000.0"),
    (1234567.0, "1234567.0"),
    (3.141592653589793, "3.141592653589793"),
    (0.0001, "0.0001"),
    (0.00001, "1e-05"),
    (1e15, "1000000000000000.0"),
    (1e16, "1e+16"),
    (1e20, "1e+20"),
    (-1.5e-300, "-1.5e-300"),
    (5e-324, "5e-324"),
    (1.7976931348623157e308, "1.7976931348623157e+308"),
    (0.0, "0.0"),
    (-0.0, "-0.0"),
    (math.inf, "inf"),
    (-math.inf, "-inf"),
    (math.nan, "nan"),
]


@pytest.mark.parametrize("value, text", FLOATS)
def test_float_text_reads_back_to_the_same_double(value, text):
    assert tomlcodec.dumps(value) == text
    read = tomllib.loads(f"v = {text}")["v"]
    assert isinstance(read, float)
    if math.isnan(value):
        assert math.isnan(read)
    else:
        assert read == value and math.copysign(1, read) == math.copysign(1, value)


def test_float_texts_do_not_depend_on_the_previous_float():
    assert tomlcodec.dumps([10001.0, 1.0, 1e-5, 2.0, 1e300, 3.0]) == "[\n    10001.0,\n    1.0,\n    1e-05,\n    2.0,\n    1e+300,\n    3.0,\n]"


def test_float_text_matches_python_repr_for_finite_values():
    for value in [1.1, 2.5e-5, 123456789.125, 9007199254740993.0, 1e-4, 0.30000000000000004]:
        assert tomlcodec.dumps(value) == repr(value)


def test_strings_escape_quotes_backslashes_and_control_characters():
    assert tomlcodec.dumps({"s": 'say "hi"\tC:\\temp $HOME'}) == 's = "say \\"hi\\"\\tC:\\\\temp $HOME"\n'
    controls = "".join(map(chr, range(0x20))) + "\x7f"
    text = tomlcodec.dumps({"c": controls, "u": "é😀"})
    assert "\\b" in text and "\\f" in text and "\\u001F" in text and "\\u007F" in text
    assert tomllib.loads(text) == {"c": controls, "u": "é😀"}


def test_control_characters_in_keys_are_escaped():
    doc = {"k\x01ey": {"\x7f": 1}}
    assert tomllib.loads(tomlcodec.dumps(doc)) == doc


def test_documents_read_back_with_tomllib():
    doc = {
        "title": "Config",
        "pi": 3.141592653589793,
        "big": 1234567.0,
        "nested": {"list": [[1, 2], ["x"]], "deep": {"deeper": {"k": True}}},
        "servers": [{"name": "a", "ports": [1, 2, 3, 4, 5, 6]}, {"name": "b"}],
        "text": "line\nnext\r\n\ttab \\ \"quote\"",
        "unicode key ✓": "✓",
        "a.b": {"c": 1},
    }
    assert tomllib.loads(tomlcodec.dumps(doc)) == doc


def test_a_pair_given_after_a_table_reads_back_with_tomllib():
    text = tomlcodec.dumps({"a": {"b": [1, 2]}, "pi": 3.141592653589793})
    assert tomllib.loads(text) == {"a": {"b": [1, 2]}, "pi": 3.141592653589793}


@pytest.mark.parametrize(
    "obj, error, message",
    [
        ({"k": set()}, TypeError, "Unsupported type: <class 'set'>"),
        (b"x", TypeError, "Unsupported type: <class 'bytes'>"),
        ({"k": object()}, TypeError, "Unsupported type: <class 'object'>"),
        # Python 3.10 says "(4300)", later ones "(4300 digits)".
        ({"a": -(10**5000)}, ValueError, "Exceeds the limit (4300"),
        ({"k": "\ud800"}, RuntimeError,
         "string '\\ud800' holds a lone surrogate, which UTF-8 cannot encode"),
        ({"k": "\ud800" + "x" * 100}, RuntimeError,
         "string '\\ud800" + "x" * 53 + "... holds a lone surrogate, which UTF-8 cannot encode"),
        ({1: "x"}, RuntimeError, "int keys are not supported: 1"),
        ({(1, 2): "x"}, RuntimeError, "tuple keys are not supported: (1, 2)"),
    ],
)
def test_unconvertible_objects_raise_and_leave_files_alone(tmp_path, obj, error, message):
    with pytest.raises(error, match="^" + re.escape(message)):
        tomlcodec.dumps(obj)
    existing = tmp_path / "existing.toml"
    existing.write_text("keep = 1\n")
    with pytest.raises(error):
        tomlcodec.dump(obj, str(existing))
    assert existing.read_text() == "keep = 1\n"
    missing = tmp_path / "missing.toml"
    with pytest.raises(error):
        tomlcodec.dump(obj, str(missing))
    assert not missing.exists()
    assert tomlcodec.dumps({"still": "usable"}) == 'still = "usable"\n'


def test_deep_and_self_containing_input_is_refused():
    deep = []
    for _ in range(100_000):
        deep = [deep]
    looped = {}
    looped["self"] = looped
    for obj in (deep, looped):
        with pytest.raises(ValueError, match="nesting deeper than 1000 levels"):
            tomlcodec.dumps(obj)


def test_bytes_keys_are_written_byte_for_byte(tmp_path):
    assert tomlcodec.dumps({b"k": 1}) == "k = 1\n"
    with pytest.raises(UnicodeDecodeError):
        tomlcodec.dumps({b"\xff": 1})
    target = tmp_path / "raw.toml"
    tomlcodec.dump({b"\xff": 1}, str(target))
    assert target.read_bytes() == b'"\xff" = 1\n'


def test_dump_paths(tmp_path):
    tomlcodec.dump({"a": 1}, os.fsencode(tmp_path / "bytes.toml"))
    assert (tmp_path / "bytes.toml").read_text() == "a = 1\n"

    unopenable = str(tmp_path / "no-such-dir" / "x.toml")
    with pytest.raises(ValueError, match="^" + re.escape("Cannot open file for writing: " + unopenable) + "$"):
        tomlcodec.dump({"a": 1}, unopenable)
    with pytest.raises(ValueError, match="Cannot open file for writing"):
        tomlcodec.dump({"a": 1}, str(tmp_path))


@pytest.mark.skipif(not pathlib.Path("/dev/full").exists(), reason="needs /dev/full")
def test_dump_reports_a_failed_write():
    with pytest.raises(ValueError, match="Cannot write file: /dev/full"):
        tomlcodec.dump({"a": "x" * 100_000}, "/dev/full")
