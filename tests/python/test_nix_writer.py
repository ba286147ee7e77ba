"""nixcodec.dumps and dump: layout, options, scalars, keys and errors."""

import math
import os

import pytest
from hypothesis import given
from hypothesis import strategies as st

from quarn import nixcodec

USERS = {"users": [{"name": "a", "id": 1}, {"name": "b", "id": 2}]}


def lines(*rows):
    return "\n".join(rows)


# The text of `key` as the key of a binding.
def key_text(key):
    return nixcodec.dumps({key: 0}).splitlines()[1].removeprefix("  ").removesuffix(" = 0;")


class Index:
    def __index__(self):
        return 4

    def __repr__(self):
        return "Index()"


@pytest.mark.parametrize(
    "options, same_as",
    [
        ({"sort_keys": None}, {"sort_keys": False}),
        ({"sort_keys": 1, "inline_lists": 0}, {"sort_keys": True, "inline_lists": False}),
        ({"newline": b"\r\n"}, {"newline": "\r\n"}),
        ({"newline": bytearray(b"\r\n")}, {"newline": "\r\n"}),
        ({"indent": Index()}, {"indent": 4}),
    ],
    ids=repr,
)
def test_accepted_option_conversions(options, same_as):
    doc = {"b": [1, 2], "a": {"c": 2.5}}
    assert nixcodec.dumps(doc, **options) == nixcodec.dumps(doc, **same_as)


# Refused at once, before the document is looked at or a file touched: a
# wide indent would take minutes to fill memory on a deep document.
@pytest.mark.parametrize(
    "options, message",
    [
        ({"indent": 1001}, "indent must be between 0 and 1000, got 1001"),
        ({"indent": 2**31}, "indent must be between 0 and 1000, got 2147483648"),
        ({"indent": 2**64 - 1}, "indent must be between 0 and 1000, got 18446744073709551615"),
        # 3 levels of this indentation would wrap around 2**64 to 2 spaces.
        ({"indent": 6148914691236517206},
         "indent must be between 0 and 1000, got 6148914691236517206"),
        ({"max_inline": 1001}, "max_inline must be between 0 and 1000, got 1001"),
        ({"max_inline": 2**63}, "max_inline must be between 0 and 1000, got 9223372036854775808"),
        ({"float_scale": -1}, "float_scale must be at least 0, got -1"),
        ({"float_scale": -(2**31)}, "float_scale must be at least 0, got -2147483648"),
        ({"indent": Index(), "float_scale": -3}, "float_scale must be at least 0, got -3"),
    ],
    ids=repr,
)
def test_layout_options_out_of_range_raise_value_error(options, message, tmp_path):
    with pytest.raises(ValueError) as error:
        nixcodec.dumps({"a": [[{"b": 1.5}]]}, **options)
    assert str(error.value) == message
    target = tmp_path / "out.nix"
    target.write_text("kept")
    with pytest.raises(ValueError) as error:
        nixcodec.dump({"k": set()}, str(target), **options)
    assert str(error.value) == message
    assert target.read_text() == "kept"


# The command line names its flags after the option the error names.
@pytest.mark.parametrize(
    "options, option",
    [
        ({"indent": 1001}, "indent"),
        ({"max_inline": 1001}, "max_inline"),
        ({"float_scale": -1}, "float_scale"),
        ({"float_scale": -1, "max_inline": 2000, "indent": 2000}, "indent"),
    ],
    ids=repr,
)
def test_an_option_out_of_range_is_named_by_its_error(options, option):
    with pytest.raises(ValueError) as error:
        nixcodec.dumps({}, **options)
    assert error.value.option == option
    assert str(error.value).startswith(f"{option} must be")


def test_layout_options_at_their_bounds_are_taken():
    doc = {"xs": list(range(1000)), "t": {"f": 2.5}}
    text = nixcodec.dumps(doc, indent=1000, max_inline=1000, float_scale=0)
    assert "\n" + " " * 2000 + "f = 2.0;\n" in text
    assert "xs = [ 0 1 2" in text and text.count("\n") == 5
    assert nixcodec.loads(text) == {"xs": list(range(1000)), "t": {"f": 2.0}}


