import math
import struct
import subprocess
import sys

import pytest
from compat import tomllib
from conftest import read_write_read
from hypothesis import given, settings, strategies as st

from quarn import tomlcodec


@pytest.mark.parametrize(
    "text, expected",
    [
        ("", {}),
        ("\n\n# only a comment\n   \n", {}),
        ("a = 1\na = 2\nb = 3\n", {"a": 2, "b": 3}),
        ("a.b = 1\na.c = 2\n", {"a": {"b": 1, "c": 2}}),
        ("a.b = 1\na = 5\n", {"a": 5}),
        ("[x]\np = 1\n[y]\n[x]\nq = 2\n", {"x": {"p": 1, "q": 2}, "y": {}}),
        ("[x.y]\np = 1\n[x]\nq = 2\n", {"x": {"y": {"p": 1}, "q": 2}}),
        ("[[t]]\nn = 1\n[[t]]\nn = 2\n", {"t": [{"n": 1}, {"n": 2}]}),
        ("t = [1]\n[[t]]\nn = 1\n", {"t": [1, {"n": 1}]}),
        ("[[a.b]]\n", {"a": {"b": [{}]}}),
        ("b = 1\n[a]\nx = 1\n[z]\n[a.y]\n", {"b": 1, "a": {"x": 1, "y": {}}, "z": {}}),
        ('"a.b".c = 1\n', {"a.b": {"c": 1}}),
        ("a . b = 1\n", {"a": {"b": 1}}),
        ('"a\\tb" = 1\n', {"a\tb": 1}),
        ("'a\\tb' = 1\n", {"a\\tb": 1}),
        ('"" = 1\n', {"": 1}),
        ("true = 1\n123 = 2\n1979-05-27 = 3\n", {"true": 1, "123": 2, "1979-05-27": 3}),
        # Array-of-tables paths continue in the array's last table.
        (
            "[[fruit]]\nname = 'apple'\n[fruit.physical]\ncolor = 'red'\n"
            "[[fruit.variety]]\nname = 'red delicious'\n[[fruit]]\nname = 'banana'\n",
            {"fruit": [
                {"name": "apple", "physical": {"color": "red"},
                 "variety": [{"name": "red delicious"}]},
                {"name": "banana"},
            ]},
        ),
    ],
)
def test_document_structure(text, expected):
    result = read_write_read(tomlcodec, text, expected)
    assert list(result) == list(expected)


def test_key_order_follows_the_document():
    result = tomlcodec.loads("b = 1\n[a]\nx = 1\n[z]\n[a.y]\n")
    assert list(result) == ["b", "a", "z"]
    assert list(result["a"]) == ["x", "y"]


@pytest.mark.parametrize(
    "text",
    [
        "a = 1\n[a]\n",
        "a = 1\na.b = 2\n",
        "[t]\n[[t]]\n",
        "p = {a = 1, a.b = 2}\n",
        "[[fruit]]\n[fruit]\n",
    ],
)
def test_a_key_path_through_a_non_table_raises_runtime_error(text):
    with pytest.raises(RuntimeError, match="^key path .* runs into .*, not (a table|an array of tables) \\(at line"):
        tomlcodec.loads(text)
    assert tomlcodec.loads("still = 'usable'") == {"still": "usable"}


