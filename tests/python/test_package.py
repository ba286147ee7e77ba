"""The installed package: its parts, version, licences, paths and signatures."""

import importlib.metadata
import inspect
import io
import os
import pathlib

import pytest

import quarn
from quarn import nixcodec, tomlcodec


def test_import_quarn_gives_both_codecs():
    assert quarn.tomlcodec is tomlcodec and quarn.nixcodec is nixcodec


def test_version_is_the_distributions():
    assert quarn.__version__ == importlib.metadata.version("quarn")


def test_licences_ship_with_the_distribution():
    distribution = importlib.metadata.distribution("quarn")
    assert distribution.metadata["License-Expression"] == "MIT"
    shipped = {file.name: file for file in distribution.files if "licenses" in file.parts}
    assert set(shipped) >= {"LICENSE", "tree-sitter.txt", "tree-sitter-icu.txt"}
    assert "Max Brunsfeld" in shipped["tree-sitter.txt"].read_text()
    assert "Unicode" in shipped["tree-sitter-icu.txt"].read_text()


class TextPath:
    """An os.PathLike that is neither str nor a pathlib path."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


PATH_FORMS = {
    "str": str,
    "bytes": os.fsencode,
    "pathlib": pathlib.Path,
    "PathLike of str": lambda path: TextPath(str(path)),
    "PathLike of bytes": lambda path: TextPath(os.fsencode(path)),
}
CODECS = {"toml": tomlcodec, "nix": nixcodec}


@pytest.mark.parametrize("form", PATH_FORMS)
@pytest.mark.parametrize("suffix", CODECS)
def test_load_and_dump_take_every_kind_of_path(tmp_path, suffix, form):
    codec = CODECS[suffix]
    path = PATH_FORMS[form](tmp_path / f"doc-é.{suffix}")
    assert codec.dump({"a": [1, 2]}, path) is None
    assert codec.load(path) == {"a": [1, 2]}


def test_a_path_that_is_not_utf8_reaches_the_file_system_as_bytes(tmp_path):
    raw = os.fsencode(tmp_path) + b"/\xff.toml"
    tomlcodec.dump({"a": 1}, raw)
    # os.fsdecode gives the str that os.listdir gives for this name.
    assert tomlcodec.load(os.fsdecode(raw)) == {"a": 1}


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


@pytest.mark.parametrize("suffix", CODECS)
def test_a_path_the_file_system_encoding_cannot_hold_is_refused_as_open_refuses_it(suffix):
    codec = CODECS[suffix]
    with pytest.raises(UnicodeEncodeError):
        open("\ud800")
    with pytest.raises(UnicodeEncodeError):
        codec.load("\ud800")
    with pytest.raises(UnicodeEncodeError):
        codec.dump({}, "\ud800")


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


# Arguments missing, unknown or too many are named as CPython's own functions
# name them.
@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: tomlcodec.loads(), "loads() missing 1 required positional argument: 'source'"),
        (lambda: nixcodec.load(), "load() missing 1 required positional argument: 'filepath'"),
        (lambda: tomlcodec.loads("a = 1", bogus=1),
         "loads() got an unexpected keyword argument 'bogus'"),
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