# --- Layout -------------------------------------------------------------------

LAYOUTS = [
    pytest.param(
        {
            "name": "demo",
            "version": 3,
            "ratio": 0.5,
            "enabled": True,
            "tags": ["a", "b"],
            "meta": {"x": 1},
            "empty": {},
            "nothing": [],
            "n": None,
        },
        {},
        lines(
            "{",
            '  name = "demo";',
            "  version = 3;",
            "  ratio = 0.5;",
            "  enabled = true;",
            '  tags = [ "a" "b" ];',
            "  meta = {",
            "    x = 1;",
            "  };",
            "  empty = { };",
            "  nothing = [ ];",
            "  n = null;",
            "}",
        ),
        id="defaults",
    ),
    # More than max_inline elements puts a list on several lines.
    pytest.param(
        {"xs": list(range(1, 10)), "ys": list(range(1, 9))},
        {},
        lines(
            "{",
            "  xs = [",
            *(f"    {i}" for i in range(1, 10)),
            "  ];",
            "  ys = [ 1 2 3 4 5 6 7 8 ];",
            "}",
        ),
        id="max-inline-boundary",
    ),
    # A one-line list writes its sets with in_array off, so they span lines.
    pytest.param(
        USERS,
        {},
        lines(
            "{",
            "  users = [ {",
            '      name = "a";',
            "      id = 1;",
            "    } {",
            '      name = "b";',
            "      id = 2;",
            "    } ];",
            "}",
        ),
        id="sets-in-one-line-list",
    ),
    pytest.param(
        USERS,
        {"inline_lists": False},
        lines(
            "{",
            "  users = [",
            '    { name = "a"; id = 1; }',
            '    { name = "b"; id = 2; }',
            "  ];",
            "}",
        ),
        id="sets-in-multi-line-list",
    ),
    pytest.param(
        USERS,
        {"inline_lists": False, "inline_arrays": False},
        lines(
            "{",
            "  users = [",
            "    {",
            '      name = "a";',
            "      id = 1;",
            "    }",
            "    {",
            '      name = "b";',
            "      id = 2;",
            "    }",
            "  ];",
            "}",
        ),
        id="nothing-inline",
    ),
    # A binding's value never goes on one line, even inside a one-line set.
    pytest.param(
        {"xs": [{"a": {"b": 1}}]},
        {"inline_lists": False},
        lines("{", "  xs = [", "    { a = {", "        b = 1;", "      }; }", "  ];", "}"),
        id="set-inside-one-line-set",
    ),
    # The number of bindings does not limit a one-line set.
    pytest.param(
        [{f"k{i}": i for i in range(12)}],
        {"inline_lists": False},
        lines("[", "  { " + " ".join(f"k{i} = {i};" for i in range(12)) + " }", "]"),
        id="one-line-set-of-any-size",
    ),
    # One-line material reaches two levels below the container judged.
    pytest.param([[[[1]]]], {}, lines("[", "  [ [ [ 1 ] ] ]", "]"), id="depth-budget-exceeded"),
    pytest.param([[1, 2], [3, [4]]], {}, "[ [ 1 2 ] [ 3 [ 4 ] ] ]", id="depth-budget-met"),
    pytest.param(
        [[{"a": 1}]], {}, lines("[ [ {", "      a = 1;", "    } ] ]"), id="set-two-levels-down"
    ),
    # A nested list longer than max_inline spoils the one-line form of its parent.
    pytest.param(
        [[1, 2]],
        {"max_inline": 1},
        lines("[", "  [", "    1", "    2", "  ]", "]"),
        id="long-inner-list",
    ),
    pytest.param(
        {"a": 1, "b": [1, 2]},
        {"trailing_semicolon": False},
        lines("{", "  a = 1", "  b = [ 1 2 ]", "}"),
        id="no-semicolons",
    ),
    pytest.param(
        [{"a": 1, "b": 2}],
        {"trailing_semicolon": False, "inline_lists": False},
        lines("[", "  { a = 1 b = 2 }", "]"),
        id="no-semicolons-one-line-set",
    ),
    pytest.param(
        {"a": {"b": [1]}},
        {"indent": 4, "newline": "\r\n"},
        "{\r\n    a = {\r\n        b = [ 1 ];\r\n    };\r\n}",
        id="indent-4-crlf",
    ),
    pytest.param(
        {"a": {"b": [1, 2]}},
        {"indent": 0},
        lines("{", "a = {", "b = [ 1 2 ];", "};", "}"),
        id="indent-0",
    ),
    pytest.param(
        {"a": [1], "b": [], "c": {}},
        {"max_inline": 0},
        lines("{", "  a = [", "    1", "  ];", "  b = [ ];", "  c = { };", "}"),
        id="max-inline-0",
    ),
    pytest.param(5, {}, "5", id="root-int"),
    pytest.param([], {}, "[ ]", id="root-empty-list"),
    pytest.param([1, 2], {}, "[ 1 2 ]", id="root-list"),
    pytest.param({}, {}, "{ }", id="root-empty-set"),
    pytest.param((1, (2,)), {}, "[ 1 [ 2 ] ]", id="tuples-as-lists"),
    # Nix reads a minus sign between list elements as subtraction, so negative
    # numbers in lists go in parentheses; everywhere else they stay bare.
    pytest.param([0, -1, -2.5], {}, "[ 0 (-1) (-2.5) ]", id="negative-in-list"),
    pytest.param(
        {"a": -1, "b": [-1, [-2]], "c": -0.5},
        {"max_inline": 1},
        lines("{", "  a = -1;", "  b = [", "    (-1)", "    [ (-2) ]", "  ];", "  c = -0.5;", "}"),
        id="negative-in-multi-line-list",
    ),
    pytest.param(
        [{"a": -1}, -2**63],
        {"inline_lists": False},
        lines("[", "  { a = -1; }", "  (-9223372036854775808)", "]"),
        id="negative-beside-set",
    ),
    pytest.param(-5, {}, "-5", id="negative-root"),
    # A float written as zero carries no sign, so it needs no parentheses.
    pytest.param([-0.0, -1e-13], {}, "[ 0.0 0.0 ]", id="negative-zero-in-list"),
]


