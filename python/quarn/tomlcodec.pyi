"""Fast TOML reader and writer built on a tree-sitter grammar"""

import os
from collections.abc import Callable
from typing import Any

class TOMLDecodeError(ValueError):
    """Text that a strict read refuses as TOML 1.0. Attributes: msg (the problem in words), doc (the text), pos (offset in characters), lineno and colno (from 1)."""

    msg: str
    doc: str
    pos: int
    lineno: int
    colno: int

class TOMLRecoveryWarning(UserWarning):
    """Issued once by a tolerant read that left out text that does not parse (the pairs and sections an error touches). Attributes: lineno and colno (from 1) of the first place left out, and places (how many)."""

    lineno: int
    colno: int
    places: int

def loads(
    source: str | bytes | bytearray,
    *,
    strict: bool = False,
    datetimes: bool = False,
    parse_float: Callable[[str], Any] | None = None,
) -> dict[str, Any]:
    """Parse a TOML string and return a Python dict.

    With strict=True, text that is not TOML 1.0 raises TOMLDecodeError.

    With datetimes=True, dates and times read as datetime.datetime, date and time objects (as tomllib reads them) instead of their text; one that datetime cannot hold (a leap second, year 0) raises TOMLDecodeError.

    parse_float, when given, is called with the text of each float (underscores removed; inf and nan too, signed as written) and its result is the value, as in tomllib; a dict or list raises ValueError."""

def load(
    filepath: str | bytes | os.PathLike[str] | os.PathLike[bytes],
    *,
    strict: bool = False,
    datetimes: bool = False,
    parse_float: Callable[[str], Any] | None = None,
) -> dict[str, Any]:
    """Parse a TOML file and return a Python dict.

    With strict=True, text that is not TOML 1.0 raises TOMLDecodeError.

    With datetimes=True, dates and times read as datetime.datetime, date and time objects (as tomllib reads them) instead of their text; one that datetime cannot hold (a leap second, year 0) raises TOMLDecodeError.

    parse_float, when given, is called with the text of each float (underscores removed; inf and nan too, signed as written) and its result is the value, as in tomllib; a dict or list raises ValueError."""

def dumps(obj: object) -> str:
    """Serialize a Python dict to a TOML string."""

def dump(obj: object, filepath: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> None:
    """Serialize a Python dict and write to a file."""
