"""Convert documents between TOML, Nix data and JSON, and check that files
read.

    python -m quarn convert config.toml --to nix
    python -m quarn check a.toml b.nix
    python -m quarn check ~/src
"""

import argparse
import concurrent.futures
import json
import os
import sys
import warnings

from quarn import __version__, nixcodec, toml, tomlcodec

FORMATS = ("toml", "nix", "json")
EXTENSIONS = {".toml": "toml", ".nix": "nix", ".json": "json"}
# Lock files that are TOML under a name of their own.
NAMES = {"Cargo.lock": "toml", "poetry.lock": "toml", "uv.lock": "toml", "pdm.lock": "toml"}
# What `check` reads below a folder.
CHECKED_BELOW_FOLDERS = ("toml", "nix")

# What each reader raises for text it refuses, as the README documents it;
# anything else, and anything raised outside the reader's own call, is a bug
# and keeps its traceback. Both modules: their decode errors, ValueError for
# input beyond their limits (nesting, the thread's stack, size, error
# recovery) and UnicodeDecodeError (a ValueError) for text that is not UTF-8.
# A TOML read: ValueError too for an integer of more decimal digits than
# Python reads (sys.set_int_max_str_digits); a tolerant one: RuntimeError for
# a key path through a value that is not a table and IndexError for a float
# beyond a double; a Nix read: OverflowError for an integer beyond 64 bits.
# json: JSONDecodeError (a ValueError), and RecursionError for nesting deeper
# than the interpreter's recursion limit.
READ_ERRORS = {
    "toml": (tomlcodec.TOMLDecodeError, ValueError, RuntimeError, IndexError),
    "nix": (nixcodec.NixDecodeError, ValueError, OverflowError),
    "json": (json.JSONDecodeError, ValueError, RecursionError),
}
# What each writer raises for a value it cannot write: TypeError for an
# object of a type it does not write, ValueError (nesting beyond the limit,
# a str and a bytes key of the same text, a time it cannot hold, NUL in a
# Nix string, an int of more decimal digits than Python writes) and
# RuntimeError (an integer beyond 64 bits in Nix, a key that is not a str, a
# lone surrogate). json.dumps: ValueError for NaN and infinities,
# which render_text words itself, and RecursionError for deep nesting; its
# text holds what JSON escapes read to, so a lone surrogate fails the
# encoding to UTF-8.
WRITE_ERRORS = {
    "toml": (TypeError, ValueError, RuntimeError),
    "nix": (TypeError, ValueError, RuntimeError),
    "json": (RecursionError, UnicodeEncodeError),
}


class InputError(Exception):
    """A problem with the input or output, reported on one line."""


class UsageError(InputError):
    """A command that says too little to run: bad usage, exit status 2."""


def named_format(path):
    """The format that a file's name tells (its extension, or the whole name
    of a lock file), or None."""
    name = os.path.basename(path)
    return NAMES.get(name) or EXTENSIONS.get(os.path.splitext(name)[1].lower())


def format_of(path, given):
    fmt = given or named_format(path)
    if fmt is None:
        raise UsageError(f"{path}: cannot tell the format from the file name; "
                         f"use --from/--to with one of {', '.join(FORMATS)}")
    return fmt


def reason(error):
    """An OSError in a few words: its system message when it has one."""
    return error.strerror or str(error)


def refuse_null_byte(path):
    """The OS takes paths as C strings, so a NUL would name another file;
    open() refuses such a path with this text too."""
    if "\0" in path:
        raise InputError(f"{path}: embedded null byte")


def read_source(path):
    if path != "-":
        refuse_null_byte(path)
    try:
        if path == "-":
            return sys.stdin.buffer.read()
        with open(path, "rb") as file:
            return file.read()
    except OSError as error:
        raise InputError(f"{'<stdin>' if path == '-' else path}: {reason(error)}") from None


def parse(data, fmt, strict=True, toml_version="1.1", datetimes=False):
    if fmt == "toml":
        return tomlcodec.loads(data, strict=strict, toml_version=toml_version,
                               datetimes=datetimes)
    if fmt == "nix":
        return nixcodec.loads(data, strict=strict)
    return json.loads(data)


