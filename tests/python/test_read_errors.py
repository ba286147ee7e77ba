"""Where reading went wrong, and strict reading.

Every error that a read raises because of the text carries lineno and colno
(from 1, the column in characters) and pos (characters before the place), and
a note that shows the place as Python shows a syntax error, while its type and
text stay what they were. Strict reads refuse what TOML 1.1 (or 1.0, when
asked for), or Nix, refuses, with TOMLDecodeError and NixDecodeError.
"""

import pytest
from conftest import read_write_read

from quarn import nixcodec, tomlcodec

TOML, NIX = tomlcodec.loads, nixcodec.loads


def TOML_1_0(text, strict):
    return tomlcodec.loads(text, strict=strict, toml_version="1.0")


NIX_SYNTAX = "nix reader: syntax error in input (unsupported construct or malformed source)"
TOO_DEEP = ("nesting deeper than 1000 levels of arrays and tables "
            "(or a list or dict that contains itself)")


def read_error(read, text, strict):
    with pytest.raises(Exception) as caught:
        read(text, strict=strict)
    return caught.value


# (read, text, strict, exception type, its message, line, column). Decode
# errors end their message with the place; the others keep their old text.
BROKEN = [
    # Tolerant TOML: a key path through a value, a float out of range, depth.
    (TOML, "a = 1\n[a]\n", False, RuntimeError,
     "key path 'a' runs into an integer at 'a', not a table (at line 2, column 2)", 2, 2),
    (TOML, "a = 1\nb.c = 2\nb.c.d = 3\n", False, RuntimeError,
     "key path 'b.c.d' runs into an integer at 'b.c', not a table (at line 3, column 3)", 3, 3),
    (TOML, "[t]\n[[t]]\n", False, RuntimeError,
     "key path 't' runs into a table at 't', not an array of tables (at line 2, column 3)", 2, 3),
    (TOML, "p = {a = 1, a.b = 2}\n", False, RuntimeError,
     "key path 'a.b' runs into an integer at 'a', not a table (at line 1, column 13)", 1, 13),
    # Found once the section's pairs are read: the header's path, an escaped
    # key among it, outlives the keys of the pairs and inline tables below.
    (TOML, '[t]\nx = 1\n[[t."\\u0078"]]\ny.z = {w.v = 2, "q\\u0041".r = [{s.t = 3}]}\n', False,
     RuntimeError,
     "key path 't.x' runs into an integer at 't.x', not an array of tables (at line 3, column 5)",
     3, 5),
    (TOML, "[[fruit]]\n[fruit]\n", False, RuntimeError,
     "key path 'fruit' runs into an array at 'fruit', not a table (at line 2, column 2)", 2, 2),
    (TOML, "a.b = 'x'\n[a.b.c]\n", False, RuntimeError,
     "key path 'a.b.c' runs into a string at 'a.b', not a table (at line 2, column 4)", 2, 4),
    (TOML, "x = { é = 1 }\nf = 1e400\n", False, IndexError, "stod", 2, 5),
    # The root table is the first level, so the 1000th bracket is too deep.
    (TOML, "a = " + "[" * 1001 + "]" * 1001, False, ValueError, TOO_DEEP, 1, 1004),
    # Strict TOML: syntax errors, found in the tree, at the token at fault.
    (TOML, "a = 1\r\nb = = 2\r\n", True, tomlcodec.TOMLDecodeError,
     "expected a value, found '=' (at line 2, column 5)", 2, 5),
    (TOML, 's = "日本語" x\n', True, tomlcodec.TOMLDecodeError,
     "expected the end of the line, found 'x' (at line 1, column 11)", 1, 11),
    (TOML, "b = tru\n", True, tomlcodec.TOMLDecodeError,
     "expected a value, found 'tru' (at line 1, column 5)", 1, 5),
    (TOML, "x = 03.14\n", True, tomlcodec.TOMLDecodeError,
     "invalid value '03.14' (at line 1, column 5)", 1, 5),
    (TOML, "x = [1, 2\n", True, tomlcodec.TOMLDecodeError,
     "unclosed array (at line 1, column 5)", 1, 5),
    (TOML, "x = {a = 1\n", True, tomlcodec.TOMLDecodeError,
     "unclosed inline table (at line 1, column 5)", 1, 5),
    (TOML, 's = "abc\n', True, tomlcodec.TOMLDecodeError,
     "unclosed string (at line 1, column 5)", 1, 5),
    (TOML, 's = "\\q"\n', True, tomlcodec.TOMLDecodeError,
     "invalid escape \\q (at line 1, column 6)", 1, 6),
    # A string is one token: a fault inside it is found where it lies, even
    # where the parse goes wrong further on.
    (TOML, '"key = x\n', True, tomlcodec.TOMLDecodeError,
     "unclosed string (at line 1, column 1)", 1, 1),
    (TOML, '[t."a b\\ c"]\n', True, tomlcodec.TOMLDecodeError,
     "invalid escape \\ followed by a blank (at line 1, column 8)", 1, 8),
    (TOML, 'k = ["a", "b\\\n', True, tomlcodec.TOMLDecodeError,
     "invalid escape \\ at the end of the line (at line 1, column 13)", 1, 13),
    # Strict TOML: bytes TOML forbids anywhere.
    (TOML, b"a = 'x'\n# caf\xe9\n", True, tomlcodec.TOMLDecodeError,
     "invalid UTF-8 at byte 13 (at line 2, column 6)", 2, 6),
    (TOML, "a = 'x\x07'\n", True, tomlcodec.TOMLDecodeError,
     "control character U+0007 in a string (at line 1, column 7)", 1, 7),
    (TOML, "# x\x7f\n", True, tomlcodec.TOMLDecodeError,
     "control character U+007F in a comment (at line 1, column 4)", 1, 4),
    # Strict TOML: what the grammar lets through.
    (TOML, "a = 1\na = 2\n", True, tomlcodec.TOMLDecodeError,
     "duplicate key 'a' (at line 2, column 1)", 2, 1),
    (TOML, "[t]\nk.l = 1\n[t]\n", True, tomlcodec.TOMLDecodeError,
     "table [t] defined twice (at line 3, column 2)", 3, 2),
    (TOML, "[t.u]\n[t]\nu.v = 1\n", True, tomlcodec.TOMLDecodeError,
     "table 'u' is defined by a header, dotted keys cannot extend it (at line 3, column 1)", 3, 1),
    (TOML, "[t]\nu.v = 1\n[t.u]\n", True, tomlcodec.TOMLDecodeError,
     "table [t.u] already defined by dotted keys (at line 3, column 4)", 3, 4),
    (TOML, "a = [1]\n[[a]]\n", True, tomlcodec.TOMLDecodeError,
     "cannot append to static array 'a' (at line 2, column 3)", 2, 3),
    (TOML, "a = {b = 1}\na.c = 2\n", True, tomlcodec.TOMLDecodeError,
     "cannot extend inline table 'a' (at line 2, column 1)", 2, 1),
    (TOML, "a = 1\n[a.b]\n", True, tomlcodec.TOMLDecodeError,
     "key 'a' is already defined as a value (at line 2, column 2)", 2, 2),
    (TOML, 's = "\\uDFFF"\n', True, tomlcodec.TOMLDecodeError,
     "invalid escape \\uDFFF: U+DFFF is not a character (at line 1, column 6)", 1, 6),
    (TOML, "d = 2023-02-29\n", True, tomlcodec.TOMLDecodeError,
     "invalid date '2023-02-29': there is no such day (at line 1, column 5)", 1, 5),
    (TOML, "d = 10000-01-01\n", True, tomlcodec.TOMLDecodeError,
     "invalid date '10000-01-01': the year needs four digits (at line 1, column 5)", 1, 5),
    (TOML, "s = '''a''''''\n", True, tomlcodec.TOMLDecodeError,
     "too many quotes at the end of a multi-line string (at line 1, column 12)", 1, 12),
    # Strict TOML 1.0: what only TOML 1.1 has, at the first place it shows.
    (TOML_1_0, "a = {x = 1,\n  y = 2}\nb = 3\n", True, tomlcodec.TOMLDecodeError,
     "a newline inside an inline table needs TOML 1.1 (at line 1, column 12)", 1, 12),
    (TOML_1_0, "a = {\r\n}\n", True, tomlcodec.TOMLDecodeError,
     "a newline inside an inline table needs TOML 1.1 (at line 1, column 6)", 1, 6),
    (TOML_1_0, "t = { x = 1, # note\n}\n", True, tomlcodec.TOMLDecodeError,
     "a comment inside an inline table needs TOML 1.1 (at line 1, column 14)", 1, 14),
    (TOML_1_0, "p = {a = [1,\n2], b = {c = 1,}}\n", True, tomlcodec.TOMLDecodeError,
     "a trailing comma in an inline table needs TOML 1.1 (at line 2, column 15)", 2, 15),
    (TOML_1_0, 'esc = "\\e[0m"\n', True, tomlcodec.TOMLDecodeError,
     "the escape \\e needs TOML 1.1 (at line 1, column 8)", 1, 8),
    (TOML_1_0, '"k\\x41" = 1\n', True, tomlcodec.TOMLDecodeError,
     "the escape \\x41 needs TOML 1.1 (at line 1, column 3)", 1, 3),
    (TOML_1_0, 's = """\na\\xFf"""\n', True, tomlcodec.TOMLDecodeError,
     "the escape \\xFf needs TOML 1.1 (at line 2, column 2)", 2, 2),
    (TOML_1_0, "t = 07:32\n", True, tomlcodec.TOMLDecodeError,
     "a time without seconds needs TOML 1.1 (at line 1, column 5)", 1, 5),
    (TOML_1_0, "[a]\nd = [1979-05-27 07:32:00, 1979-05-27T07:32+01:00]\n", True,
     tomlcodec.TOMLDecodeError,
     "a time without seconds needs TOML 1.1 (at line 2, column 27)", 2, 27),
    # Strict TOML: what the reader cannot hold is refused in the same words.
    (TOML, "f = -1e400\n", True, tomlcodec.TOMLDecodeError,
     "float -1e400 is out of range (at line 1, column 5)", 1, 5),
    (TOML, "a = " + "[" * 1001 + "]" * 1001, True, tomlcodec.TOMLDecodeError,
     TOO_DEEP + " (at line 1, column 1004)", 1, 1004),
    # Nix: what is not a syntax error (those are in NIX_SYNTAX_ERRORS below).
    (NIX, "{ a.b = 1; a.b.c = 2; }", False, nixcodec.NixDecodeError,
     "nix reader: cannot merge scalar into attrset at key 'b'", 1, 14),
    (NIX, "[ 9223372036854775808 ]", False, OverflowError,
     "integer 9223372036854775808 is out of the signed 64-bit range", 1, 3),
    (NIX, '{ "é" = 1.0e400; }', False, IndexError, "stod", 1, 9),
    (NIX, "[" * 1001 + "]" * 1001, False, ValueError, TOO_DEEP, 1, 1001),
    # Python refuses broken UTF-8 only as it decodes a string; the place is
    # the first broken byte of a string or name, not one of a comment.
    (NIX, b'# \xfe\n{ a = "x\xff"; }', False, UnicodeDecodeError,
     "'utf-8' codec can't decode byte 0xff in position 1: invalid start byte", 2, 9),
    (NIX, b"{ a = ''\n  x\xff\n''; }", False, UnicodeDecodeError,
     "'utf-8' codec can't decode byte 0xff in position 1: invalid start byte", 2, 4),
    # Strict Nix: attributes defined twice, named as Nix names them.
    (NIX, "{ a = 1; a = 2; }", True, nixcodec.NixDecodeError,
     "attribute 'a' already defined (at line 1, column 10)", 1, 10),
    (NIX, "{ a = null; a.b = 1; }", True, nixcodec.NixDecodeError,
     "attribute 'a.b' already defined (at line 1, column 13)", 1, 13),
    (NIX, "{ a = { b = 1; }; a = { b = 2; }; }", True, nixcodec.NixDecodeError,
     "attribute 'b' already defined (at line 1, column 25)", 1, 25),
    (NIX, '{ "x y".z = 1;\n  "x y".z = 2; }', True, nixcodec.NixDecodeError,
     "attribute '\"x y\".z' already defined (at line 2, column 3)", 2, 3),
    (NIX, "[ { a.b = 1; a.b.c = 2; } ]", True, nixcodec.NixDecodeError,
     "attribute 'a.b.c' already defined (at line 1, column 14)", 1, 14),
    (NIX, "{ a = ({ b = 1; }); a = { b = 2; }; }", True, nixcodec.NixDecodeError,
     "attribute 'b' already defined (at line 1, column 27)", 1, 27),
    # Text quoted from the document shows bytes that are not UTF-8 escaped.
    (TOML, b"a = 1e\xc60\n", True, tomlcodec.TOMLDecodeError,
     "invalid value '1e\\xc60' (at line 1, column 5)", 1, 5),
    (TOML, b"[a]\nb = 1x\xe2\x82\nc = 1\n", True, tomlcodec.TOMLDecodeError,
     "invalid value '1x\\xe2\\x82' (at line 2, column 5)", 2, 5),
    # At the end of the text, recovery takes the broken bytes into the error,
    # which they are then taken to cause.
    (TOML, b"[a]\nb = 1x\xe2\x82\n", True, tomlcodec.TOMLDecodeError,
     "invalid UTF-8 at byte 10 (at line 2, column 7)", 2, 7),
    (NIX, b'{ "\xff" = 1; "\xff" = 2; }', True, nixcodec.NixDecodeError,
     "attribute '\"\\xff\"' already defined (at line 1, column 12)", 1, 12),
    (NIX, b'{ "\xff" = 1; "\xff".b = 2; }', False, nixcodec.NixDecodeError,
     "nix reader: cannot merge scalar into attrset at key '\\xff'", 1, 12),
]


