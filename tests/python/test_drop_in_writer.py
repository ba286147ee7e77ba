"""quarn.toml.dumps and dump against tomli-w, whose text they must write for
every document that tomli-w writes, and whose exceptions they must raise for
every one it refuses.

tomli-w is one of the benchmarks' peers (scripts/setup --bench); a test that
compares with it skips without it, unless QUARN_REQUIRE_PEERS is set, as CI
sets it.
"""

import collections
import collections.abc
import datetime as dt
import decimal
import enum
import io
import math
import os
import pathlib
import types

import pytest
from compat import tomllib
from hypothesis import given, settings, strategies as st

from quarn import toml


def tomli_w():
    try:
        import tomli_w
    except ImportError:
        if os.environ.get("QUARN_REQUIRE_PEERS"):
            raise
        pytest.skip("tomli_w is not installed; scripts/setup --bench installs the benchmarks' "
                    "peers")
    return tomli_w


def outcome(dumps, obj, **options):
    """The text `dumps` writes, or the type and message of what it raises."""
    try:
        return dumps(obj, **options)
    except Exception as error:
        return type(error), str(error)


def assert_as_tomli_w(obj, **options):
    assert outcome(toml.dumps, obj, **options) == outcome(tomli_w().dumps, obj, **options)


OPTIONS = [{"multiline_strings": multiline, "indent": indent}
           for multiline in (False, True) for indent in (0, 2, 4, 7)]


# Generated documents.

ESCAPED = "\x00\x01\x08\t\n\x0b\x0c\r\x1f\x7f\"\\"
characters = st.one_of(st.characters(exclude_categories=("Cs",)), st.sampled_from(ESCAPED))
texts = st.text(characters, max_size=12) | st.sampled_from(["a\r\nb", "\r", "\n", '"""', ""])
keys = st.text("abXY09_-", min_size=1, max_size=6) | texts
offsets = st.builds(dt.timezone, st.timedeltas(min_value=-dt.timedelta(hours=23, minutes=59),
                                               max_value=dt.timedelta(hours=23, minutes=59)))
zones = st.none() | st.just(dt.timezone.utc) | offsets
scalars = st.one_of(
    st.booleans(),
    st.integers(),
    st.integers(-(2**70), 2**70),
    st.floats(),
    texts,
    st.dates(),
    st.datetimes(timezones=zones),
    st.times(),
    st.decimals(),
)
# Tables of arrays of tables whose lines fall on either side of tomli-w's
# 100 characters, in characters of one to four bytes and escapes.
near_the_line = st.lists(
    st.dictionaries(st.text("kéy", min_size=1, max_size=3),
                    st.text("aé東😀\t\x01\"", min_size=55, max_size=95), max_size=2),
    min_size=1, max_size=3)


def containers(children):
    tables = st.dictionaries(keys, children, max_size=4)
    return st.one_of(
        st.lists(children, max_size=4),
        st.lists(children, max_size=4).map(tuple),
        tables,
        tables.map(types.MappingProxyType),
        st.lists(tables, min_size=1, max_size=3),
        near_the_line,
    )


values = st.recursive(scalars, containers, max_leaves=24)
documents = st.dictionaries(keys, values, max_size=6)
documents = documents | documents.map(types.MappingProxyType)


@settings(max_examples=600, deadline=None)
@given(documents, st.sampled_from(OPTIONS))
def test_generated_documents_are_written_as_tomli_w_writes_them(document, options):
    assert_as_tomli_w(document, **options)


# Values that read back as themselves: no NaN, Decimal, tuple or mapping
# proxy, 64-bit integers, offsets of whole minutes, and no CRLF that a
# multi-line string would change.
representable_scalars = st.one_of(
    st.booleans(),
    st.integers(-(2**63), 2**63 - 1),
    st.floats(allow_nan=False),
    st.text(characters, max_size=12),
    st.dates(),
    st.datetimes(timezones=st.none() | st.just(dt.timezone.utc) | st.builds(
        lambda minutes: dt.timezone(dt.timedelta(minutes=minutes)), st.integers(-1439, 1439))),
    st.times(),
)
representable = st.dictionaries(keys, st.recursive(
    representable_scalars,
    lambda children: st.lists(children, max_size=4) | st.dictionaries(keys, children, max_size=4),
    max_leaves=24), max_size=6)


