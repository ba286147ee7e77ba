"""Fast TOML reader and writer built on a tree-sitter grammar"""

def loads(source: str | bytes | bytearray) -> object:
    """Parse a TOML string and return a Python dict."""

def load(filepath: str | bytes | bytearray) -> object:
    """Parse a TOML file and return a Python dict."""

def dumps(obj: object) -> str:
    """Serialize a Python dict to a TOML string."""

def dump(obj: object, filepath: str | bytes | bytearray) -> None:
    """Serialize a Python dict and write to a file."""