@pytest.mark.parametrize("read, text, strict, kind, message, line, column", BROKEN)
def test_errors_say_where(read, text, strict, kind, message, line, column):
    error = read_error(read, text, strict)
    assert type(error) is kind
    assert (str(error), error.lineno, error.colno) == (message, line, column)
    doc = text.decode("utf-8", "replace") if isinstance(text, bytes) else text
    assert error.pos == len("".join(doc.splitlines(keepends=True)[: line - 1])) + column - 1
    assert error.__notes__[0].splitlines()[0] == f"  line {line}, column {column}"


@pytest.mark.parametrize(
    "read, text, strict",
    [(read, text, strict) for read, text, strict, kind, *_ in BROKEN
     if kind in (tomlcodec.TOMLDecodeError, nixcodec.NixDecodeError)],
)
def test_decode_errors_carry_the_text_and_the_problem(read, text, strict):
    error = read_error(read, text, strict)
    doc = text.decode("utf-8", "replace") if isinstance(text, bytes) else text
    assert error.doc == doc
    # Strict reads' refusals end with their place; Nix's other errors keep
    # the text they have always had.
    place = f" (at line {error.lineno}, column {error.colno})" if strict else ""
    assert str(error) == error.msg + place
    assert doc.splitlines(keepends=True)[error.lineno - 1][error.colno - 1] == doc[error.pos]


