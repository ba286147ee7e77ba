"""Deep nesting on threads with small stacks.

The readers, the conversions to and from Python objects and the writers all
recurse once per level of nesting. Up to the nesting limit, a read or write
must give its result on any thread or, where the thread's stack cannot hold
that many levels, refuse with a ValueError naming the depth and the stack:
never overflow it. Each case runs in a child process, so that an overflow
fails its test instead of ending the test run. The child runs the case on the
main thread, on threads of 128 KiB (musl's default) and 256 KiB and on a
thread of the default size, and prints one line per stack.
"""

import platform
import re
import subprocess
import sys
import textwrap

import pytest

# glibc gives a thread 8 MiB by default; musl 128 KiB and macOS 512 KiB.
DEFAULT_THREAD_STACK_HOLDS_ALL = platform.libc_ver()[0] == "glibc"

# The levels below the root that every shape nests: with the root, 999 of the
# 1000 the limit allows.
LEVELS = 998

CHILD = textwrap.dedent(
    """
    import sys, threading
    from quarn import nixcodec, toml, tomlcodec

    N = int(sys.argv[2])
    # Comparing values nested N deep recurses in Python 3.10 and 3.11 too.
    sys.setrecursionlimit(10 * N)


    class Items(list):
        # Python code that calls back into Python through C, which the
        # value-tree path runs for every list on the way down.
        def __iter__(self):
            yield from sorted(list.__iter__(self), key=lambda item: 0)


    def nest(levels, wrap, inner):
        value = inner
        for level in range(levels):
            value = wrap(level, value)
        return value


    def lists(levels, kind=list):
        return nest(levels, lambda level, value: kind([value]), kind())


    def dicts(levels, key="a"):
        return nest(levels, lambda level, value: {key: value}, {})


    def lists_of_dicts(pairs, kind=list, key="a"):
        # 2 * pairs + 1 levels: lists that each hold a dict, around a list.
        return nest(pairs, lambda level, value: kind([{key: value}]), kind())


    def read(module, text, expected, **options):
        return lambda: module.loads(text, **options), lambda value: value == expected


    def write(module, obj, plain):
        # The text must read back as the plain lists and dicts.
        return lambda: module.dumps(obj), lambda text: module.loads(text) == plain


    def undecodable_at(module, text, place):
        # Where the read says the text's string holds a byte that is not UTF-8.
        def call():
            try:
                module.loads(text)
            except UnicodeDecodeError as error:
                return error.lineno, error.colno
        return call, lambda found: found == place


    TOML_ARRAYS = "x = " + "[" * N + "]" * N
    TOML_INLINE = "x = " + "{a = " * (N - 1) + "{}" + "}" * (N - 1)
    PAIRS = N // 2
    TOML_MIXED = "x = " + "[{a = " * PAIRS + "[]" + "}]" * PAIRS
    NIX_LISTS = "[" * (N + 1) + "]" * (N + 1)
    NIX_SETS = "{ a = " * N + "{ }" + "; }" * N
    NIX_MIXED = "[ { a = " * PAIRS + "[ ]" + "; } ]" * PAIRS


    def on_thread(call, size):
        # What call() returns or the ValueError it raises: on the main thread
        # for no size, else on a thread with a stack of `size` (0: the default).
        if size is None:
            try:
                return call()
            except ValueError as error:
                return error
        outcome = []

        def run():
            try:
                outcome.append(call())
            except ValueError as error:
                outcome.append(error)

        threading.stack_size(size)
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
        threading.stack_size(0)
        return outcome[0]


    call, check = eval(sys.argv[1])
    # Smallest first: a new thread may get the stack of one that ended, if
    # it is at least as large as asked for.
    for stack, size in [("main", None), ("128 KiB", 128 * 1024), ("256 KiB", 256 * 1024),
                        ("default", 0)]:
        result = on_thread(call, size)
        # Checked on the main thread, whose stack holds every level.
        if isinstance(result, ValueError):
            print(stack, "| ValueError:", result, flush=True)
        else:
            print(stack, "|", "right" if check(result) else "wrong", flush=True)
    """
)