@pytest.mark.parametrize(
    "text, expected",
    [
        ("b = true", True),
        ("b = false", False),
        ("d = 1979-05-27T07:32:00-08:00", "1979-05-27T07:32:00-08:00"),
        ("d = 1979-05-27 07:32:00", "1979-05-27 07:32:00"),
        ("d = 1979-05-27t07:32:00.5z", "1979-05-27t07:32:00.5z"),
        ("t = 00:32:00.999999", "00:32:00.999999"),
        ("d = 1979-05-27", "1979-05-27"),
        ("i = 1_000", 1000),
        ("i = +99", 99),
        ("i = -17", -17),
        ("i = -0", 0),
        ("i = 0xDEAD_beef", 3735928559),
        ("i = 0o755", 493),
        ("i = 0b1101", 13),
        ("i = -9223372036854775808", -(2**63)),
        ("i = 9223372036854775807", 2**63 - 1),
        ("i = 0x7FFFFFFFFFFFFFFF", 2**63 - 1),
        ("f = 1_000.5", 1000.5),
        ("f = 6.626e-34", 6.626e-34),
        ("f = 5e+22", 5e22),
        ("f = 5e-324", 5e-324),
        ("f = -inf", -math.inf),
        ("f = +inf", math.inf),
        ('s = "a\\tb"', "a\tb"),
        ('s = "\\u00e9\\U0001F600"', "é😀"),
        ('s = "x\\\\y"', "x\\y"),
        ('s = "\\b\\f\\n\\r\\""', "\b\f\n\r\""),
        ("s = 'C:\\path'", "C:\\path"),
        ('s = "#fff"', "#fff"),
        ("s = '#fff'", "#fff"),
        ('s = """\nabc"""', "abc"),
        ('s = """\r\nabc"""', "abc"),
        ('s = """\n\nabc"""', "\nabc"),
        ('s = """a\\\n   b"""', "ab"),
        ('s = """a\\   \n\n  \t b"""', "ab"),
        ('s = """a ""b"" ""c"""', 'a ""b"" ""c'),
        ('s = """x"""""', 'x""'),
        ('s = """"""', ""),
        ("s = '''\nC:\\path\\'''", "C:\\path\\"),
        ("s = ''''''''", "''"),
        ('s = """\n# not a comment "quoted"\n"""', '# not a comment "quoted"\n'),
        ('a = [1, "x", [2, 3], {k = 1}]', [1, "x", [2, 3], {"k": 1}]),
        ("a = [\n1, # one\n2, # two\n]", [1, 2]),
        ("a = []", []),
        ("a = {}", {}),
        ("a = {x = 1, y.z = 2}", {"x": 1, "y": {"z": 2}}),
        ("a = {a = 1, a = 2}", {"a": 2}),
        ("a = {a.b = 1, a = 2}", {"a": 2}),
    ],
)
def test_values(text, expected):
    read_write_read(tomlcodec, text + "\n", {text.split(" ")[0]: expected})
    read_write_read(tomlcodec, text, {text.split(" ")[0]: expected})


def test_float_edges():
    result = read_write_read(tomlcodec, "z = -0.0\nn = -nan\np = +nan",
                             {"z": -0.0, "n": math.nan, "p": math.nan})
    assert math.copysign(1, result["z"]) == -1
    for key in "np":
        assert struct.pack(">d", result[key]) == struct.pack(">Q", 0x7FF8000000000000)


@pytest.mark.parametrize("literal", ["1e400", "-1e400", "1" + "0" * 400 + ".0"])
def test_floats_beyond_the_largest_double_raise(literal):
    with pytest.raises(IndexError) as caught:
        tomlcodec.loads(f"f = {literal}")
    assert str(caught.value) == "stod"
    with pytest.raises(tomlcodec.TOMLDecodeError, match="out of range"):
        tomlcodec.loads(f"f = {literal}", strict=True)


@pytest.mark.parametrize(
    "literal",
    ["1e-400", "-1e-400", "0." + "0" * 400 + "1", "-0.1e-323", "1_000e-327", "3e-324", "1e-310",
     "0.0001e-99999999999999999999", "-1000e-1000000"],
)
@pytest.mark.parametrize("strict", [False, True])
def test_floats_below_the_smallest_double_read_as_the_nearest_double(literal, strict):
    """Zero with the literal's sign, or the nearest subnormal, as float()
    and every TOML reader read it."""
    value = tomlcodec.loads(f"f = {literal}", strict=strict)["f"]
    expected = float(literal.replace("_", ""))
    assert value == expected and math.copysign(1, value) == math.copysign(1, expected)


@pytest.mark.parametrize("escape", ["\\uD800", "\\uDFFF", "\\U00110000", "\\UFFFFFFFF"])
def test_escapes_that_name_no_scalar_value_decode_to_replacement_character(escape):
    read_write_read(tomlcodec, f's = "a{escape}b"', {"s": "a\ufffdb"})