def test_decode_error_classes():
    assert issubclass(tomlcodec.TOMLDecodeError, ValueError)
    assert issubclass(nixcodec.NixDecodeError, RuntimeError)
    assert tomlcodec.TOMLDecodeError.__module__ == "quarn.tomlcodec"
    assert nixcodec.NixDecodeError.__module__ == "quarn.nixcodec"


LONG_LINE = "x = [" + "1, " * 60 + "= 1]"


@pytest.mark.parametrize(
    "text, note",
    [
        ("a = 1\nb = = 2\n", "  line 2, column 5\n    b = = 2\n        ^"),
        # Leading blanks are dropped; a tab before the caret is kept under it.
        ("a = 1\n  \tb\t= = 2\n", "  line 2, column 8\n    b\t= = 2\n     \t  ^"),
        # Control characters show as U+FFFD.
        ("s = 'a\x00b'\n", "  line 1, column 7\n    s = 'a\ufffdb'\n          ^"),
        # A long line shows as a window around the column, which is 50
        # characters into it.
        (LONG_LINE + "\n", "  line 1, column 186\n    ..." + LONG_LINE[135:] + "\n" + " " * 57 + "^"),
    ],
)
def test_note_shows_the_line_and_a_caret(text, note):
    assert read_error(TOML, text, True).__notes__ == [note]


