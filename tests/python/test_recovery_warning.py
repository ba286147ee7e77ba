"""A tolerant read that leaves text out says so: one TOMLRecoveryWarning per
call, naming the first place it skipped and how many there were, while the
value stays what it was. Clean texts and strict reads warn nothing."""

import warnings

import pytest

from quarn import tomlcodec


def read_noting(read):
    """The value `read()` gives and the recovery warnings it issued."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        value = read()
    return value, [w for w in caught if w.category is tomlcodec.TOMLRecoveryWarning]


@pytest.mark.parametrize(
    "text, value, places, line, column",
    [
        # The drop-in table's row: the lost `b` is named.
        ("a = 1\nb = = 2\nc = 3", {"a": 1, "c": 3}, 1, 2, 1),
        # Recovery from `tru` takes the next line with it.
        ("a = 1\nb = = 2\nc = tru\nd = 4\n", {"a": 1}, 2, 2, 1),
        # A broken header costs its section; a broken pair inside a section
        # only that pair.
        ("[t\nx = 1\n[u]\ny = 2\n", {"u": {"y": 2}}, 1, 1, 1),
        ("[u]\ny = 2\n  z = [1,\nw = 3\n", {"u": {"y": 2}}, 1, 3, 3),
        ("a = 1\nb = = 2\nc = 3\n[t]\nd = 4\ne = [\nf = 5\n", {"a": 1, "c": 3, "t": {"d": 4}},
         2, 2, 1),
        ("a = 1\n[[arr]]\nb = \"\n", {"a": 1, "arr": [{}]}, 1, 3, 1),
        ("x = 1\n= 2\n", {"x": 1}, 1, 2, 1),
    ],
)
def test_a_tolerant_read_that_skips_text_warns_once(text, value, places, line, column):
    read, noted = read_noting(lambda: tomlcodec.loads(text))
    assert read == value
    assert len(noted) == 1
    warning = noted[0].message
    assert (warning.places, warning.lineno, warning.colno) == (places, line, column)
    first = "at" if places == 1 else "the first at"
    what = "place that does not parse" if places == 1 else "places that do not parse"
    assert str(warning) == (f"skipped {places} {what}, {first} line {line}, column {column} "
                            "(a strict read raises its error)")
    # The warning points at the caller.
    assert noted[0].filename == __file__
    with pytest.raises(tomlcodec.TOMLDecodeError):
        tomlcodec.loads(text, strict=True)


@pytest.mark.parametrize(
    "read",
    [
        lambda: tomlcodec.loads("a = 1\n# note\n[t]\nb = [1, 2] # more\n"),
        lambda: tomlcodec.loads("a = 1\n# note\n[t]\nb = [1, 2] # more\n", strict=True),
        lambda: tomlcodec.loads(""),
    ],
)
def test_clean_reads_warn_nothing(read):
    assert read_noting(read)[1] == []


def test_load_names_the_file(tmp_path):
    path = tmp_path / "settings.toml"
    path.write_text("a = 1\nb = = 2\n")
    value, noted = read_noting(lambda: tomlcodec.load(path))
    assert value == {"a": 1}
    assert str(noted[0].message) == (
        f'skipped 1 place that does not parse, at line 2, column 1 of "{path}" '
        "(a strict read raises its error)")


def test_a_long_text_read_in_sections_warns_as_a_whole_text_does():
    clean = "".join(f"[t{i}]\nvalue = {i}\nname = 'n{i}'\n" for i in range(40000))
    assert len(clean) > 1024 * 1024
    assert read_noting(lambda: tomlcodec.loads(clean))[1] == []
    broken = clean + "[last]\nx = = 1\n" + clean.replace("[t", "[u")
    value, noted = read_noting(lambda: tomlcodec.loads(broken))
    assert "x" not in value["last"] and len(value) == 80001
    assert [(w.message.places, w.message.lineno) for w in noted] == [(1, 120002)]


def test_the_warning_filters_can_make_it_an_error():
    with warnings.catch_warnings():
        warnings.simplefilter("error", tomlcodec.TOMLRecoveryWarning)
        with pytest.raises(tomlcodec.TOMLRecoveryWarning, match="skipped 1 place"):
            tomlcodec.loads("a = 1\nb = = 2\n")


def test_the_warning_is_a_user_warning():
    assert issubclass(tomlcodec.TOMLRecoveryWarning, UserWarning)
    assert tomlcodec.TOMLRecoveryWarning.__module__ == "quarn.tomlcodec"
