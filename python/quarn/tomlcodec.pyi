"""Fast TOML reader and writer built on a tree-sitter grammar"""

import os
from typing import Any

def loads(source: str | bytes | bytearray) -> dict[str, Any]:
    """Parse a TOML string and return a Python dict."""

def load(filepath: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> dict[str, Any]:
    """Parse a TOML file and return a Python dict."""

def dumps(obj: object) -> str:
    """Serialize a Python dict to a TOML string."""

def dump(obj: object, filepath: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> None:
    """Serialize a Python dict and write to a file."""
