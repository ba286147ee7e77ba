import itertools
import re

import pytest
from conftest import needs_nix, nix_types, read_write_read
from hypothesis import given, settings, strategies as st

from quarn import nixcodec

SYNTAX_ERROR = "nix reader: syntax error in input (unsupported construct or malformed source)"

# Nix data texts that real Nix reads too (no repeated keys, no interpolation).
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


# Parentheses, negative numbers in lists and indented strings, each with the
# value real Nix gives it: read here without Nix, and checked against Nix when
# it is installed.
AS_NIX_READS = [
    # Parentheses and negative numbers.
    ("[ (-1) ]", [-1]),
    ("[ 0 (-1) (-2.5) (-.5) (-1.e5) ]", [0, -1, -2.5, -0.5, -100000.0]),
    ("( # c\n ( /* d */ 1 ) )", 1),
    ("{ a = (-1); b = ((( [ (-2.5) ] ))); }", {"a": -1, "b": [-2.5]}),
    ('[ (1) (1.5) ("s") (true) (null) ({ a = 1; }) ([ ]) ]', [1, 1.5, "s", True, None, {"a": 1}, []]),
    ("[ [ (-1) ] { a = [ (-2) ]; } ]", [[-1], {"a": [-2]}]),
    ("(-9223372036854775807)", -9223372036854775807),
    # Indentation: the common leading spaces go; a tab is content and ends a
    # line's indentation, in the first line too.
    ("''\n  a\n   b\n''", "a\n b\n"),
    ("''\n\ta\n  b\n''", "\ta\n  b\n"),
    ("''\n  a\n \t\n  b\n''", " a\n\t\n b\n"),
    ("''\t\n  a\n''", "\t\n  a\n"),
    ("''   \n  a\n''", "a\n"),
    ("''  \r\n  a\n''", "\r\na\n"),
    ("''a\n  b\n''", "a\n  b\n"),
    # Blank lines do not count, and keep what lies beyond the indentation.
    ("''\n  a\n\n   \n  b\n''", "a\n\n \nb\n"),
    ("''\n    a\n  \n    b\n''", "a\n\nb\n"),
    # How the string ends: right after a line feed, on a line of spaces only
    # (dropped), or on text.
    ("''\n  a\n''", "a\n"),
    ("''a\n''", "a\n"),
    ("''\n  a\n    ''", "a\n"),
    ("''\n  a\n  b''", "a\nb"),
    ("''\n  a\n     ''", "a\n"),
    # Escapes.
    ("''a''$b''", "a$b"),
    ("''a'''b''", "a''b"),
    ("''a''\\nb''", "a\nb"),
    ("''a''\\rb''", "a\rb"),
    ("''a''\\tb''", "a\tb"),
    ("''a''\\qb''", "aqb"),
    ("''a''\\\\b''", "a\\b"),
    ("''a''\\'b''", "a'b"),
    ("[ ''a''''b'' ]", ["a'''b"]),
    # An escape ends its line's indentation; the text after an escaped line
    # feed continues that line as far as indentation goes.
    ("''\n    a\n  ''\\ b\n''", "  a\n b\n"),
    ("''\n  ''\\ a\n    b\n''", " a\n  b\n"),
    ("''\n  a''\\n   b\n''", "a\n b\n"),
    ("''\n  a\n  ''\\n''", "a\n\n"),
    ("''\n  a\n  ''\\ ''", "a\n "),
    # Single `$` and `'`, comment openers, carriage returns, other text.
    ("''\n  a $b $$ 'a '$ c\n  ''", "a $b $$ 'a '$ c\n"),
    ("''$${a} ''${b} a$''", "$${a} ${b} a$"),
    ("''#a /* b */''", "#a /* b */"),
    ("''\n  a\r\n  b\r\n''", "a\r\nb\r\n"),
    ("''\n  héllo ✓\n''", "héllo ✓\n"),
    ("''''", ""),
    ("'' ''", ""),
    ("'''a''", "'a"),
    ("{ a = ''x''; b = [ ''y'' (''z'') ]; }", {"a": "x", "b": ["y", "z"]}),
]

# Texts that Nix refuses, and so does the reader.
NIX_REFUSES = [
    "[ 1 -1 ]",
    "[ -1 ]",
    "[1-2]",
    "[ -.5 ]",
    "[ 1 - 1 ]",
    "[ (1) -2 ]",
    "[ (-1)-2 ]",
    "{ a = [ 0 -1 ]; }",
    "[ [ -1 ] ]",
    "[ ( ) ]",
    "( 1",
    "( 1 2 )",
    "''abc",
    "''a''''''",
    "''a''\\''",
    "{ ''a'' = 1; }",
]


