"""Fast TOML reader and writer built on a tree-sitter grammar"""

def dumps(obj: object) -> str:
    """Serialize a Python dict to a TOML string."""

def dump(obj: object, filepath: str | bytes | bytearray) -> None:
    """Serialize a Python dict and write to a file."""