@settings(max_examples=300, deadline=None)
@given(representable, st.sampled_from([0, 4]))
def test_what_is_written_reads_back_as_the_document(document, indent):
    text = toml.dumps(document, indent=indent)
    assert tomllib.loads(text) == document
    assert toml.loads(text) == document


# The cases that decide the layout.

def nested(levels, inner):
    for _ in range(levels):
        inner = {"a": inner}
    return inner


class Clock(dt.tzinfo):
    """A tzinfo of Python code, whose offset only a call tells."""

    def __init__(self, offset):
        self.offset = offset

    def utcoffset(self, when):
        return self.offset

    def dst(self, when):
        return None


class Level(enum.IntEnum):
    LOW = 1


class Loud(int):
    def __str__(self):
        return "0x2a"


class Ratio(float):
    def __repr__(self):
        return "ratio"

    def __str__(self):
        return "1.5"


class Day(dt.date):
    def __str__(self):
        return "1999-12-31"


class Moment(dt.datetime):
    pass


class Name(str):
    pass


class Shown(str):
    """A key that an f-string writes otherwise than its characters."""

    def __format__(self, style):
        return "shown"


class Pairs(collections.abc.Mapping):
    """A Mapping of Python code only."""

    def __init__(self, **pairs):
        self.pairs = pairs

    def __getitem__(self, key):
        return self.pairs[key]

    def __iter__(self):
        return iter(self.pairs)

    def __len__(self):
        return len(self.pairs)


class Reversed(dict):
    def items(self):
        return reversed(list(super().items()))


class Backwards(list):
    def __iter__(self):
        return reversed(list(super().__iter__()))


class Duck:
    """No Mapping, but .items(), which is all tomli-w asks of a document."""

    def items(self):
        return [("a", 1), ("b", {"c": 2})]


Point = collections.namedtuple("Point", "x y")

