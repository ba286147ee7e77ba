"""The installed package: its parts, version and licences."""

import importlib.metadata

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
