"""Fast Nix data reader and writer built on a tree-sitter grammar"""

import os
from typing import Any, Protocol, SupportsIndex, SupportsInt, overload

# The switches take what has a truth value of its own (bool, int, float, ...)
# and None, which counts as false; a str or a list is refused.
class _SupportsBool(Protocol):
    def __bool__(self) -> bool: ...

class _BinaryFile(Protocol):
    def read(self) -> bytes | bytearray: ...

class _File(Protocol):
    def write(self, data: Any, /) -> object: ...

class FileError(ValueError, OSError):
    """A file that load cannot read or dump cannot write: a ValueError and an OSError. What is raised is also the OSError subclass of its errno (FileNotFoundError, PermissionError, IsADirectoryError, ...). Attributes: errno, strerror, filename."""

class NixDecodeError(RuntimeError):
    """Text that a read refuses: a syntax error (with a note naming the construct of the Nix language, code rather than data, that caused it), a path through a value that is not an attribute set, and in a strict read an attribute defined twice, as Nix does. Attributes: msg (the problem in words), doc (the text), pos (offset in characters), lineno and colno (from 1)."""

    msg: str
    doc: str
    pos: int
    lineno: int
    colno: int

    @overload
    def __init__(self, msg: str, doc: str, pos: int) -> None: ...
    @overload
    def __init__(self, *args: object) -> None: ...

def loads(source: str | bytes | bytearray, *, strict: bool = False) -> Any:
    """Parse a Nix string and return a Python dict.

    With strict=True, an attribute defined twice raises NixDecodeError, as in Nix."""

def load(
    filepath: str | bytes | os.PathLike[str] | os.PathLike[bytes] | _BinaryFile,
    *,
    strict: bool = False,
) -> Any:
    """Parse a Nix file, given by its path or as a binary file object, and return a Python dict.

    With strict=True, an attribute defined twice raises NixDecodeError, as in Nix."""

def dumps(
    obj: object,
    indent: SupportsInt | SupportsIndex = 2,
    sort_keys: _SupportsBool | None = False,
    inline_lists: _SupportsBool | None = True,
    inline_arrays: _SupportsBool | None = True,
    max_inline: SupportsInt | SupportsIndex = 8,
    float_scale: SupportsInt | SupportsIndex | None = 12,
    trailing_semicolon: _SupportsBool | None = True,
    newline: str | bytes | bytearray = "\n",
) -> str:
    """Serialize a Python dict to a Nix string.

    float_scale=None writes each float as the shortest text that reads back as the same float."""

def dump(
    obj: object,
    filepath: str | bytes | os.PathLike[str] | os.PathLike[bytes] | _File,
    indent: SupportsInt | SupportsIndex = 2,
    sort_keys: _SupportsBool | None = False,
    inline_lists: _SupportsBool | None = True,
    inline_arrays: _SupportsBool | None = True,
    max_inline: SupportsInt | SupportsIndex = 8,
    float_scale: SupportsInt | SupportsIndex | None = 12,
    trailing_semicolon: _SupportsBool | None = True,
    newline: str | bytes | bytearray = "\n",
) -> None:
    """Serialize a Python dict and write to a Nix file (a path, or a file object: str to a text file, UTF-8 bytes to a binary one).

    float_scale=None writes each float as the shortest text that reads back as the same float."""