def test_note_of_load_names_the_file(tmp_path):
    path = tmp_path / "settings.toml"
    path.write_text("[server]\nport = 80\nport = 81\n")
    with pytest.raises(tomlcodec.TOMLDecodeError) as caught:
        tomlcodec.load(str(path), strict=True)
    assert caught.value.__notes__ == [
        f'  File "{path}", line 3, column 1\n    port = 81\n    ^'
    ]
    path.write_text("{\n  a = 1\n}\n")
    with pytest.raises(RuntimeError) as caught:
        nixcodec.load(str(path))
    assert caught.value.__notes__ == [f'  File "{path}", line 2, column 8\n    a = 1\n         ^']


def test_errors_not_about_the_text_have_no_place(tmp_path):
    for read in (tomlcodec.load, nixcodec.load):
        with pytest.raises(ValueError) as caught:
            read(str(tmp_path / "missing"), strict=True)
        assert not hasattr(caught.value, "lineno")
        assert not hasattr(caught.value, "__notes__")


def test_the_module_stays_usable_after_an_error():
    with pytest.raises(tomlcodec.TOMLDecodeError):
        TOML("a = 1\na = 2\n", strict=True)
    assert TOML("a = 1\n", strict=True) == {"a": 1}
    assert TOML("a = 1\na = 2\n") == {"a": 2}
    with pytest.raises(nixcodec.NixDecodeError):
        NIX("{ a = 1; a = 2; }", strict=True)
    assert NIX("{ a = 1; a = 2; }") == {"a": 2}