@pytest.mark.parametrize("obj, options, expected", LAYOUTS)
def test_layout(obj, options, expected):
    assert nixcodec.dumps(obj, **options) == expected


# --- sort_keys ----------------------------------------------------------------


def test_sort_keys_orders_every_set_and_keeps_list_order():
    doc = {"b": {"z": 1, "y": [{"q": 1, "p": 2}]}, "a": [3, 1, 2]}
    assert nixcodec.dumps(doc, sort_keys=True, inline_lists=False) == lines(
        "{",
        "  a = [",
        "    3",
        "    1",
        "    2",
        "  ];",
        "  b = {",
        "    y = [",
        "      { p = 2; q = 1; }",
        "    ];",
        "    z = 1;",
        "  };",
        "}",
    )


def test_sort_keys_uses_code_point_order():
    # U+FFFF sorts before U+1F600 by code point but after it in UTF-16;
    # "é" after "_" shows that bytes compare as unsigned.
    keys = ["b", "a", "B", "é", "\U0001f600", "\uffff", "_", "1", "ab", ""]
    text = nixcodec.dumps(dict.fromkeys(keys, 0), sort_keys=True)
    written = [line.removeprefix("  ").removesuffix(" = 0;") for line in text.splitlines()[1:-1]]
    assert written == [key_text(key) for key in sorted(keys)]


def test_sort_keys_orders_bytes_keys_by_bytes():
    text = nixcodec.dumps({b"\xc3\xa9": 1, b"z": 2, "a": 3}, sort_keys=True)
    assert text == lines("{", "  a = 3;", "  z = 2;", '  "é" = 1;', "}")


# --- Floats -------------------------------------------------------------------