@pytest.mark.parametrize(
    "text, expected",
    [
        # Syntax errors raise nothing; what the parser built around them is read.
        ("a = 1\nb = = 2\nc = 3\n", {"a": 1, "c": 3}),
        ("a = 1\n[t\nx = 1\n[u]\ny = 2\n", {"a": 1, "u": {"y": 2}}),
        ('x = 1\ny = "a\\qb"\n', {"x": 1}),
        ("x = [1, 2,,]\ny = 1\n", {"y": 1}),
    ],
)
def test_syntax_errors_are_skipped(text, expected):
    result = tomlcodec.loads(text)
    for key, value in expected.items():
        assert result[key] == value


# A byte order mark before the first byte is skipped, by every read and by
# both versions; anywhere else it is a character like any other.
@pytest.mark.parametrize(
    "text, expected",
    [
        (b"\xef\xbb\xbf# a comment first\na = 1\n", {"a": 1}),
        (b"\xef\xbb\xbfa=1# a comment after the pair\n", {"a": 1}),
        (b"\xef\xbb\xbf[t]\nb = 'x'\n", {"t": {"b": "x"}}),
        (b"\xef\xbb\xbf", {}),
        (b"a = '\xef\xbb\xbf'\n", {"a": "\ufeff"}),
    ],
)
@pytest.mark.parametrize("options", [{}, {"strict": True}, {"strict": True, "toml_version": "1.0"}])
def test_a_leading_byte_order_mark_is_skipped(text, expected, options):
    assert tomlcodec.loads(text, **options) == expected
    assert tomlcodec.loads(text.decode("utf-8"), **options) == expected


def test_nesting_is_refused_beyond_the_limit_without_crashing():
    ok = "a = " + "[" * 999 + "]" * 999
    assert tomlcodec.loads(ok)["a"] is not None
    for text in [
        "a = " + "[" * 100_000 + "]" * 100_000,
        "a = " + "{b = " * 50_000 + "1" + "}" * 50_000,
        "a" + ".a" * 100_000 + " = 1",
        "[" + "a." * 100_000 + "a]",
    ]:
        with pytest.raises(ValueError, match="nesting deeper than 1000 levels"):
            tomlcodec.loads(text)
    # Unclosed brackets are a syntax error, read tolerantly.
    assert tomlcodec.loads("a = " + "[" * 100_000) == {}


# The tables that dotted keys and headers create count towards the limit like
# nested brackets do, so no deeper tree is built; the root is level 1.
DOTTED_999 = ".".join(["k"] * 999)
DEEP_INLINE = "x = " + "{a = " * 990 + "1" + "}" * 990  # its innermost table at level 991


@pytest.mark.parametrize(
    "text, readable",
    [
        ("a" + ".a" * 999 + " = 1", True),  # 999 tables below the root
        ("a" + ".a" * 1000 + " = 1", False),
        ("[a" + ".a" * 998 + "]", True),
        ("[a" + ".a" * 999 + "]", False),
        ("[[a" + ".a" * 997 + "]]", True),  # 998 tables and the array
        ("[[a" + ".a" * 998 + "]]", False),
        ("[a" + ".a" * 997 + "]\nb = []", True),
        ("[a" + ".a" * 997 + "]\nb = [[]]", False),
        ("[a" + ".a" * 997 + "]\nb.c = 1", True),
        ("[a" + ".a" * 997 + "]\nb.c.d = 1", False),
        ("x = {a" + ".a" * 998 + " = 1}", True),
        ("x = {a" + ".a" * 999 + " = 1}", False),
        # Each array of tables that a header passes through adds two levels.
        ("[[a]]\n[[a.a]]\n[a.a" + ".a" * 995 + "]", True),
        ("[[a]]\n[[a.a]]\n[a.a" + ".a" * 996 + "]", False),
        # A header may lead into an inline table; its depth counts.
        (DEEP_INLINE + "\n[x" + ".a" * 989 + "]\ny" + ".y" * 9 + " = 1", True),
        (DEEP_INLINE + "\n[x" + ".a" * 989 + "]\ny" + ".y" * 10 + " = 1", False),
    ],
)
def test_tables_from_dotted_keys_and_headers_count_towards_the_nesting_limit(text, readable):
    if readable:
        tomlcodec.loads(text)
    else:
        with pytest.raises(ValueError, match="nesting deeper than 1000 levels"):
            tomlcodec.loads(text)


