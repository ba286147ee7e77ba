"""The real Nix evaluator reads what nixcodec.dumps writes as the same value."""

import itertools
import math

import pytest
from conftest import needs_nix

from quarn import nixcodec

pytestmark = needs_nix


def as_read(obj, scale):
    """`obj` as Nix should read it back: floats rounded to `scale` decimals,
    non-finite floats as null, tuples as lists, bytes keys decoded."""
    if isinstance(obj, float):
        return float(format(obj, f".{max(scale, 0)}f")) if math.isfinite(obj) else None
    if isinstance(obj, (list, tuple)):
        return [as_read(item, scale) for item in obj]
    if isinstance(obj, dict):
        return {
            (key.decode() if isinstance(key, bytes) else key): as_read(value, scale)
            for key, value in obj.items()
        }
    return obj


USERS = {"users": [{"name": "a", "id": 1}, {"name": "b", "id": 2}]}
NESTED = {"a": {"b": [1, [2, {"c": [3]}]], "d": {}}, "e": [[], {}], "f": [[[[1]]]]}

DOCUMENTS = [
    pytest.param({"n": None, "t": True, "f": False}, {}, id="null-bool"),
    # -2**63 is left out: Nix reads "-9223372036854775808" as the negation of
    # a literal one past its largest integer, and refuses it.
    pytest.param(
        {"zero": 0, "pos": 42, "neg": -7, "max": 2**63 - 1, "min": -(2**63) + 1}, {}, id="ints"
    ),
    pytest.param(-5, {}, id="negative-root"),
    pytest.param(
        {
            "half": 0.5,
            "integral": 3.0,
            "neg": -2.5,
            "third": 1 / 3,
            "sum": 0.1 + 0.2,
            "tiny": 1e-13,
            "big": 1e20,
            "huge": 1e50,
            "negzero": -0.0,
            "inexact": 123456.789,
            "list": [0.5, 2.0, 1e-12],
        },
        {},
        id="floats",
    ),
    pytest.param({"inf": math.inf, "ninf": -math.inf, "nan": math.nan}, {}, id="non-finite"),
    pytest.param({"pi": 3.14159, "third": 1 / 3, "two": 2.0}, {"float_scale": 2}, id="scale-2"),
    pytest.param({"a": 2.5, "b": 3.5, "c": -0.4}, {"float_scale": 0}, id="scale-0"),
    pytest.param({"a": 2.5, "b": 1 / 3}, {"float_scale": 1}, id="scale-1"),
    pytest.param({"third": 1 / 3, "small": 5e-324}, {"float_scale": 2000}, id="scale-large"),
    pytest.param(
        {
            "escapes": 'say "hi" ${x}\tC:\\temp\r\n',
            "dollar": "$ $$ ${",
            "indented-opener": "'' ''$ ''\\",
            "unicode": "héllo ✓ 😀",
            "control": "\x01\x1f\x7f",
            "empty": "",
        },
        {},
        id="strings",
    ),
    pytest.param(
        dict.fromkeys(
            ["name", "_x", "foo-bar", "it's", "a'", "1abc", "a.b", "", "my key", "cost$"]
            + ["${x}", 'q"uote', "back\\slash", "ключ", "true", "false", "null", "import"]
            + [b"bytes"],
            1,
        ),
        {},
        id="keys",
    ),
    pytest.param(
        dict.fromkeys(
            ["if", "then", "else", "assert", "with", "let", "in", "rec", "inherit", "or"], 1
        ),
        {},
        id="keyword-keys",
    ),
    pytest.param({}, {}, id="empty-set"),
    pytest.param([], {}, id="empty-list"),
    pytest.param([1, "a", None, True, 0.5, [], {}], {}, id="mixed-list"),
    pytest.param(USERS, {}, id="sets-in-one-line-list"),
    pytest.param(USERS, {"inline_lists": False}, id="one-line-sets"),
    pytest.param(USERS, {"inline_lists": False, "inline_arrays": False}, id="nothing-inline"),
    pytest.param(
        {"xs": [{"a": {"b": 1}, "c": [1, 2]}]}, {"inline_lists": False}, id="set-in-one-line-set"
    ),
    pytest.param(NESTED, {}, id="nested"),
    pytest.param(NESTED, {"max_inline": 0}, id="max-inline-0"),
    pytest.param({"xs": list(range(20)), "ys": [[1, 2, 3]]}, {"max_inline": 2}, id="max-inline-2"),
    pytest.param(NESTED, {"indent": 0}, id="indent-0"),
    pytest.param(NESTED, {"indent": 7}, id="indent-7"),
    pytest.param(NESTED, {"newline": "\r\n"}, id="crlf"),
    pytest.param({"b": {"z": 1, "y": 2}, "a": [3, 1]}, {"sort_keys": True}, id="sort-keys"),
    # Without semicolons only a document without bindings is valid Nix.
    pytest.param([1, [2, "x"]], {"trailing_semicolon": False}, id="no-semicolons"),
]


@pytest.mark.parametrize("doc, options", DOCUMENTS)
def test_nix_reads_the_same_value(nix_agrees, doc, options):
    text = nixcodec.dumps(doc, **options)
    nix_agrees(text, as_read(doc, options.get("float_scale", 12)))


# Negative numbers as list elements, first, later, alone, nested and beside
# sets, in lists short and long; -0.4 is written as 0.0 at scale 0.
NEGATIVE_LISTS = {
    "ints": [-1, 0, -2, 2**63 - 1, -(2**63) + 1],
    "floats": [-2.5, 0.5, -0.125, -0.4, -1e20],
    "alone": [-7],
    "nested": [[-1, [-2.5]], {"a": [-3], "b": -4}, -5, [{"c": -6}]],
    "long": list(range(-9, 0)),
    "bare": -8,
}
# Without bindings, the text is valid Nix without semicolons too.
NEGATIVE_LIST_ROOT = [[-1, -2.5], -3, [[-4]], list(range(-9, 0))]

LAYOUTS = [
    dict(zip(("indent", "sort_keys", "inline_lists", "inline_arrays", "max_inline", "newline",
              "float_scale", "trailing_semicolon"), values))
    for values in itertools.product(
        (0, 2), (False, True), (False, True), (False, True), (0, 1, 8), ("\n", "\r\n"),
        (12, 0), (True, False))
]


@pytest.mark.parametrize(
    "doc", [pytest.param(NEGATIVE_LISTS, id="sets"), pytest.param(NEGATIVE_LIST_ROOT, id="lists")]
)
def test_negative_numbers_in_lists_under_every_layout(nix_agrees, doc):
    # One evaluation for all layouts: each text is the value of a binding,
    # where it stands as it would at the root.
    layouts = [
        options
        for options in LAYOUTS
        if options["trailing_semicolon"] or isinstance(doc, list)
    ]
    texts = [nixcodec.dumps(doc, **options) for options in layouts]
    bindings = "".join(f"layout{i} = {text};\n" for i, text in enumerate(texts))
    expected = {
        f"layout{i}": as_read(doc, options["float_scale"]) for i, options in enumerate(layouts)
    }
    nix_agrees("{\n" + bindings + "}", expected)