@pytest.mark.parametrize("text, expected", AS_NIX_READS)
def test_reads_as_nix_does(text, expected):
    result = read_write_read(nixcodec, text, expected)
    assert nix_types(result) == nix_types(expected)


@needs_nix
@pytest.mark.parametrize("text, expected", AS_NIX_READS)
def test_real_nix_reads_the_same(nix_agrees, text, expected):
    nix_agrees(text, expected)


@pytest.mark.parametrize("text", NIX_REFUSES)
def test_refuses_what_nix_refuses(text):
    with pytest.raises(RuntimeError, match=re.escape(SYNTAX_ERROR)):
        nixcodec.loads(text)


@needs_nix
@pytest.mark.parametrize("text", NIX_REFUSES)
def test_real_nix_refuses_them_too(nix_refuses, text):
    nix_refuses(text)


def test_parentheses_at_any_depth():
    assert nixcodec.loads("(" * 100_000 + "-1" + ")" * 100_000) == -1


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
    result = read_write_read(nixcodec, text, expected)
    if isinstance(expected, dict):
        assert list(result) == list(expected)


@pytest.mark.parametrize(
    "text",
    ["", "{ a = 1 }", "let x = 1; in x", "{ a = 1, }", "x: x", "[ 1, 2 ]", "[ 1 -1 ]",
     "{ inherit a; }", "./path", "1 + 2", "{ a = 1; } extra", "\ufeff{ }"],
)
def test_anything_but_nix_data_is_a_syntax_error(text):
    with pytest.raises(RuntimeError) as caught:
        nixcodec.loads(text)
    assert str(caught.value) == SYNTAX_ERROR
    assert nixcodec.loads("{ ok = true; }") == {"ok": True}


def test_merge_error_names_the_single_key():
    with pytest.raises(RuntimeError) as caught:
        nixcodec.loads("{ a.b = 1; a.b.c = 2; }")
    assert str(caught.value) == "nix reader: cannot merge scalar into attrset at key 'b'"


def test_number_errors():
    with pytest.raises(OverflowError, match="9223372036854775808"):
        nixcodec.loads("{ i = 9223372036854775808; }")
    with pytest.raises(IndexError) as caught:
        nixcodec.loads("1.0e400")
    assert str(caught.value) == "stod"


def test_nesting_is_refused_without_crashing():
    with pytest.raises(ValueError, match="nesting deeper than 1000 levels"):
        nixcodec.loads("[ " * 100_000 + "]" * 100_000)
    with pytest.raises(RuntimeError, match="syntax error"):
        nixcodec.loads("[ " * 100_000)


# Error recovery on these texts would cost time growing with the square of
# their length; the reader stops at the first error instead.
@pytest.mark.parametrize("text", ['"' * 80_001, "${" * 40_000, "a = 1; " * 12_000])
def test_costly_syntax_errors_are_refused_quickly(text):
    with pytest.raises(RuntimeError, match="^nix reader: syntax error"):
        nixcodec.loads(text)


def test_load(tmp_path):
    path = tmp_path / "doc.nix"
    path.write_bytes(b"{\r\n  a = [ 1 2 ];\r\n}\r\n")
    assert nixcodec.load(str(path)) == {"a": [1, 2]}
    with pytest.raises(ValueError, match="missing.nix"):
        nixcodec.load(str(tmp_path / "missing.nix"))
    with pytest.raises(ValueError, match="is a directory"):
        nixcodec.load(str(tmp_path))
    assert nixcodec.loads("1") == 1


# Documents whose floats are eighths, which the writer's float_scale digits
# hold exactly (it rounds others), without NUL, which no Nix string can hold.
text = st.text(st.characters(blacklist_categories=("Cs",), blacklist_characters="\x00"))
keys = st.text(st.characters(blacklist_categories=("Cs",), blacklist_characters="\x00"), max_size=8)
eighths = st.integers(min_value=-(2**40), max_value=2**40).map(lambda n: n / 8)
scalars = (
    st.none() | st.booleans() | st.integers(min_value=-(2**63), max_value=2**63 - 1) | eighths | text
)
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


NEGATIVES = {
    "ints": [0, -1, 2, -(2**63)],
    "floats": [-2.5, 0.5, -0.125, -1e20],
    "nested": [[-1, [-2.5]], {"a": [-3], "b": -4}, -5],
    "long": list(range(-12, 0)),
    "bare": -6,
}


@pytest.mark.parametrize("options", OPTION_SETS)
def test_negative_numbers_in_lists_round_trip(options):
    result = nixcodec.loads(nixcodec.dumps(NEGATIVES, **options))
    assert result == NEGATIVES
    assert nix_types(result) == nix_types(NEGATIVES)