def message_of(error):
    """The problem an error names, without the position that the readers'
    decode errors (and json's) add to their text."""
    message = getattr(error, "msg", None)
    return message if isinstance(message, str) and hasattr(error, "lineno") else str(error)


def place_of(error):
    """(line, column) of the text an error is about, or None."""
    line, column = getattr(error, "lineno", None), getattr(error, "colno", None)
    return (line, column) if isinstance(line, int) and isinstance(column, int) else None


def one_line(error):
    """The error for a one-line report: its message, then its place."""
    place = place_of(error)
    where = f" (line {place[0]}, column {place[1]})" if place else ""
    return message_of(error) + where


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


def render(document, fmt, layout, name):
    """The bytes of `document`, read from `name`, written as `fmt`: UTF-8
    text."""
    if fmt == "toml":
        if not isinstance(document, dict):
            raise InputError("TOML output needs a table (a dict) at the top level")
        where = null_path(document)
        if where:
            raise InputError(f"TOML has no null value, found one at {where}")
    try:
        return render_text(document, fmt, layout).encode("utf-8")
    except WRITE_ERRORS[fmt] as error:
        raise InputError(f"{name}: cannot write {fmt}: {error}") from None


def render_text(document, fmt, layout):
    """`document` as `fmt` text, laid out as `layout` (layout_of) says."""
    if fmt == "toml":
        return toml.dumps(document, **layout["toml"])
    if fmt == "nix":
        return nixcodec.dumps(document, **layout["nix"]) + layout["nix"]["newline"]
    try:
        return json.dumps(document, **layout["json"], ensure_ascii=False, allow_nan=False) + "\n"
    except ValueError as error:
        raise InputError(f"cannot write JSON: {error}") from None


def write_output(path, data):
    """Writes the bytes `data` to `path` as open() would, but all or nothing
    (the modules' file writing: through a temporary file in the same folder,
    so that a failure never leaves a truncated file behind)."""
    if path == "-":
        if sys.stdout is None:
            raise InputError("standard output is closed")
        sys.stdout.flush()
        sys.stdout.buffer.write(data)
        sys.stdout.buffer.flush()
        return
    refuse_null_byte(path)
    try:
        tomlcodec._write_file(path, data)
    except OSError as error:
        if isinstance(error, FileNotFoundError) and error.filename != path:
            # The error names the folder when there is none to make the file in.
            raise InputError(f"{path}: directory {error.filename} does not exist") from None
        raise InputError(f"{path}: {reason(error)}") from None


def convert(args):
    source_format = format_of(args.input, args.source_format) if args.input != "-" else args.source_format
    if source_format is None:
        raise UsageError("reading stdin needs --from")
    target_format = args.target_format or (format_of(args.output, None) if args.output else None)
    if target_format is None:
        raise UsageError("say which format to write with --to (or an -o file extension)")
    name = "<stdin>" if args.input == "-" else args.input
    data = read_source(args.input)
    # A tolerant read that skips text says so, as one line like the errors.
    with warnings.catch_warnings(record=True) as notices:
        warnings.simplefilter("always")
        try:
            # TOML written again as TOML keeps its dates and times as such;
            # the other formats have none, and get their text.
            document = parse(data, source_format, strict=not args.tolerant,
                             datetimes=target_format == "toml")
        except READ_ERRORS[source_format] as error:
            raise InputError(f"{name}: {one_line(error)}") from None
    for notice in notices:
        print(f"quarn: {name}: {notice.message}", file=sys.stderr)
    write_output(args.output or "-", render(document, target_format, layout_of(args), name))
    return 0


