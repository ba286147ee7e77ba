"""Fast TOML reader and writer built on a tree-sitter grammar"""

import os
from collections.abc import Callable
from typing import Any, Literal, Protocol, overload

class _BinaryFile(Protocol):
    def read(self) -> bytes | bytearray: ...

class _File(Protocol):
    def write(self, data: Any, /) -> object: ...

class FileError(ValueError, OSError):
    """A file that load cannot read or dump cannot write: a ValueError and an OSError. What is raised is also the OSError subclass of its errno (FileNotFoundError, PermissionError, IsADirectoryError, ...). Attributes: errno, strerror, filename."""

class TOMLDecodeError(ValueError):
    """Text that a strict read refuses as TOML. Attributes: msg (the problem in words), doc (the text), pos (offset in characters), lineno and colno (from 1)."""

    msg: str
    doc: str
    pos: int
    lineno: int
    colno: int

    @overload
    def __init__(self, msg: str, doc: str, pos: int) -> None: ...
    @overload
    def __init__(self, *args: object) -> None: ...

class TOMLRecoveryWarning(UserWarning):
    """Issued once by a tolerant read that left out text that does not parse (the pairs and sections an error touches). Attributes: lineno and colno (from 1) of the first place left out, and places (how many)."""

    lineno: int
    colno: int
    places: int

def loads(
    source: str | bytes | bytearray,
    *,
    strict: bool = False,
    toml_version: Literal["1.0", "1.1"] = "1.1",
    datetimes: bool = False,
    parse_float: Callable[[str], Any] | None = None,
) -> dict[str, Any]:
    """Parse a TOML string and return a Python dict.

    With strict=True, text that is not TOML 1.1 raises TOMLDecodeError. toml_version="1.0" holds a strict read to TOML 1.0 instead; a read that is not strict reads TOML 1.1 either way.

    With datetimes=True, dates and times read as datetime.datetime, date and time objects (as tomllib reads them) instead of their text; one that datetime cannot hold (a leap second, year 0) raises TOMLDecodeError.

    parse_float, when given, is called with the text of each float (underscores removed; inf and nan too, signed as written) and its result is the value, as in tomllib; a dict or list raises ValueError."""

def load(
    filepath: str | bytes | os.PathLike[str] | os.PathLike[bytes] | _BinaryFile,
    *,
    strict: bool = False,
    toml_version: Literal["1.0", "1.1"] = "1.1",
    datetimes: bool = False,
    parse_float: Callable[[str], Any] | None = None,
) -> dict[str, Any]:
    """Parse a TOML file, given by its path or as a binary file object, and return a Python dict.

    With strict=True, text that is not TOML 1.1 raises TOMLDecodeError. toml_version="1.0" holds a strict read to TOML 1.0 instead; a read that is not strict reads TOML 1.1 either way.

    With datetimes=True, dates and times read as datetime.datetime, date and time objects (as tomllib reads them) instead of their text; one that datetime cannot hold (a leap second, year 0) raises TOMLDecodeError.

    parse_float, when given, is called with the text of each float (underscores removed; inf and nan too, signed as written) and its result is the value, as in tomllib; a dict or list raises ValueError."""

def dumps(obj: object) -> str:
    """Serialize a Python dict to a TOML string."""

def dump(
    obj: object, filepath: str | bytes | os.PathLike[str] | os.PathLike[bytes] | _File
) -> None:
    """Serialize a Python dict and write to a file (a path, or a file object: str to a text file, UTF-8 bytes to a binary one)."""