@pytest.mark.parametrize(
    "text, column",
    [
        ("a" + ".a" * 1000 + " = 1", 1999),
        ("[a" + ".a" * 999 + "]", 2000),
        ("[[a" + ".a" * 998 + "]]", 1999),
        ("[[a]]\n[[a.a]]\n[a.a" + ".a" * 996 + "]", 1996),
        ("[a" + ".a" * 997 + "]\nb.c.d = 1", 3),
    ],
)
def test_strict_reads_count_them_too_at_the_key_too_deep(text, column):
    with pytest.raises(tomlcodec.TOMLDecodeError) as error:
        tomlcodec.loads(text, strict=True)
    assert error.value.msg.startswith("nesting deeper than 1000 levels")
    assert error.value.colno == column


def test_nesting_through_dotted_keys_in_inline_tables_is_refused_without_crashing():
    # Each inline table adds 999 dotted levels: 200 of them once made a tree
    # of about 200,000 levels, whose destruction overflowed the stack.
    text = "a = " + ("{ " + DOTTED_999 + " = ") * 200 + "1" + " }" * 200 + "\n"
    program = (
        "import sys\nfrom quarn import tomlcodec\n"
        "try:\n    tomlcodec.loads(sys.stdin.read())\n"
        "except ValueError as error:\n    print(error)\n"
    )
    run = subprocess.run([sys.executable, "-c", program], input=text, capture_output=True,
                         text=True, check=False)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("nesting deeper than 1000 levels")


# On these texts error recovery would cost time growing with the square of
# their length; the reader gives up after a linear amount of work instead.
@pytest.mark.parametrize(
    "text", ["a\x01" * 10_000, "a = 1\r" * 16_000, "".join(f"k{i} = tru\n" for i in range(12_000))]
)
def test_costly_syntax_errors_give_up_naming_the_byte(text):
    with pytest.raises(ValueError) as error:
        tomlcodec.loads(text)
    message = str(error.value)
    prefix = "toml reader: too many syntax errors to recover from, gave up at byte "
    assert message.startswith(prefix)
    assert 0 < int(message.removeprefix(prefix)) < len(text)
    assert tomlcodec.loads("a = 1") == {"a": 1}


# A strict read names the bytes TOML forbids when they come first, and says
# where it gave up otherwise.
@pytest.mark.parametrize(
    "text, message",
    [
        ("a\x01" * 10_000, "control character U+0001"),
        ("".join(f"k{i} = tru\n" for i in range(12_000)), "too many syntax errors to recover from"),
    ],
)
def test_costly_syntax_errors_in_strict_reads(text, message):
    with pytest.raises(tomlcodec.TOMLDecodeError) as error:
        tomlcodec.loads(text, strict=True)
    assert error.value.msg == message
    assert 0 <= error.value.pos < len(text)


# Error recovery can join a broken key to the value of the next line or cut a
# value short; such a pair is left out, and so is the section of a broken
# header, but the clean pairs and sections around them are kept.
@pytest.mark.parametrize(
    "text, expected",
    [
        ("b = tru\nc = 2\n", {}),
        ('b = "a\x01"\nc = 2\n', {}),
        (b'a = 1\nb = "\xff"\nc = [1, 2]\n', {"a": 1}),
        # Recovery over the broken time takes the next line with it.
        ("b = 1979-05-27T25:00:00\nc = 2\n", {}),
        ("a = 1 b = 2\nc = 3\n", {"c": 3}),
        ("x y = 1\nz = 2\n", {"z": 2}),
        ("a = {b = 1, c = }\nd = 1\n", {"d": 1}),
        # An inline table may go on over lines, so an unclosed one takes the
        # rest of the text with it.
        ("z = 0\na = {x = 1\nb = 2\n[t]\nc = 3\n", {"z": 0}),
        ("[a]\nb = 1\nc = tru\nd = 3\ne = 4\n", {"a": {"b": 1, "e": 4}}),
        ("[a]\n=1\nb = 2\n", {"a": {"b": 2}}),
        # Recovery takes the next header into the broken one's section.
        ('[a."\x01"]\nb = 2\n[c]\nd = 3\n', {}),
        ('[a."\x01"]\nb = 2\n\n[c]\nd = 3\n[e]\nf = 4\n', {"e": {"f": 4}}),
        ("[a b]\nx = 1\n", {}),
        ("[a]] \nx = 1\n", {}),
        ("[a.]\nx = 1\n", {}),
        ("[ \x01 a]\nb = 1\n", {}),
        ("[[a]] x\ny = 1\n[b]\nc = 1\n", {"b": {"c": 1}}),
        # The opening bracket of a broken header may end up before the name
        # of the next one; that header is still whole on its line.
        ("a = 1\n[t\nx = 1\n[u]\ny = 2\n", {"a": 1, "u": {"y": 2}}),
        # A header broken so that recovery keeps the pairs after it apart:
        # they are not given to the table before it.
        ("a = 1\n[t\nx = 1\n", {"a": 1}),
        ("[s]\na = 1\n[t\nx = 1\n", {}),
        ("c = 3\n  [ a . b ] # note\nb = 1\n", {"c": 3, "a": {"b": {"b": 1}}}),
        # A header after a broken pair keeps its pairs, even where the pair
        # runs on into the next line or leaves a string open.
        ("[a]\nkey =\n 1\n\n[a.extend]\nkey = 2\n", {"a": {"extend": {"key": 2}}}),
        ('[t]\nx.y = "open\n\n[u.v]\nname = "n"\n', {"t": {}, "u": {"v": {"name": "n"}}}),
        ("[t]\nx = '42\n\n[t.u]\ny = 43\n", {"t": {"u": {"y": 43}}}),
    ],
)
def test_a_broken_pair_or_header_never_gives_a_key_another_value(text, expected):
    read_write_read(tomlcodec, text, expected)