def layout_of(args):
    """What each writer takes from the layout flags: --indent is the indent
    of every format, 2 spaces unless given (4 for TOML's array elements, as
    tomli-w writes them)."""
    return {
        "toml": {"indent": 4 if args.indent is None else args.indent},
        "nix": {
            "indent": 2 if args.indent is None else args.indent,
            "sort_keys": args.sort_keys,
            "inline_lists": not args.no_inline_lists,
            "inline_arrays": not args.no_inline_arrays,
            "max_inline": args.max_inline,
            "float_scale": args.float_scale,
            "trailing_semicolon": not args.no_trailing_semicolon,
            "newline": "\r\n" if args.crlf else "\n",
        },
        "json": {"indent": 2 if args.indent is None else args.indent},
    }


def check_one(path, given_format, toml_version):
    """`OK path`, or the file's first problem as `path:line:column: message`
    (`path: message` when it has no place), and whether it read."""
    try:
        fmt = format_of(path, given_format)
        data = read_source(path)
    except InputError as error:
        return f"{path}: " + str(error).removeprefix(f"{path}: "), False
    try:
        parse(data, fmt, toml_version=toml_version)
        return f"OK {path}", True
    except READ_ERRORS[fmt] as error:
        place = place_of(error)
        where = f"{path}:{place[0]}:{place[1]}: " if place else f"{path}: "
        return where + message_of(error), False


def files_below(folder):
    """The TOML and Nix files below `folder`, by name, in the order of their
    paths; hidden folders (.git, .venv, ...) are left out."""
    found = []
    for root, folders, files in os.walk(folder):
        folders[:] = [name for name in folders if not name.startswith(".")]
        found.extend(os.path.join(root, name) for name in files
                     if named_format(name) in CHECKED_BELOW_FOLDERS)
    return sorted(found, key=lambda path: path.split(os.sep))


def check(args):
    """Reads each file strictly and prints a line for it (check_one), in the
    order given, a folder standing for the TOML and Nix files below it, each
    read as its name says. The files are read on all cores at once: the
    readers let other threads run while they parse. With a folder, a summary
    line ends the report."""
    if "-" in args.inputs and args.source_format is None:
        raise UsageError("reading stdin needs --from")
    folders = [path for path in args.inputs if path != "-" and os.path.isdir(path)]
    jobs = []
    for path in args.inputs:
        if path in folders:
            jobs.extend((found, None, args.toml_version) for found in files_below(path))
        else:
            jobs.append((path, args.source_format, args.toml_version))
    failed = 0
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1)
    try:
        for line, read in pool.map(lambda job: check_one(*job), jobs):
            print(line)
            failed += not read
    finally:
        # After Ctrl-C, or a failed print, the files not yet read are not.
        pool.shutdown(cancel_futures=True)
    if folders:
        files = "file" if len(jobs) == 1 else "files"
        print(f"checked {len(jobs)} {files}: {len(jobs) - failed} OK, {failed} failed")
    return 1 if failed else 0


def helpful_parser(add_to, *args, **kwargs):
    """An argument parser (or subcommand parser, with `add_to`) whose -h
    option, like every other, is described in a full sentence."""
    make = add_to.add_parser if add_to else argparse.ArgumentParser
    parser = make(*args, add_help=False, **kwargs)
    parser.add_argument("-h", "--help", action="help", help="Show this help and exit.")
    return parser