@pytest.mark.parametrize(
    "value, scale, expected",
    [
        (0.5, 12, "0.5"),
        (-2.5, 12, "-2.5"),
        (1 / 3, 12, "0.333333333333"),
        (2 / 3, 12, "0.666666666667"),
        (0.1 + 0.2, 12, "0.3"),
        (1e-12, 12, "0.000000000001"),
        (0.000015, 12, "0.000015"),
        (123456.789, 12, "123456.789000000004"),
        (1e50, 12, "100000000000000007629769841091887003294964970946560.0"),
        # An integral value keeps one decimal so that it reads back as a float.
        (3.0, 12, "3.0"),
        (-7.0, 12, "-7.0"),
        (1e20, 12, "100000000000000000000.0"),
        (0.0, 12, "0.0"),
        (-0.0, 12, "0.0"),
        (1e-13, 12, "0.0"),
        (-1e-13, 12, "0.0"),
        (3.14159, 2, "3.14"),
        (2.005, 2, "2.0"),
        # Ties go to the even digit.
        (2.5, 0, "2.0"),
        (3.5, 0, "4.0"),
        (-0.4, 0, "0.0"),
        (math.inf, 12, "null"),
        (-math.inf, 12, "null"),
        (math.nan, 12, "null"),
        # No scale: the shortest text that reads back the same, with a point
        # in the mantissa too, which Nix needs to read a float.
        (0.1, None, "0.1"),
        (1 / 3, None, "0.3333333333333333"),
        (123456.789, None, "123456.789"),
        (1e15, None, "1000000000000000.0"),
        (1e16, None, "1.0e+16"),
        (1.5e-300, None, "1.5e-300"),
        (0.0001, None, "0.0001"),
        (0.00001, None, "1.0e-05"),
        (-0.0, None, "-0.0"),
        (math.inf, None, "null"),
    ],
)
def test_float_text(value, scale, expected):
    assert nixcodec.dumps(value, float_scale=scale) == expected


def reference_float(value, scale):
    text = format(value, f".{max(scale, 0)}f")
    if "." not in text:
        text += ".0"
    text = text.rstrip("0")
    text = text + "0" if text.endswith(".") else text
    return "0.0" if text == "-0.0" else text


@given(st.floats(allow_nan=False, allow_infinity=False), st.integers(0, 40))
def test_float_matches_correctly_rounded_fixed_point(value, scale):
    assert nixcodec.dumps(value, float_scale=scale) == reference_float(value, scale)


# Nix refuses subnormal floats when it reads them.
@given(st.floats(allow_nan=False, allow_infinity=False, allow_subnormal=False))
def test_float_without_scale_reads_back_the_same(value):
    text = nixcodec.dumps({"a": value, "b": [value]}, float_scale=None)
    again = nixcodec.loads(text)
    assert again == {"a": value, "b": [value]}
    assert math.copysign(1, again["a"]) == math.copysign(1, value)


@pytest.mark.parametrize(
    "value, scale",
    [
        (5e-324, 2**31 - 1),
        (-2.2250738585072014e-308, 1100),
        (1.7976931348623157e308, 1074),
        (-1.7976931348623157e308, 12),
    ],
)
def test_float_extremes_are_written_in_full(value, scale):
    assert nixcodec.dumps(value, float_scale=scale) == reference_float(value, min(scale, 1074))


# --- Strings and keys ---------------------------------------------------------


@pytest.mark.parametrize(
    "value, expected",
    [
        ('say "hi" ${x}\tC:\\temp', r'"say \"hi\" \${x}\tC:\\temp"'),
        ("\n", r'"\n"'),
        ("a\r\nb", r'"a\r\nb"'),
        ("", '""'),
        ("$", r'"\$"'),
        ("''${", "\"''\\${\""),
        ("héllo ✓ 😀", '"héllo ✓ 😀"'),
        ("\x01\x7f", '"\x01\x7f"'),
    ],
)
def test_string_escapes(value, expected):
    assert nixcodec.dumps(value) == expected


@pytest.mark.parametrize(
    "key, expected",
    [
        ("name", "name"),
        ("_x", "_x"),
        ("foo-bar", "foo-bar"),
        ("it's", "it's"),
        ("a'-_9", "a'-_9"),
        ("1abc", '"1abc"'),
        ("-a", '"-a"'),
        ("a.b", '"a.b"'),
        ("", '""'),
        ("my key", '"my key"'),
        ("cost$", r'"cost\$"'),
        ('say "x"\n', r'"say \"x\"\n"'),
        ("ключ", '"ключ"'),
        (b"k", "k"),
        # Names Nix itself does not reserve stay bare.
        ("true", "true"),
        ("false", "false"),
        ("null", "null"),
        ("import", "import"),
        ("iff", "iff"),
        ("If", "If"),
    ],
)
def test_key_text(key, expected):
    assert key_text(key) == expected