def test_none_written_by_dumps_does_not_read_back():
    # ::None:: is no TOML value: a pair holding it does not parse, so the
    # reader keeps only the headers it can see around the errors.
    text = tomlcodec.dumps({"a": None, "b": [1, None], "c": {"d": None}})
    assert text == "a = ::None::\nb = [1, ::None::]\n\n[c]\nd = ::None::\n"
    assert tomlcodec.loads(text) == {"c": {}}


def test_results_of_successive_reads_are_independent():
    first = tomlcodec.loads("a = [1, 2]\n[t]\nk = 'v'")
    second = tomlcodec.loads("b = 'x' " + "#" * 10_000)
    assert first == {"a": [1, 2], "t": {"k": "v"}}
    assert second == {"b": "x"}


def test_invalid_utf8_is_a_syntax_error():
    # The lexer does not accept bytes that are not UTF-8, so they never reach
    # a string of the result.
    assert tomlcodec.loads(b'a = 1\ns = "\xff\xfe"\n') == {"a": 1}


def test_load(tmp_path):
    path = tmp_path / "doc.toml"
    path.write_bytes(b"a = 1\r\nb = '''\r\nx\r\ny'''\r\n")
    assert tomlcodec.load(str(path)) == {"a": 1, "b": "x\r\ny"}
    assert tomlcodec.load(filepath=str(path).encode()) == {"a": 1, "b": "x\r\ny"}
    (tmp_path / "empty.toml").write_bytes(b"")
    assert tomlcodec.load(str(tmp_path / "empty.toml")) == {}
    missing = str(tmp_path / "missing.toml")
    with pytest.raises(ValueError, match="missing.toml"):
        tomlcodec.load(missing)
    with pytest.raises(ValueError, match="is a directory"):
        tomlcodec.load(str(tmp_path))
    assert tomlcodec.loads("ok = true") == {"ok": True}


# Documents of the kinds the writer round-trips: tables at the root, keys of
# any text, and values without None.
scalars = (
    st.text()
    | st.integers(min_value=-(2**63), max_value=2**63 - 1)
    | st.floats(allow_nan=False, allow_infinity=False)
    | st.booleans()
)
values = st.recursive(
    scalars,
    lambda inner: st.lists(inner, max_size=8) | st.dictionaries(st.text(), inner, max_size=6),
    max_leaves=30,
)
documents = st.dictionaries(st.text(), values, max_size=8)


@settings(max_examples=300, deadline=None)
@given(documents)
def test_round_trip_through_dumps_and_loads(doc):
    text = tomlcodec.dumps(doc)
    assert tomlcodec.loads(text) == doc
    assert tomllib.loads(text) == doc


