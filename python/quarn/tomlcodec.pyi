"""Fast TOML reader and writer built on a tree-sitter grammar"""

import os
from typing import Any, Literal

class TOMLDecodeError(ValueError):
    """Text that a strict read refuses as TOML. Attributes: msg (the problem in words), doc (the text), pos (offset in characters), lineno and colno (from 1)."""

    msg: str
    doc: str
    pos: int
    lineno: int
    colno: int

def loads(
    source: str | bytes | bytearray,
    *,
    strict: bool = False,
    toml_version: Literal["1.0", "1.1"] = "1.1",
) -> dict[str, Any]:
    """Parse a TOML string and return a Python dict.

    With strict=True, text that is not TOML 1.1 raises TOMLDecodeError. toml_version="1.0" holds a strict read to TOML 1.0 instead; a read that is not strict reads TOML 1.1 either way."""

def load(
    filepath: str | bytes | os.PathLike[str] | os.PathLike[bytes],
    *,
    strict: bool = False,
    toml_version: Literal["1.0", "1.1"] = "1.1",
) -> dict[str, Any]:
    """Parse a TOML file and return a Python dict.

    With strict=True, text that is not TOML 1.1 raises TOMLDecodeError. toml_version="1.0" holds a strict read to TOML 1.0 instead; a read that is not strict reads TOML 1.1 either way."""

def dumps(obj: object) -> str:
    """Serialize a Python dict to a TOML string."""

def dump(obj: object, filepath: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> None:
    """Serialize a Python dict and write to a file."""