def parser():
    description = " ".join(__doc__.split("\n\n")[0].split())
    top = helpful_parser(None, prog="quarn", description=description)
    top.add_argument("--version", action="version", version=f"%(prog)s {__version__}",
                     help="Show the version of quarn and exit.")
    commands = top.add_subparsers(dest="command", required=True, metavar="COMMAND",
                                  help="What to do; COMMAND --help tells more.")

    summary = "Convert a document to another format."
    conv = helpful_parser(commands, "convert", help=summary, description=summary)
    conv.add_argument("input", help="The input file, or - to read standard input.")
    conv.add_argument("-o", "--output",
                      help="The output file; without it, the result goes to standard output.")
    conv.add_argument("--from", dest="source_format", choices=FORMATS,
                      help="The input format; by default, the input file's name tells.")
    conv.add_argument("--to", dest="target_format", choices=FORMATS,
                      help="The output format; by default, the output file's name tells.")
    conv.add_argument("--indent", type=int, metavar="N",
                      help="Indent each nesting level by N spaces (default 2; for the elements "
                           "of TOML arrays, 4).")
    nix = conv.add_argument_group("Nix output layout")
    nix.add_argument("--sort-keys", action="store_true",
                     help="Sort the keys of attribute sets.")
    nix.add_argument("--no-inline-lists", action="store_true",
                     help="Never write a list on one line.")
    nix.add_argument("--no-inline-arrays", action="store_true",
                     help="Never write an attribute set inside a list on one line.")
    nix.add_argument("--max-inline", type=int, default=8, metavar="N",
                     help="Write at most N elements of a list on one line (default 8).")
    nix.add_argument("--float-scale", type=int, default=12, metavar="N",
                     help="Write floats with N digits after the decimal point (default 12).")
    nix.add_argument("--no-trailing-semicolon", action="store_true",
                     help="Leave out the semicolon after each binding.")
    nix.add_argument("--crlf", action="store_true", help="End lines with CR LF.")
    conv.add_argument("--tolerant", action="store_true",
                      help="Read TOML around its syntax errors, and let a repeated Nix "
                           "attribute replace the earlier one, instead of refusing the input.")
    conv.set_defaults(run=convert, usage=conv)

    summary = ("Check that files are valid (TOML 1.1, Nix data, JSON); print OK or "
               "path:line:column: the error for each.")
    chk = helpful_parser(commands, "check", help=summary, description=summary)
    chk.add_argument("inputs", nargs="+", metavar="INPUT",
                     help="A file to check, or a folder: every TOML and Nix file below it "
                          "(hidden folders left out), and a summary.")
    chk.add_argument("--from", dest="source_format", choices=FORMATS,
                     help="The format of the files named; by default, each file's name tells.")
    chk.add_argument("--toml-version", choices=("1.0", "1.1"), default="1.1",
                     help="The TOML version that TOML inputs must keep to (default 1.1); 1.0 "
                          "checks that readers of TOML 1.0 read them too.")
    chk.set_defaults(run=check, usage=chk)
    return top


def check_nix_layout(args):
    """Refuses, as bad usage, the layout flags that the Nix writer refuses as
    out of range, in its words with the flag's name: "--indent must be
    between 0 and 1000, got 2000". Numbers too large for the writer to take
    at all are left to the conversion, which reports them."""
    try:
        nixcodec.dumps({}, indent=layout_of(args)["nix"]["indent"], max_inline=args.max_inline,
                       float_scale=args.float_scale)
    except ValueError as error:
        # The writer names the option it refused; its message starts so too.
        flag = "--" + error.option.replace("_", "-")
        args.usage.error(f"{flag}{str(error).removeprefix(error.option)}")
    except TypeError:
        pass


def fail(message):
    print(f"quarn: {message}", file=sys.stderr)
    return 1


def silence_stdout():
    """Points standard output at the null device, so that the interpreter's
    last flush of what could not be written does not fail a second time."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, sys.stdout.fileno())
    os.close(devnull)


def main(argv=None):
    # What the command does not know is bad usage of the command: its usage
    # says so, rather than that of quarn as a whole.
    args, unknown = parser().parse_known_args(argv)
    if unknown:
        args.usage.error(f"unrecognized arguments: {' '.join(unknown)}")
    if hasattr(args, "indent"):
        if (args.indent or 0) < 0 or args.max_inline < 0:
            args.usage.error("--indent and --max-inline must not be negative")
        check_nix_layout(args)
    try:
        status = args.run(args)
        if sys.stdout is not None:
            sys.stdout.flush()
        return status
    except UsageError as error:
        fail(error)
        return 2
    except InputError as error:
        return fail(error)
    except BrokenPipeError:
        # Whoever read the output stopped (`quarn ... | head`): nothing to say.
        silence_stdout()
        return 1
    except OSError as error:
        # Files report their own errors as InputError; what arrives here
        # failed on standard output, a full disk for one.
        silence_stdout()
        return fail(f"cannot write to standard output: {reason(error)}")
    except MemoryError:
        return fail("out of memory")