# Long texts are read in sections cut before header lines (and before key
# lines ahead of the first header); none of that shows in what a read yields.
def long_lock_file(packages, newline="\n"):
    """A lock file of about 250 bytes a package, with what cutting a text
    must respect: lines that look like headers inside multi-line strings and
    arrays, and comments holding quotes and brackets."""
    parts = ["# generated; it's [not] a header\nversion = 1\n\n"]
    for i in range(packages):
        parts.append(
            f'[[package]]\nname = "pkg-{i}"\nversion = "1.{i}.0"\n'
            f'files = [\n    {{file = "pkg-{i}.whl", hash = "sha256:{i:032x}"}},\n]\n'
        )
        if i % 3 == 0:
            parts.append(f'\n[package.dependencies]\ndep-{i} = ">=1.0"  # ["x"\n')
        if i % 5 == 0:
            parts.append('description = """\n[not.a.header]\n[[nor.this]]\n"""\n')
        if i % 7 == 0:
            parts.append("matrix = [\n[1, 2],\n[3, 4],\n]\nliteral = '''\n[x]\n'''\n")
        parts.append("\n")
    parts.append('[metadata]\nlock-version = "2.0"\n')
    return "".join(parts).replace("\n", newline)


LONG = long_lock_file(6000)


def test_the_long_document_is_long():
    assert len(LONG) > 1_000_000


def with_line_ends(value, newline):
    """`value` with the line breaks inside its strings written as `newline`."""
    if isinstance(value, dict):
        return {key: with_line_ends(item, newline) for key, item in value.items()}
    if isinstance(value, list):
        return [with_line_ends(item, newline) for item in value]
    return value.replace("\n", newline) if isinstance(value, str) else value


# tomllib turns CRLF inside multi-line strings into LF; tomlcodec keeps it.
@pytest.mark.parametrize("newline", ["\n", "\r\n"])
@pytest.mark.parametrize("strict", [False, True])
def test_long_documents_read_as_tomllib_reads_them(newline, strict):
    result = tomlcodec.loads(LONG.replace("\n", newline), strict=strict)
    expected = with_line_ends(tomllib.loads(LONG), newline)
    assert result == expected
    assert list(result["package"][-1]) == list(expected["package"][-1])


def test_long_documents_load_as_they_loads(tmp_path):
    path = tmp_path / "long.toml"
    path.write_text(LONG, encoding="utf-8")
    assert tomlcodec.load(path) == tomlcodec.loads(LONG) == tomllib.loads(LONG)


def long_pairs(count):
    """Pairs alone, with what cutting them must respect: dotted keys that
    build the same tables all over the text, and values over several lines
    whose lines look like pairs and headers."""
    parts = []
    for i in range(count):
        parts.append(f"k{i} = {i}\n")
        if i % 5 == 0:
            parts.append(f'tables.t{i % 50}.v{i} = "{i}"\n')
        if i % 11 == 0:
            parts.append(f"list{i} = [\n  {i},\n  {{x = {i}}},\n]\n")
        if i % 13 == 0:
            parts.append(f"text{i} = \x27\x27\x27\nk = {i}\n[not.a.header]\n\x27\x27\x27\n")
    return "".join(parts)


LONG_PAIRS = long_pairs(50000)


@pytest.mark.parametrize("strict", [False, True])
def test_long_texts_of_pairs_alone_read_as_tomllib_reads_them(strict):
    assert len(LONG_PAIRS) > 1_000_000
    result = tomlcodec.loads(LONG_PAIRS, strict=strict)
    expected = tomllib.loads(LONG_PAIRS)
    assert result == expected
    assert list(result) == list(expected)
    assert list(result["tables"]["t5"]) == list(expected["tables"]["t5"])


# Each redefines, late in the text, a key or table of its first lines.
@pytest.mark.parametrize(
    "addition, message",
    [
        ("k5 = 1\n", "duplicate key 'k5'"),
        ("tables.t0 = 1\n", "duplicate key 'tables.t0'"),
        ("list11.x = 1\n", "cannot extend static array 'list11'"),
        ("[tables]\n", "table [tables] already defined by dotted keys"),
    ],
)
def test_strict_errors_late_in_long_texts_of_pairs_name_their_line(addition, message):
    with pytest.raises(tomlcodec.TOMLDecodeError) as error:
        tomlcodec.loads(LONG_PAIRS + addition, strict=True)
    assert error.value.lineno == LONG_PAIRS.count("\n") + 1
    assert message in str(error.value)