CASES = {
    "toml arrays": 'read(tomlcodec, TOML_ARRAYS, {"x": lists(N - 1)})',
    "toml inline tables": 'read(tomlcodec, TOML_INLINE, {"x": dicts(N - 1)})',
    "toml arrays of inline tables": 'read(tomlcodec, TOML_MIXED, {"x": lists_of_dicts(PAIRS)})',
    "toml dotted keys": 'read(tomlcodec, ".".join(["a"] * N) + " = {}", dicts(N))',
    # Python code at the deepest level: the conversion calls parse_float there.
    "toml parse_float": (
        'read(tomlcodec, "x = " + "[" * N + "1.5" + "]" * N,'
        ' {"x": nest(N, lambda level, value: [value], 1.5)},'
        " parse_float=lambda text: float(text))"
    ),
    "toml strict arrays": 'read(tomlcodec, TOML_ARRAYS, {"x": lists(N - 1)}, strict=True)',
    "toml strict inline tables": (
        'read(tomlcodec, TOML_INLINE, {"x": dicts(N - 1)}, strict=True)'
    ),
    "toml strict arrays of inline tables": (
        'read(tomlcodec, TOML_MIXED, {"x": lists_of_dicts(PAIRS)}, strict=True)'
    ),
    "nix lists": "read(nixcodec, NIX_LISTS, lists(N))",
    "nix attribute sets": "read(nixcodec, NIX_SETS, dicts(N))",
    "nix lists of attribute sets": "read(nixcodec, NIX_MIXED, lists_of_dicts(PAIRS))",
    # Parentheses nest the syntax tree, not the value, so no limit bounds them:
    # the search for the undecodable string walks 100,000 levels.
    "nix undecodable string in parentheses": (
        """undecodable_at(nixcodec, b'{ a = ' + b'(' * 100_000 + b'"\\xff"' + b')' * 100_000"""
        """ + b'; }', (1, 100_008))"""
    ),
    "nix strict lists": "read(nixcodec, NIX_LISTS, lists(N), strict=True)",
    "nix strict attribute sets": "read(nixcodec, NIX_SETS, dicts(N), strict=True)",
    "nix strict lists of attribute sets": (
        "read(nixcodec, NIX_MIXED, lists_of_dicts(PAIRS), strict=True)"
    ),
    "toml dumps dicts": "write(tomlcodec, dicts(N), dicts(N))",
    "toml dumps lists": 'write(tomlcodec, {"x": lists(N - 1)}, {"x": lists(N - 1)})',
    "toml dumps lists of dicts": (
        'write(tomlcodec, {"x": lists_of_dicts(PAIRS)}, {"x": lists_of_dicts(PAIRS)})'
    ),
    # Bytes keys and list subclasses send the write through a value tree.
    "toml dumps dicts with bytes keys": 'write(tomlcodec, dicts(N, b"a"), dicts(N))',
    "toml dumps list subclasses": (
        'write(tomlcodec, {"x": lists(N - 1, Items)}, {"x": lists(N - 1)})'
    ),
    "toml dumps list subclasses of dicts with bytes keys": (
        'write(tomlcodec, {"x": lists_of_dicts(PAIRS, Items, b"a")},'
        ' {"x": lists_of_dicts(PAIRS)})'
    ),
    # quarn.toml writes tomli-w's layout: tables as sections, arrays of
    # tables as sections of their own, and Python code for list subclasses.
    "drop-in dumps dicts": "write(toml, dicts(N), dicts(N))",
    "drop-in dumps lists": 'write(toml, {"x": lists(N - 1)}, {"x": lists(N - 1)})',
    "drop-in dumps lists of dicts": (
        'write(toml, {"x": lists_of_dicts(PAIRS)}, {"x": lists_of_dicts(PAIRS)})'
    ),
    "drop-in dumps list subclasses": (
        'write(toml, {"x": lists(N - 1, Items)}, {"x": lists(N - 1)})'
    ),
    "nix dumps dicts": "write(nixcodec, dicts(N), dicts(N))",
    "nix dumps lists": "write(nixcodec, lists(N), lists(N))",
    "nix dumps lists of dicts": "write(nixcodec, lists_of_dicts(PAIRS), lists_of_dicts(PAIRS))",
    "nix dumps dicts with bytes keys": 'write(nixcodec, dicts(N, b"a"), dicts(N))',
    "nix dumps list subclasses": "write(nixcodec, lists(N, Items), lists(N))",
    "nix dumps list subclasses of dicts with bytes keys": (
        'write(nixcodec, lists_of_dicts(PAIRS, Items, b"a"), lists_of_dicts(PAIRS))'
    ),
}

STACK_REFUSAL = re.compile(
    r"ValueError: nesting (\d+) levels deep does not fit in this thread's (\d+) KiB stack "
    r"\(threading\.stack_size sets a larger one for new threads\)"
)


def outcomes(case):
    """The child's line for each stack, after it ran `case` on all of them."""
    run = subprocess.run([sys.executable, "-c", CHILD, case, str(LEVELS)],
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, (run.returncode, run.stdout, run.stderr[-2000:])
    return dict(line.split(" | ", 1) for line in run.stdout.splitlines())


@pytest.mark.parametrize("case", CASES.values(), ids=CASES.keys())
def test_deep_nesting_is_read_or_refused_on_any_stack(case):
    lines = outcomes(case)
    assert list(lines) == ["main", "128 KiB", "256 KiB", "default"]
    # As much stack as ever: every level is read and written.
    assert lines["main"] == "right"
    small = ["128 KiB", "256 KiB"]
    if DEFAULT_THREAD_STACK_HOLDS_ALL:
        assert lines["default"] == "right"
    else:
        small.append("default")
    for stack in small:
        if lines[stack] != "right":
            refusal = STACK_REFUSAL.fullmatch(lines[stack])
            assert refusal, (stack, lines[stack])
            assert stack == "default" or f"{refusal[2]} KiB" == stack
            assert 2 <= int(refusal[1]) <= LEVELS + 1
