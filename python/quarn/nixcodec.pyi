"""Fast Nix data reader and writer built on a tree-sitter grammar"""

from typing import SupportsIndex, SupportsInt

def loads(source: str | bytes | bytearray) -> object:
    """Parse a Nix string and return a Python dict."""

def load(filepath: str | bytes | bytearray) -> object:
    """Parse a Nix file and return a Python dict."""

def dumps(
    obj: object,
    indent: SupportsInt | SupportsIndex = 2,
    sort_keys: bool = False,
    inline_lists: bool = True,
    inline_arrays: bool = True,
    max_inline: SupportsInt | SupportsIndex = 8,
    float_scale: SupportsInt | SupportsIndex = 12,
    trailing_semicolon: bool = True,
    newline: str | bytes | bytearray = "\n",
) -> str:
    """Serialize a Python dict to a Nix string."""

def dump(
    obj: object,
    filepath: str | bytes | bytearray,
    indent: SupportsInt | SupportsIndex = 2,
    sort_keys: bool = False,
    inline_lists: bool = True,
    inline_arrays: bool = True,
    max_inline: SupportsInt | SupportsIndex = 8,
    float_scale: SupportsInt | SupportsIndex = 12,
    trailing_semicolon: bool = True,
    newline: str | bytes | bytearray = "\n",
) -> None:
    """Serialize a Python dict and write to a Nix file."""
