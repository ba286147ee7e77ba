"""Fast TOML reader and writer built on a tree-sitter grammar"""

import os
from typing import Any, Protocol

class _BinaryFile(Protocol):
    def read(self) -> bytes | bytearray: ...

class _File(Protocol):
    def write(self, data: Any, /) -> object: ...

class FileError(ValueError, OSError):
    """A file that load cannot read or dump cannot write: a ValueError and an OSError. What is raised is also the OSError subclass of its errno (FileNotFoundError, PermissionError, IsADirectoryError, ...). Attributes: errno, strerror, filename."""

class TOMLDecodeError(ValueError):
    """Text that a strict read refuses as TOML 1.0. Attributes: msg (the problem in words), doc (the text), pos (offset in characters), lineno and colno (from 1)."""

    msg: str
    doc: str
    pos: int
    lineno: int
    colno: int

def loads(source: str | bytes | bytearray, *, strict: bool = False) -> dict[str, Any]:
    """Parse a TOML string and return a Python dict.

    With strict=True, text that is not TOML 1.0 raises TOMLDecodeError."""

def load(
    filepath: str | bytes | os.PathLike[str] | os.PathLike[bytes] | _BinaryFile,
    *,
    strict: bool = False,
) -> dict[str, Any]:
    """Parse a TOML file, given by its path or as a binary file object, and return a Python dict.

    With strict=True, text that is not TOML 1.0 raises TOMLDecodeError."""

def dumps(obj: object) -> str:
    """Serialize a Python dict to a TOML string."""

def dump(
    obj: object, filepath: str | bytes | os.PathLike[str] | os.PathLike[bytes] | _File
) -> None:
    """Serialize a Python dict and write to a file (a path, or a file object: str to a text file, UTF-8 bytes to a binary one)."""