LAYOUTS = [
    pytest.param({}, id="empty document"),
    pytest.param({"a": {}}, id="empty table"),
    pytest.param({"a": {}, "b": 1, "c": {}}, id="empty tables after a pair"),
    pytest.param({"a": {"b": {"c": {}}}}, id="tables holding only tables"),
    pytest.param({"a": {"b": {"x": 1}, "c": {}}, "d": {"e": {"f": {"g": 2}}}},
                 id="tables holding only tables, then pairs"),
    pytest.param({"x": 1, "t": {"y": 2, "u": {"z": 3}}, "v": {}}, id="blank lines"),
    pytest.param(nested(40, {"x": 1}), id="long header"),
    pytest.param({"aot": [{"a": 1}, {"b": {"c": 2}}, {}]}, id="array of short tables"),
    pytest.param({"aot": [{"a": "x" * 100}, {"b": 1}]}, id="array of tables, first too long"),
    pytest.param({"t": {"aot": [{"a": [{"b": "x" * 100}], "c": 1}, {"d": {"e": [{"f": 1}]}}]}},
                 id="nested arrays of tables"),
    pytest.param({"aot": [{"x": 1}, 2]}, id="array of tables and a value"),
    pytest.param({"aot": [{"in": [{"a": 1}], "s": "x" * 90}]},
                 id="array of tables inside an inline table"),
    pytest.param({"a": [], "b": (), "c": [[], [[]]], "d": [1, [2, [3]], (4,)]}, id="arrays"),
    pytest.param({"a": [{"x": [1, [2]]}], "b": [[{"x": [1, {"y": [2]}]}]]},
                 id="arrays start again at the left in inline tables"),
    pytest.param({"": 1, "a b": 2, "a.b": {"c": 1}, "é": 3, "\n": 4, '"': 5, "\\": 6,
                  "\x7f": 7, "\t": 8, "A-z_09": 9, "ключ": {"ü b": {"": 1}}},
                 id="keys that need quotes"),
    pytest.param({"s": [ESCAPED, "".join(map(chr, range(0x80))), "a\r\nb\rc\n", '"""', "é東😀"]},
                 id="strings"),
    pytest.param({"s": "a\nb", "aot": [{"s": "a\nb"}], "t": {"s": "\r\n"}},
                 id="newlines in and out of arrays of tables"),
    pytest.param({"f": [1e16, 1e15, 1e-5, 0.0001, -0.0, 0.0, math.inf, -math.inf, math.nan,
                        -math.nan, 5e-324, 1.7976931348623157e308, 0.1 + 0.2, 123456789.123,
                        2.5e-300, 100.0]}, id="floats"),
    pytest.param({"i": [0, -1, 2**63 - 1, 2**63, -(2**63) - 1, 10**100, -(10**300)], "b": True},
                 id="integers and booleans"),
    pytest.param({"d": [dt.date(1, 1, 1), dt.date(2024, 2, 29)],
                  "t": [dt.time(), dt.time(23, 59, 59, 999999), dt.time(1, 2, 3, 40)],
                  "dt": [dt.datetime(9999, 12, 31, 23, 59, 59, 999999),
                         dt.datetime(2020, 1, 2, 3, 4, 5, tzinfo=dt.timezone.utc),
                         dt.datetime(2020, 1, 2, 3, 4, 5, 6, tzinfo=dt.timezone.utc)]},
                 id="dates and times"),
    pytest.param({"dt": [dt.datetime(2020, 1, 2, tzinfo=dt.timezone(dt.timedelta(hours=h, minutes=m)))
                         for h, m in [(5, 30), (-3, -30), (0, 0), (-23, -59)]]
                  + [dt.datetime(2020, 1, 2, tzinfo=dt.timezone(dt.timedelta(seconds=3661))),
                     dt.datetime(2020, 1, 2, tzinfo=dt.timezone(dt.timedelta(microseconds=-7))),
                     dt.datetime(2020, 1, 2, tzinfo=Clock(dt.timedelta(hours=1))),
                     dt.datetime(2020, 1, 2, tzinfo=Clock(None))]},
                 id="offsets"),
    pytest.param({"d": [decimal.Decimal(text) for text in
                        ["1E+2", "-0", "0", "NaN", "-NaN", "sNaN", "Infinity", "-Infinity",
                         "1.50", "0E-7", "123456789012345678901234567890", "-1e-10"]]},
                 id="decimals"),
    pytest.param({"i": Level.LOW, "l": Loud(42), "r": Ratio(2.0), "d": Day(2000, 1, 1),
                  "m": Moment(2000, 1, 2, 3, 4, 5), "n": Name("a\nb"), "p": Point(1, 2),
                  "t": [True, Level.LOW, Ratio(1.0)]}, id="subclasses"),
    pytest.param({Name("bare"): 1, Name("not bare"): 2, Shown("bare"): 3, Shown("not bare"): 4,
                  "t": {Shown("k"): {Shown("j"): 5}}}, id="str subclass keys"),
    pytest.param({"od": collections.OrderedDict(b=1, a={"c": 2}),
                  "dd": collections.defaultdict(int, x=[{"y": 1}]),
                  "mp": types.MappingProxyType({"z": [types.MappingProxyType({"w": 1})]}),
                  "p": Pairs(a=1, b=Pairs(c=2), d=[Pairs(e=3)]), "r": Reversed(a=1, b=2),
                  "i": {"pairs": Pairs(x=Pairs()), "r": Reversed(c=[Reversed(d=1, e=2)])}},
                 id="mappings"),
    pytest.param({"b": Backwards([1, 2, {"x": 3}]), "aot": Backwards([{"a": 1}, {"b": 2}]),
                  "long": Backwards([{"a": "x" * 100}, {"b": 2}])}, id="list subclasses"),
    pytest.param(Pairs(a=1, t=Pairs(b=2)), id="Mapping document"),
    pytest.param(Reversed(a=1, b=Reversed(c=2, d=3)), id="dict subclass document"),
    pytest.param(Duck(), id="duck-typed document"),
]


@pytest.mark.parametrize("options", OPTIONS, ids=lambda options: str(options))
@pytest.mark.parametrize("document", LAYOUTS)
def test_layout_is_tomli_w_s(document, options):
    assert_as_tomli_w(document, **options)


