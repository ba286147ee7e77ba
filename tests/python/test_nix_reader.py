import itertools

import pytest
from conftest import needs_nix
from hypothesis import given, settings, strategies as st

from quarn import nixcodec

SYNTAX_ERROR = "nix reader: syntax error in input (unsupported construct or malformed source)"

# Nix data texts that real Nix reads too (no negative numbers inside lists, no
# repeated keys, no interpolation).
CORPUS = [
    "null",
    "true",
    "[ ]",
    "{ }",
    "42",
    "-7",
    "1.5",
    '"plain"',
    '"esc \\" \\\\ \\n \\t \\r \\$ done"',
    '"dollar $ and # and /* not a comment */"',
    "[ 1 2.5 \"x\" true false null [ ] { } ]",
    "{ a = 1; b.c = 2; b.d = [ 3 4 ]; }",
    '{ "quoted key" = 1; "a.b" = { c = true; }; }',
    "{ a.b.c = 1; a.b.d = 2; a.e = 3; }",
    "{ a = { x = 1; }; a.y = 2; }",
    "{ a.x = 1; a = { y = 2; }; }",
    "{ x = [ { y = [ [ 1 ] ]; } ]; }",
    "# leading comment\n{ /* inline */ a = /* before value */ 1; # trailing\n}",
    "{\n  big = 9223372036854775807;\n  small = 0;\n  f = 0.001;\n  e = 1.0e10;\n}",
    "{ true = 1; null = 2; import = 3; _under-score' = 4; }",
]


@needs_nix
@pytest.mark.parametrize("text", CORPUS)
def test_reads_what_real_nix_evaluates(nix_agrees, text):
    nix_agrees(text, nixcodec.loads(text))


@pytest.mark.parametrize(
    "text, expected",
    [
        ("{ a.b = 1; a.c = 2; }", {"a": {"b": 1, "c": 2}}),
        ("{ a = { x = 1; }; a = { y = 2; }; }", {"a": {"x": 1, "y": 2}}),
        ("{ a = 1; a = 2; }", {"a": 2}),
        ("{ b = 1; a = 2; c = 3; }", {"b": 1, "a": 2, "c": 3}),
        ("{ a = null; a.b = 1; }", {"a": {"b": 1}}),
        ('"${not interpolated}"', "${not interpolated}"),
        ('"\\u00e9"', "u00e9"),
    ],
)
def test_merging_and_values(text, expected):
    result = nixcodec.loads(text)
    assert result == expected
    if isinstance(expected, dict):
        assert list(result) == list(expected)


@pytest.mark.parametrize(
    "text",
    ["", "{ a = 1 }", "let x = 1; in x", "{ a = 1, }", "x: x", "[ 1, 2 ]", "''indented''",
     "{ inherit a; }", "./path", "1 + 2", "{ a = 1; } extra", "\ufeff{ }"],
)
def test_anything_but_nix_data_is_a_syntax_error(text):
    with pytest.raises(RuntimeError, match="^" + SYNTAX_ERROR.replace("(", r"\(").replace(")", r"\)") + "$"):
        nixcodec.loads(text)
    assert nixcodec.loads("{ ok = true; }") == {"ok": True}


def test_merge_error_names_the_single_key():
    with pytest.raises(RuntimeError, match=r"^nix reader: cannot merge scalar into attrset at key 'b'$"):
        nixcodec.loads("{ a.b = 1; a.b.c = 2; }")


def test_number_errors():
    with pytest.raises(OverflowError, match="9223372036854775808"):
        nixcodec.loads("{ i = 9223372036854775808; }")
    with pytest.raises(IndexError, match="^stod$"):
        nixcodec.loads("1.0e400")


def test_nesting_is_refused_without_crashing():
    with pytest.raises(ValueError, match="nesting deeper than 1000 levels"):
        nixcodec.loads("[ " * 100_000 + "]" * 100_000)
    with pytest.raises(RuntimeError, match="syntax error"):
        nixcodec.loads("[ " * 100_000)


def test_arguments_and_docstrings(tmp_path):
    assert nixcodec.loads(b"{ a = 1; }") == nixcodec.loads(bytearray(b"{ a = 1; }")) == {"a": 1}
    assert nixcodec.loads(source="1") == 1
    with pytest.raises(TypeError):
        nixcodec.loads(1)
    assert nixcodec.__doc__.startswith("Fast Nix data reader and writer")
    assert nixcodec.loads.__doc__.splitlines()[0] == "loads(source: str) -> object"
    assert nixcodec.loads.__doc__.strip().endswith("Parse a Nix string and return a Python dict.")
    assert nixcodec.load.__doc__.splitlines()[0] == "load(filepath: str) -> object"
    assert nixcodec.load.__doc__.strip().endswith("Parse a Nix file and return a Python dict.")


def test_load(tmp_path):
    path = tmp_path / "doc.nix"
    path.write_bytes(b"{\r\n  a = [ 1 2 ];\r\n}\r\n")
    assert nixcodec.load(str(path)) == {"a": [1, 2]}
    with pytest.raises(TypeError):
        nixcodec.load(path)
    with pytest.raises(ValueError, match="missing.nix"):
        nixcodec.load(str(tmp_path / "missing.nix"))
    with pytest.raises(ValueError, match="is a directory"):
        nixcodec.load(str(tmp_path))
    assert nixcodec.loads("1") == 1


# Documents without floats (the writer rounds them to float_scale digits) and
# without NUL, which no Nix string can hold.
text = st.text(st.characters(blacklist_categories=("Cs",), blacklist_characters="\x00"))
keys = st.text(st.characters(blacklist_categories=("Cs",), blacklist_characters="\x00"), max_size=8)
scalars = st.none() | st.booleans() | st.integers(min_value=-(2**63), max_value=2**63 - 1) | text
values = st.recursive(
    scalars,
    lambda inner: st.lists(inner, max_size=6) | st.dictionaries(keys, inner, max_size=5),
    max_leaves=25,
)
OPTION_SETS = [
    dict(indent=indent, sort_keys=sort_keys, inline_lists=inline_lists,
         inline_arrays=inline_arrays, max_inline=max_inline, newline=newline)
    for indent, sort_keys, inline_lists, inline_arrays, max_inline, newline in itertools.product(
        (0, 2, 4), (False, True), (False, True), (False, True), (0, 8), ("\n", "\r\n"))
]


@settings(max_examples=300, deadline=None)
@given(values, st.sampled_from(OPTION_SETS))
def test_round_trip_through_dumps_and_loads(doc, options):
    assert nixcodec.loads(nixcodec.dumps(doc, **options)) == doc
