"""TOML read as tomllib reads it and written as tomli-w writes it."""

import os
from collections.abc import Callable, Mapping
from typing import Any, Literal, Protocol

from quarn.tomlcodec import TOMLDecodeError as TOMLDecodeError

__all__ = ["TOMLDecodeError", "dump", "dumps", "load", "loads"]

class _BinaryFile(Protocol):
    def read(self) -> bytes | bytearray: ...

class _BinaryOutput(Protocol):
    def write(self, data: bytes, /) -> object: ...

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]

def loads(
    s: str,
    /,
    *,
    parse_float: Callable[[str], Any] = ...,
    toml_version: Literal["1.0", "1.1"] = "1.1",
) -> dict[str, Any]: ...
def load(
    fp: _BinaryFile | _Path,
    /,
    *,
    parse_float: Callable[[str], Any] = ...,
    toml_version: Literal["1.0", "1.1"] = "1.1",
) -> dict[str, Any]: ...
def dumps(obj: Mapping[str, Any], /, *, multiline_strings: bool = False, indent: int = 4) -> str: ...
def dump(
    obj: Mapping[str, Any],
    fp: _BinaryOutput | _Path,
    /,
    *,
    multiline_strings: bool = False,
    indent: int = 4,
) -> None: ...