@pytest.mark.parametrize("read", [TOML, NIX, tomlcodec.load, nixcodec.load])
def test_strict_is_a_keyword_only_argument(read):
    with pytest.raises(TypeError):
        read("x", True)


# TOML 1.0 that the strict reader accepts exactly as the tolerant one reads it.
@pytest.mark.parametrize(
    "text",
    [
        "[fruit]\napple.color = 'red'\napple.taste.sweet = true\n[fruit.apple.texture]\nsmooth = true\n",
        "[x.y.z]\n[x]\ny.w = 1\n",
        "[[a]]\n[a.b]\nc = 1\n[[a.d]]\n[[a]]\n[a.b]\nc = 2\n",
        "a = {b.c = 1, b.d = 2}\n",
        "s = \"\"\"lol\\\"\"\"\"\"\"\nt = '''x'''''\n",
        "d = 2024-02-29\nt = 1979-05-27T00:32:00.999999-07:00\n",
        's = "\\uD7FF\\uE000\\U0010FFFF"\n',
        "a = 'x'\r\n# comment\r\n",
    ],
)
def test_strict_reads_valid_toml_as_the_tolerant_reader_does(text):
    assert TOML(text, strict=True) == TOML(text)
    assert TOML(text, strict=True, toml_version="1.0") == TOML(text)


# What TOML 1.1 adds, read alike by tolerant and strict reads; a strict read
# of TOML 1.0 refuses each (above).
@pytest.mark.parametrize(
    "text, expected",
    [
        ("a = {x = 1,\n  y = 2}\nb = 3\n", {"a": {"x": 1, "y": 2}, "b": 3}),
        ('esc = "\\e[0m"\nc = 1\n', {"esc": "\x1b[0m", "c": 1}),
        ("t = 07:32\nc = 1\n", {"t": "07:32", "c": 1}),
        ("a = { # one\n  x = [1,\n    2], # two\n\n  y = {z = 1,},\n}\n",
         {"a": {"x": [1, 2], "y": {"z": 1}}}),
        ('"\\x41\\e" = "\\x00\\xe9\\xFF"\nm = """\\x41\\\n  \\e"""\n',
         {"A\x1b": "\x00\xe9\xff", "m": "A\x1b"}),
        ("d = [1979-05-27 07:32, 1979-05-27T07:32Z, 1979-05-27t07:32-07:00]\n",
         {"d": ["1979-05-27 07:32", "1979-05-27T07:32Z", "1979-05-27t07:32-07:00"]}),
    ],
)
@pytest.mark.parametrize("strict", [False, True])
def test_toml_1_1_reads_alike_tolerant_and_strict(text, expected, strict):
    read_write_read(tomlcodec, text, expected, strict=strict)


