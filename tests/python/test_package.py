"""The installed package: its parts, version, licences and the paths it takes."""

import importlib.metadata
import os
import pathlib

import pytest
from conftest import TextPath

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


@pytest.mark.parametrize("suffix", CODECS)
def test_a_path_the_file_system_encoding_cannot_hold_is_refused_as_open_refuses_it(suffix):
    codec = CODECS[suffix]
    with pytest.raises(UnicodeEncodeError):
        open("\ud800")
    with pytest.raises(UnicodeEncodeError):
        codec.load("\ud800")
    with pytest.raises(UnicodeEncodeError):
        codec.dump({}, "\ud800")
