"""Command line: convert documents between TOML, Nix data and JSON, and check
that files read.

    python -m quarn convert config.toml --to nix
    python -m quarn check a.toml b.nix
"""

import argparse
import json
import math
import os
import sys
import tempfile

if sys.version_info >= (3, 11):
    import tomllib
else:
    import tomli as tomllib

from quarn import nixcodec, tomlcodec

FORMATS = ("toml", "nix", "json")
EXTENSIONS = {".toml": "toml", ".nix": "nix", ".json": "json"}

# Errors the readers and writers raise for bad input; anything else is a bug
# and keeps its traceback.
INPUT_ERRORS = (ValueError, TypeError, RuntimeError, OverflowError, IndexError,
                UnicodeDecodeError, OSError, tomllib.TOMLDecodeError)


class InputError(Exception):
    """A problem with the input or output, reported on one line."""


def format_of(path, given):
    if given:
        return given
    extension = os.path.splitext(path)[1].lower()
    if extension not in EXTENSIONS:
        raise InputError(f"{path}: cannot tell the format from the extension; "
                         f"use --from/--to with one of {', '.join(FORMATS)}")
    return EXTENSIONS[extension]


def read_source(path):
    if path == "-":
        return sys.stdin.buffer.read()
    try:
        with open(path, "rb") as file:
            return file.read()
    except OSError as error:
        raise InputError(f"{path}: {error.strerror}") from None


def toml_syntax_errors(data):
    """tomllib's complaint about `data`, or None. Our TOML reader is tolerant
    and reads around syntax errors, so a check needs a strict second opinion."""
    try:
        tomllib.loads(data.decode("utf-8"))
    except (tomllib.TOMLDecodeError, UnicodeDecodeError) as error:
        return f"TOML syntax error: {error}"
    return None


def parse(data, fmt):
    if fmt == "toml":
        return tomlcodec.loads(data)
    if fmt == "nix":
        return nixcodec.loads(data)
    return json.loads(data)


def null_path(value, path="document"):
    """The path of the first None in `value`, or None: TOML has no null."""
    if value is None:
        return path
    if isinstance(value, dict):
        items = value.items()
    elif isinstance(value, list):
        items = enumerate(value)
    else:
        return None
    for key, item in items:
        found = null_path(item, f"{path}[{key!r}]")
        if found:
            return found
    return None


def render(document, fmt, nix_options):
    if fmt == "toml":
        if not isinstance(document, dict):
            raise InputError("TOML output needs a table (a dict) at the top level")
        where = null_path(document)
        if where:
            raise InputError(f"TOML has no null value, found one at {where}")
        return tomlcodec.dumps(document)
    if fmt == "nix":
        return nixcodec.dumps(document, **nix_options) + nix_options["newline"]
    try:
        return json.dumps(document, indent=2, ensure_ascii=False, allow_nan=False) + "\n"
    except ValueError as error:
        raise InputError(f"cannot write JSON: {error}") from None


def write_output(path, text):
    """Writes `text` to `path` through a temporary file in the same folder, so
    that a failure never leaves a truncated file behind."""
    if path == "-":
        sys.stdout.write(text)
        sys.stdout.flush()
        return
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        raise InputError(f"{path}: directory {folder} does not exist")
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".quarn-")
    try:
        with os.fdopen(handle, "w", encoding="utf-8", newline="") as file:
            file.write(text)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def convert(args):
    source_format = format_of(args.input, args.source_format) if args.input != "-" else args.source_format
    if source_format is None:
        raise InputError("reading stdin needs --from")
    target_format = args.target_format or (format_of(args.output, None) if args.output else None)
    if target_format is None:
        raise InputError("say which format to write with --to (or an -o file extension)")
    nix_options = {
        "indent": args.indent,
        "sort_keys": args.sort_keys,
        "inline_lists": not args.no_inline_lists,
        "inline_arrays": not args.no_inline_arrays,
        "max_inline": args.max_inline,
        "float_scale": args.float_scale,
        "trailing_semicolon": not args.no_trailing_semicolon,
        "newline": "\r\n" if args.crlf else "\n",
    }
    name = "<stdin>" if args.input == "-" else args.input
    data = read_source(args.input)
    try:
        document = parse(data, source_format)
    except INPUT_ERRORS as error:
        raise InputError(f"{name}: {error}") from None
    try:
        text = render(document, target_format, nix_options)
    except INPUT_ERRORS as error:
        raise InputError(f"{name}: cannot write {target_format}: {error}") from None
    write_output(args.output or "-", text)
    return 0


def check(args):
    failed = False
    for path in args.inputs:
        try:
            fmt = format_of(path, args.source_format)
            data = read_source(path)
            parse(data, fmt)
            problem = toml_syntax_errors(data) if fmt == "toml" else None
        except InputError as error:
            problem = str(error).removeprefix(f"{path}: ")
        except INPUT_ERRORS as error:
            problem = str(error)
        if problem:
            failed = True
            print(f"{path}: {problem}")
        else:
            print(f"OK {path}")
    return 1 if failed else 0


def parser():
    top = argparse.ArgumentParser(prog="quarn", description=__doc__.splitlines()[0])
    commands = top.add_subparsers(dest="command", required=True)

    conv = commands.add_parser("convert", help="convert a document to another format")
    conv.add_argument("input", help="input file, or - for stdin")
    conv.add_argument("-o", "--output", help="output file (default: stdout)")
    conv.add_argument("--from", dest="source_format", choices=FORMATS,
                      help="input format (default: from the file extension)")
    conv.add_argument("--to", dest="target_format", choices=FORMATS,
                      help="output format (default: from the output file extension)")
    nix = conv.add_argument_group("Nix output layout")
    nix.add_argument("--indent", type=int, default=2, help="spaces per level (default 2)")
    nix.add_argument("--sort-keys", action="store_true", help="sort the keys of attribute sets")
    nix.add_argument("--no-inline-lists", action="store_true",
                     help="never write lists on one line")
    nix.add_argument("--no-inline-arrays", action="store_true",
                     help="never write attribute sets inside lists on one line")
    nix.add_argument("--max-inline", type=int, default=8,
                     help="most elements of a one-line list (default 8)")
    nix.add_argument("--float-scale", type=int, default=12,
                     help="digits after the decimal point of floats (default 12)")
    nix.add_argument("--no-trailing-semicolon", action="store_true",
                     help="leave out the semicolon after each binding")
    nix.add_argument("--crlf", action="store_true", help="end lines with CR LF")
    conv.set_defaults(run=convert)

    chk = commands.add_parser("check", help="check that files read; prints OK or the error")
    chk.add_argument("inputs", nargs="+", metavar="INPUT")
    chk.add_argument("--from", dest="source_format", choices=FORMATS,
                     help="format of all inputs (default: from each file extension)")
    chk.set_defaults(run=check)
    return top


def main(argv=None):
    args = parser().parse_args(argv)
    if getattr(args, "indent", 0) < 0 or getattr(args, "max_inline", 0) < 0:
        parser().error("--indent and --max-inline must not be negative")
    try:
        return args.run(args)
    except InputError as error:
        print(f"quarn: {error}", file=sys.stderr)
        return 1
    except BrokenPipeError:
        return 1