# Nix that Nix reads: bindings of one set merge while no key repeats.
@pytest.mark.parametrize(
    "text, expected",
    [
        ("{ a = { b = 1; }; a = { c = 2; }; }", {"a": {"b": 1, "c": 2}}),
        ("{ a.c = 2; a = { b = 1; }; }", {"a": {"c": 2, "b": 1}}),
        ("{ a = { x = { p = 1; }; }; a.x.q = 2; }", {"a": {"x": {"p": 1, "q": 2}}}),
        ("{ a.b = 1; a.c = 2; }", {"a": {"b": 1, "c": 2}}),
        ("{ a = ({ b = 1; }); a = { c = 2; }; }", {"a": {"b": 1, "c": 2}}),
    ],
)
def test_strict_nix_merges_as_nix_does(text, expected):
    assert read_write_read(nixcodec, text, expected, strict=True) == NIX(text)


CODE_NOT_DATA = (" is Nix code, not data: the reader takes attribute sets, lists, strings, "
                 "numbers, booleans and null only")
AS_STRING = "; quote it to read it as a string"
IN_PARENTHESES = "; a negative number in a list goes in parentheses: `(-1)`"


LONG = "{\n" + "".join(f"  k{i} = [ {i} ];\n" for i in range(2_000)) + "}\n"
LIST = "[\n" + "  1\n" * 5_000 + "  { a = 1 }\n"
NESTED = "{\n" + "".join(f'  k{i} = [ {i} "v{i}" {{ x = {i}; }} ];\n' for i in range(1_000)) + "}\n"
TAIL = " [ 1 2 3 ]" * 40_000