# `    { k = "` and `" },` around the value: a value of n characters makes a
# line of n + 15 at indent 4.
LINES = [
    pytest.param({"aot": [{"k": "é" * 85}]}, {}, "inline", id="100 characters of 2 bytes"),
    pytest.param({"aot": [{"k": "é" * 86}]}, {}, "sections", id="101 characters of 2 bytes"),
    pytest.param({"aot": [{"k": "😀" * 85}]}, {}, "inline", id="100 characters of 4 bytes"),
    pytest.param({"aot": [{"k": "a"}, {"k": "東" * 86}]}, {}, "sections",
                 id="the second table too long"),
    pytest.param({"aot": [{"k": "a" * 89}]}, {"indent": 0}, "inline", id="100 at indent 0"),
    pytest.param({"aot": [{"k": "a" * 83}]}, {"indent": 7}, "sections", id="101 at indent 7"),
    pytest.param({"aot": [{"k": "\x01" * 14}]}, {}, "inline", id="escapes to 99 characters"),
    pytest.param({"aot": [{"k": "\x01" * 15}]}, {}, "sections", id="escapes to 105 characters"),
    pytest.param({"aot": [{"k": "\t" * 85}]}, {}, "inline", id="tabs stand as they are"),
    pytest.param({"aot": [{"ключ": "ü" * 80}]}, {}, "inline", id="a quoted non-ASCII key"),
    pytest.param({"aot": [{"ключ": "ü" * 81}]}, {}, "sections",
                 id="a quoted non-ASCII key, one more"),
    pytest.param({"aot": [{"k": []}]}, {}, "inline", id="an empty array"),
    pytest.param({"aot": [{"k": [1]}]}, {}, "sections", id="an array has newlines"),
    pytest.param({"aot": [{"k": "a\nb"}]}, {}, "inline", id="a newline escaped"),
    pytest.param({"aot": [{"k": "a\nb"}]}, {"multiline_strings": True}, "sections",
                 id="a newline in a multi-line string"),
    pytest.param({"aot": [{"k": Loud(1)}]}, {}, "inline", id="str() of a subclass"),
    pytest.param({"aot": [nested(30, 1)]}, {}, "sections", id="inline tables nested deep"),
    pytest.param({"aot": [{"k": 1}]}, {"indent": 100}, "sections", id="an indent past the line"),
]


@pytest.mark.parametrize("document, options, form", LINES)
def test_arrays_of_tables_inline_up_to_the_line(document, options, form):
    text = toml.dumps(document, **options)
    assert text.startswith("[[aot]]") == (form == "sections")
    assert text == tomli_w().dumps(document, **options)


# Errors.

REFUSED = [
    pytest.param({"a": None}, id="None"),
    pytest.param({"a": [1, object()]}, id="object in an array"),
    pytest.param({"a": {"b": {1, 2}}}, id="set in a table"),
    pytest.param({"a": [{"b": b"x"}]}, id="bytes in an array of tables"),
    pytest.param({"a": {"b": [{"c": bytearray()}], "d": "x" * 100}}, id="bytearray inline"),
    pytest.param({"a": 1j}, id="complex"),
    pytest.param({"a": dt.time(1, tzinfo=dt.timezone.utc)}, id="time with UTC"),
    pytest.param({"a": [dt.time(1, tzinfo=dt.timezone(dt.timedelta(hours=2)))]},
                 id="time with an offset"),
    pytest.param({"a": dt.time(1, tzinfo=Clock(None))}, id="time with a tzinfo of no offset"),
    pytest.param({"a": Moment}, id="a type"),
    pytest.param({1: "v"}, id="int key"),
    pytest.param({None: "v"}, id="None key"),
    pytest.param({"t": {1.5: "v"}}, id="float key in a table"),
    pytest.param({"a": {object(): 1}}, id="object key in a table's name"),
    pytest.param({"a": [{2: 1}]}, id="int key in an array of tables"),
    pytest.param({"a": Pairs(**{"b": None})}, id="None in a Mapping"),
    # tomli-w sorts a table's values before it writes any: the array of
    # tables is rendered, and its fault raised, before the pair before it.
    pytest.param({"a": None, "b": [{"x": set()}]}, id="array of tables before pairs"),
    pytest.param({"a": {"x": None}, "b": None}, id="pairs before tables"),
    pytest.param({"b": None, 1: 2}, id="values before keys"),
    # tomli-w renders a table of an array of tables to its end, though too
    # long from its first pair: a fault further on is the one it raises.
    pytest.param({"aot": [{"s": "x" * 200, "bad": set()}], "z": None},
                 id="past the line in an array of tables"),
    pytest.param({"aot": [{"s": "x" * 200, "t": {"bad": frozenset()}}], "z": None},
                 id="past the line, in a table"),
    pytest.param({"aot": [{"s": "x" * 200, 3: 1}], "z": None}, id="past the line, a key"),
    pytest.param({"aot": [{"s": "x" * 200}, {"bad": set()}], "z": None},
                 id="the table after one too long is not rendered"),
]