NIX_KEYWORDS = ["if", "then", "else", "assert", "with", "let", "in", "rec", "inherit", "or"]


@pytest.mark.parametrize("keyword", NIX_KEYWORDS)
def test_nix_keywords_are_quoted(keyword):
    assert key_text(keyword) == f'"{keyword}"'


# --- Errors -------------------------------------------------------------------


@pytest.mark.parametrize(
    "obj, error, message",
    [
        ({"k": {1, 2}}, TypeError, "Unsupported type: <class 'set'>"),
        ([b"x"], TypeError, "Unsupported type: <class 'bytes'>"),
        ({"k": 2**63}, RuntimeError, "integer 9223372036854775808 does not fit in 64 bits"),
        ({1: "x"}, RuntimeError, "int keys are not supported: 1"),
    ],
)
def test_unconvertible_objects(obj, error, message):
    with pytest.raises(error, match=message):
        nixcodec.dumps(obj)


def nested_lists(depth):
    doc = []
    for _ in range(depth):
        doc = [doc]
    return doc


def nested_dicts(depth):
    doc = {}
    for _ in range(depth):
        doc = {"a": doc}
    return doc


def self_containing_list():
    doc = [1]
    doc.append(doc)
    return doc


def self_containing_dict():
    doc = {}
    doc["me"] = doc
    return doc


@pytest.mark.parametrize(
    "make",
    [
        lambda: nested_lists(100_000),
        lambda: nested_dicts(100_000),
        self_containing_list,
        self_containing_dict,
    ],
    ids=["lists", "dicts", "list-in-itself", "dict-in-itself"],
)
def test_deep_or_cyclic_input_raises_value_error(make):
    with pytest.raises(ValueError, match="nesting deeper than 1000 levels"):
        nixcodec.dumps(make())
    assert nixcodec.dumps([1]) == "[ 1 ]"


def test_nesting_up_to_the_limit_is_written():
    text = nixcodec.dumps(nested_lists(999), inline_lists=False, indent=0)
    assert text.count("[") == 1000 and text.endswith("]")


# --- dump ---------------------------------------------------------------------


def test_dump_writes_the_dumps_text(tmp_path):
    doc = {"b": [{"x": 1.0}], "a": "é"}
    options = {"indent": 3, "sort_keys": True, "inline_lists": False, "newline": "\r\n"}
    path = tmp_path / "out.nix"
    path.write_text("old content that is longer than the new text" * 10)
    assert nixcodec.dump(doc, str(path), **options) is None
    assert path.read_bytes() == nixcodec.dumps(doc, **options).encode()
    nixcodec.dump({}, os.fsencode(path))
    assert path.read_bytes() == b"{ }"


def test_dump_reports_a_file_it_cannot_open():
    with pytest.raises(ValueError) as error:
        nixcodec.dump({"a": 1}, "/no/such/dir/out.nix")
    assert str(error.value) == "Cannot open file for writing: /no/such/dir/out.nix"


def test_dump_raises_when_writing_fails():
    with pytest.raises(ValueError, match="Cannot write file: /dev/full"):
        nixcodec.dump({"a": "x" * 100_000}, "/dev/full")


@pytest.mark.parametrize("existing", [True, False])
def test_failed_conversion_leaves_the_file_alone(tmp_path, existing):
    path = tmp_path / "out.nix"
    if existing:
        path.write_text("kept")
    with pytest.raises(TypeError, match="Unsupported type: <class 'set'>"):
        nixcodec.dump({"k": set()}, str(path))
    assert path.exists() == existing
    if existing:
        assert path.read_text() == "kept"


def test_invalid_utf8_fails_dumps_but_dump_writes_the_bytes(tmp_path):
    doc = {b"\xff": 1}
    with pytest.raises(UnicodeDecodeError):
        nixcodec.dumps(doc)
    path = tmp_path / "out.nix"
    nixcodec.dump(doc, str(path))
    assert path.read_bytes() == b'{\n  "\xff" = 1;\n}'
