"""Python objects that dumps of both modules refuse rather than write
something other than they hold."""

import pytest
from resized import RESIZED

from quarn import nixcodec, tomlcodec

DUMPS = [pytest.param(tomlcodec.dumps, id="toml"), pytest.param(nixcodec.dumps, id="nix")]


# Both keys would become one, and one of the values would be lost.
@pytest.mark.parametrize("dumps", DUMPS)
@pytest.mark.parametrize("doc", [{"a": 1, b"a": 2}, {"t": {b"\xc3\xa9": 1, "\xe9": 2}}])
def test_a_str_and_a_bytes_key_of_the_same_text_are_refused(dumps, doc):
    text = "a" if "a" in doc else "\xe9"
    with pytest.raises(ValueError) as error:
        dumps(doc)
    assert str(error.value) == f"duplicate key '{text}' (a str and a bytes key with the same text)"


@pytest.mark.parametrize("dumps", DUMPS)
@pytest.mark.parametrize("make, message", RESIZED)
def test_containers_resized_while_converted_are_refused(dumps, make, message):
    with pytest.raises(RuntimeError) as error:
        dumps(make())
    assert str(error.value) == message


# Nix keeps strings as C strings, so it would silently cut one at a NUL.
@pytest.mark.parametrize(
    "doc, path",
    [
        ("a\x00b", "document"),
        ({"k": "a\x00b"}, "document['k']"),
        ({"k": ["ok", {"j": ("x", "\x00")}]}, "document['k'][1]['j'][1]"),
        ({"a\x00b": 1}, "document['a\\x00b']"),
        ({b"k": {"it's": "\x00"}}, "document[b'k'][\"it's\"]"),
    ],
)
def test_nix_strings_and_keys_with_nul_are_refused_naming_the_path(doc, path, tmp_path):
    expected = f"Nix strings cannot hold NUL characters, found one at {path}"
    with pytest.raises(ValueError) as error:
        nixcodec.dumps(doc)
    assert str(error.value) == expected
    target = tmp_path / "out.nix"
    with pytest.raises(ValueError, match="^Nix strings cannot hold NUL"):
        nixcodec.dump(doc, str(target))
    assert not target.exists()


def test_toml_strings_keep_their_nul_escaped():
    assert tomlcodec.dumps({"k\x00": "a\x00b"}) == '"k\\u0000" = "a\\u0000b"\n'
