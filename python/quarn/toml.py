"""TOML read as tomllib reads it and written as tomli-w writes it.

Change one import line and nothing else::

    from quarn import toml as tomllib
    from quarn import toml as tomli_w

Reads are strict, TOML 1.1 (``toml_version="1.0"`` holds them to TOML 1.0),
with dates and times as ``datetime`` objects; ``dumps`` writes the text that
``tomli_w.dumps`` writes. ``TOMLDecodeError`` is ``tomlcodec``'s.
"""

from quarn.tomlcodec import TOMLDecodeError, _drop_in

__all__ = ["TOMLDecodeError", "dump", "dumps", "load", "loads"]


def loads(s, /, *, parse_float=float, toml_version="1.1"):
    """Parse TOML from a str and return a dict.

    Text that is not TOML raises TOMLDecodeError. parse_float is called with
    the text of each float and makes its value, as in tomllib; one that
    returns a dict or a list raises ValueError.
    """
    return _drop_in.loads(s, parse_float, toml_version)


def load(fp, /, *, parse_float=float, toml_version="1.1"):
    """Parse TOML from a binary file object, or the file at a path, and return
    a dict; the keywords are those of loads."""
    return _drop_in.load(fp, parse_float, toml_version)


def dumps(obj, /, *, multiline_strings=False, indent=4):
    """Serialize a mapping to a TOML str, as tomli_w.dumps does.

    With multiline_strings, a string that holds a newline is written as a
    multi-line string; indent is the indentation of array elements.
    None and objects of types other than bool, int, float, str, Decimal,
    date, time, datetime, list, tuple and Mapping raise TypeError, as do
    keys that are not str and a document without .items(). Beyond tomli-w:
    a string with lone surrogates raises UnicodeEncodeError (tomli-w puts it
    in the str, which its dump then cannot encode), and nesting deeper than
    1000 levels ValueError.
    """
    return _drop_in.dumps(obj, multiline_strings, indent)


def dump(obj, fp, /, *, multiline_strings=False, indent=4):
    """Serialize a mapping as TOML to a binary file object, as tomli_w.dump
    does, or to a path, which is replaced whole as tomlcodec.dump replaces
    it; the keywords are those of dumps."""
    _drop_in.dump(obj, fp, multiline_strings, indent)