@pytest.mark.parametrize(
    "broken, clean",
    [
        ("name = tru\nversion = 'x'\n", "version = 'x'\n"),
        ("x y = 1\nversion = 'x'\n", "version = 'x'\n"),
        ("[[package.oops\nname = 'n'\n", ""),
    ],
)
def test_an_error_deep_in_a_long_document_costs_only_what_it_touches(broken, clean):
    cut = LONG.index("[[package]]", len(LONG) * 3 // 4)
    head, tail = LONG[:cut] + "[[package]]\n", LONG[cut:]
    assert tomlcodec.loads(head + broken + tail) == tomllib.loads(head + clean + tail)


@pytest.mark.parametrize(
    "addition",
    ["[metadata]\n", "[[package]]\nname = 'x'\nname = 'y'\n", "[t]\nx = = 1\n", "s = 'a\x01'\n"],
)
def test_strict_errors_deep_in_a_long_document_are_those_of_a_short_one(addition):
    short = 'version = 1\n[metadata]\nlock-version = "2.0"\n'
    with pytest.raises(tomlcodec.TOMLDecodeError) as short_error:
        tomlcodec.loads(short + addition, strict=True)
    with pytest.raises(tomlcodec.TOMLDecodeError) as long_error:
        tomlcodec.loads(LONG + addition, strict=True)
    shift = LONG.count("\n") - short.count("\n")
    assert long_error.value.msg == short_error.value.msg
    assert long_error.value.lineno == short_error.value.lineno + shift
    assert long_error.value.colno == short_error.value.colno
    assert long_error.value.pos == short_error.value.pos + len(LONG) - len(short)


# A long array is read in sections cut between its elements, and its elements
# become Python objects batch by batch as the read goes, without the value a
# read keeps of each (unless parse_float is given, which then sees every
# float in the order of the text). None of that shows in what a read yields.
def array_pair(key, count, element=str):
    return f"{key} = [" + ",".join(element(i) for i in range(count)) + "]\n"


def mixed_element(i):
    return ['"s%d"' % i, "{x = %d, y = [1, 'a']}" % i, "[%d, [2.5]]" % i,
            "1979-05-27T07:32:00Z", "true"][i % 5]


LONG_ARRAYS = {
    # More elements than one batch hands over.
    "integers": "n = 0\n" + array_pair("a", 600_000) + "z = 1\n",
    "mixed": array_pair("a", 80_000, mixed_element) + "z = 1\n",
    "under_a_dotted_key": array_pair("t.u.a", 300_000),
    "in_an_array_of_tables": "[[t]]\nx = 1\n[[t]]\n" + array_pair("a", 300_000) + "[[t]]\n",
    "two_arrays": array_pair("a", 300_000) + "[u]\n" + array_pair("b", 300_000),
}


@pytest.mark.parametrize("text", LONG_ARRAYS.values(), ids=LONG_ARRAYS.keys())
@pytest.mark.parametrize("strict", [False, True])
def test_long_arrays_read_as_tomllib_reads_them(text, strict):
    assert len(text) > 1_000_000
    result = tomlcodec.loads(text, strict=strict, datetimes=True)
    assert result == tomllib.loads(text)
    assert tomlcodec.loads(text, strict=strict) == tomlcodec.loads(
        text, strict=strict, parse_float=float)


@pytest.mark.parametrize(
    "text",
    [
        array_pair("a", 300_000) + "a = 2\n",
        array_pair("a", 300_000) + "[t]\nb = = 1\n",
        array_pair("a", 300_000, lambda i: "1" if i < 290_000 else "2023-02-29"),
    ],
    ids=["key_given_again", "syntax_error_after", "date_that_does_not_exist"],
)
@pytest.mark.parametrize("strict", [False, True])
def test_errors_after_part_of_a_long_array_read_as_without_it(text, strict):
    def outcome(**keywords):
        try:
            return tomlcodec.loads(text, strict=strict, **keywords)
        except tomlcodec.TOMLDecodeError as error:
            return (error.msg, error.lineno, error.colno)

    assert outcome() == outcome(parse_float=float)