@pytest.mark.parametrize("document", REFUSED)
def test_refusals_are_tomli_w_s(document):
    raised = outcome(toml.dumps, document)
    assert isinstance(raised, tuple), raised
    assert raised == outcome(tomli_w().dumps, document)


def test_negative_indent_is_refused_as_tomli_w_refuses_it():
    assert outcome(toml.dumps, {}, indent=-1) == outcome(tomli_w().dumps, {}, indent=-1)
    with pytest.raises(ValueError, match="Indent width must be non-negative"):
        toml.dump({}, io.BytesIO(), indent=-1)


def test_multiline_strings_whose_truth_raises_raise_it():
    class Undecided:
        def __bool__(self):
            raise ZeroDivisionError("undecided")

    with pytest.raises(ZeroDivisionError, match="undecided"):
        toml.dumps({"a": "x\ny"}, multiline_strings=Undecided())


def test_an_indent_wider_than_memory_runs_out_of_it():
    # 2**62 spaces four levels deep are more than a size holds.
    with pytest.raises(MemoryError):
        toml.dumps({"a": [[[[1]]]]}, indent=2**62)


@pytest.mark.parametrize("document", [[1], "a = 1", None, 5, ("a", 1)])
def test_a_document_must_be_a_mapping(document):
    name = type(document).__qualname__
    with pytest.raises(TypeError, match=f"^Object of type '{name}' is not TOML serializable"):
        toml.dumps(document)


@pytest.mark.parametrize("document", [{"a": "\ud800"}, {"\udfff": 1}, {"aot": [{"a": "x\ud83d"}]},
                                      {"t": {"\ud800": {}}}])
def test_lone_surrogates_raise_unicode_encode_error(document):
    with pytest.raises(UnicodeEncodeError, match="surrogates not allowed"):
        toml.dumps(document)
    # tomli-w writes them into a str, which its dump then cannot encode.
    with pytest.raises(UnicodeEncodeError):
        tomli_w().dump(document, io.BytesIO())


def test_a_document_that_contains_itself_is_refused():
    looped = {"a": 1}
    looped["t"] = looped
    listed = []
    listed.append(listed)
    for document in (looped, {"x": listed}, {"aot": [looped]}):
        with pytest.raises(ValueError, match="nesting deeper than 1000 levels"):
            toml.dumps(document)


def test_past_sys_int_max_str_digits_as_str_refuses():
    assert outcome(toml.dumps, {"i": 10**5000}) == outcome(tomli_w().dumps, {"i": 10**5000})


# Files.

DOCUMENT = {"title": "é\n", "aot": [{"a": 1}], "t": {"d": dt.date(2024, 1, 2), "f": [1.5]}}


@pytest.mark.parametrize("options", [{}, {"multiline_strings": True, "indent": 2}])
def test_dump_writes_the_text_of_dumps_to_a_binary_file_object(options):
    written = io.BytesIO()
    toml.dump(DOCUMENT, written, **options)
    assert written.getvalue() == toml.dumps(DOCUMENT, **options).encode()
    assert written.getvalue() == tomli_w().dumps(DOCUMENT, **options).encode()


@pytest.mark.parametrize("as_path", [str, pathlib.Path])
def test_dump_replaces_the_file_at_a_path(tmp_path, as_path):
    path = tmp_path / "out.toml"
    path.write_text("x" * 10_000)
    toml.dump(DOCUMENT, as_path(path), indent=0)
    assert path.read_bytes() == toml.dumps(DOCUMENT, indent=0).encode()


def test_dump_of_a_refused_document_leaves_the_file(tmp_path):
    path = tmp_path / "out.toml"
    path.write_text("kept")
    with pytest.raises(TypeError):
        toml.dump({"a": None}, path)
    assert path.read_text() == "kept"