# Where a Nix syntax error is placed: where the text went wrong, at the first
# token that no valid text goes on with, or right after the text before it
# where one token is missing there, or where the text ends too soon. The
# error nodes of the parser's recovery can begin well before that, at the
# start of the text at worst. A construct of the Nix language that causes
# the error carries a note naming it, after the note of the place: the
# construct, or the token after its first word when that word is data on its
# own (a key `inherit`). Strings and comments are content, whatever they
# hold. (text, line, column, note)
NIX_SYNTAX_ERRORS = [
    # Malformed data.
    ("{ a = 1 }", 1, 8, None),  # the missing ";"
    ("{ a =; }", 1, 6, None),
    ('{ "a"b = 1; }', 1, 6, None),
    ('{ a = "x; b = 2; }', 1, 7, None),  # the quote with no end
    ('[ "a" "b ]', 1, 7, None),
    ("{\n  a = 1\n  b = 2;\n}", 3, 3, None),
    ("{\n  a = [ 1 2;\n}", 2, 12, None),
    ("{ a = 1.5e-3 }\n  b = -1;", 1, 13, None),
    ('{ a = "let ${x}"; /* with x; */ b = = 1; }', 1, 37, None),
    ("{ a = ''x: ${y}''; b = 1 }", 1, 25, None),
    # The runtime skips a byte-order mark before the grammar sees it.
    ("\ufeff{ }", 1, 1, None),
    # The text ends too soon: right after its last token, comments included.
    ("{ a = 1; b = [ 1 2 ", 1, 19, None),
    ("{ a = 1;\n  # done\n\n", 2, 9, None),
    # Long texts, whose parse stops at the first error, and the reader reads
    # again only as far as it had read.
    (LONG[:LONG.index("1500 ];") + 4], 1_502, 17, None),
    (LONG.replace("[ 1200 ];", "[ 1200 ]"), 1_203, 3, None),
    (LONG.replace("[ 1200 ];", '"x;'), 1_202, 11, None),
    (LIST, 5_002, 10, None),  # the missing ";"
    (LIST + '"' * 20_001, 5_002, 10, None),
    (LIST + "${" * 10_000, 5_002, 10, None),
    # Errors that the runtime recovers from at once and would report only at
    # the end of the text: the reader stops its parse near them all the same
    # (the C++ reader tests check how near).
    ("let" + TAIL, 1, 1, "`let`" + CODE_NOT_DATA),
    ("]" + TAIL, 1, 1, None),
    ("{ a = 1 }" + TAIL, 1, 8, None),
    ("[ 1 -1 ]" + TAIL, 1, 5, "the operator `-`" + CODE_NOT_DATA + IN_PARENTHESES),
    ("x: " + TAIL, 1, 1, "a function (`x: ...`)" + CODE_NOT_DATA),
    # A string opened there pairs its quote with every later one, which turns
    # the rest of the text inside out: strings between them, names outside.
    (NESTED.replace("x = 290;", 'x = 290"\\;'), 292, 32, None),
    # Constructs of the Nix language.
    ("let x = 1; in x", 1, 1, "`let`" + CODE_NOT_DATA),
    ("rec { a = 1; }", 1, 1, "`rec`" + CODE_NOT_DATA),
    ("{ a = rec { b = 1; }; }", 1, 7, "`rec`" + CODE_NOT_DATA),
    ("{ inherit a; }", 1, 11, "`inherit`" + CODE_NOT_DATA),
    ("with pkgs; [ hello ]", 1, 1, "`with`" + CODE_NOT_DATA),
    ("x: x", 1, 1, "a function (`x: ...`)" + CODE_NOT_DATA),
    ("{ a = x: x; }", 1, 7, "a function (`x: ...`)" + CODE_NOT_DATA),
    ("{ pkgs, lib, ... }:\n{\n  a = 1;\n}", 1, 7,
     "a function (`{ ... }: ...`)" + CODE_NOT_DATA),
    ("args@{ a }: a", 1, 1, "a function (`args@{ ... }: ...`)" + CODE_NOT_DATA),
    ("{ a = ./foo.nix; }", 1, 7, "a path (`./foo.nix`)" + CODE_NOT_DATA + AS_STRING),
    ("{ a = <nixpkgs>; }", 1, 7, "a path (`<nixpkgs>`)" + CODE_NOT_DATA + AS_STRING),
    ("{ a = https://example.org/x; }", 1, 7,
     "a URL without quotes (`https://example.org/x`)" + CODE_NOT_DATA + AS_STRING),
    ("{ a = 1 + 2; }", 1, 9, "the operator `+`" + CODE_NOT_DATA),
    ("{ a = [ 1 ] ++ [ 2 ]; }", 1, 13, "the operator `++`" + CODE_NOT_DATA),
    ("{ a = { b = 1; } // { c = 2; }; }", 1, 18, "the operator `//`" + CODE_NOT_DATA),
    ("[ 1 -1 ]", 1, 5, "the operator `-`" + CODE_NOT_DATA + IN_PARENTHESES),
    # Constructs that begin in the token before the error.
    ("{ a: 1; }", 1, 4, "a function (`a: ...`)" + CODE_NOT_DATA),
    ("{ w == 1; }", 1, 6, "the operator `==`" + CODE_NOT_DATA),
    ("[ true- false ]", 1, 7, "the operator `-`" + CODE_NOT_DATA + IN_PARENTHESES),
]


def short_id(value):
    if isinstance(value, str) and len(value) > 40:
        return repr(value[:20] + "..." + value[-12:])
    return None


@pytest.mark.parametrize("text, line, column, note", NIX_SYNTAX_ERRORS, ids=short_id)
def test_where_nix_syntax_errors_are(text, line, column, note):
    error = read_error(NIX, text, False)
    assert type(error) is nixcodec.NixDecodeError
    assert (str(error), error.msg, error.lineno, error.colno) == (
        NIX_SYNTAX, NIX_SYNTAX, line, column)
    assert error.doc == text
    lines = text.splitlines(keepends=True)
    assert error.pos == len("".join(lines[: line - 1])) + column - 1
    assert lines[line - 1][column - 1:column] == text[error.pos:error.pos + 1]
    assert error.__notes__[0].splitlines()[0] == f"  line {line}, column {column}"
    assert error.__notes__[1:] == ([note] if note else [])


def test_every_nix_read_error_that_is_a_runtime_error_is_a_nix_decode_error():
    assert issubclass(nixcodec.NixDecodeError, RuntimeError)
    for text in ("{ a = 1 }", "{ a.b = 1; a.b.c = 2; }"):
        with pytest.raises(nixcodec.NixDecodeError):
            nixcodec.loads(text)
