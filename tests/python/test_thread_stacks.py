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

import re
import subprocess
import sys
import textwrap

import pytest

# The levels below the root that every shape nests: with the root, 999 of the
# 1000 the limit allows.
LEVELS = 998

CHILD = textwrap.dedent(
    """
    import sys, threading
    from quarn import nixcodec, tomlcodec

    N = int(sys.argv[2])


    def undecodable_at(module, text, place):
        # Where the read says the text's string holds a byte that is not UTF-8.
        def call():
            try:
                module.loads(text)
            except UnicodeDecodeError as error:
                return error.lineno, error.colno
        return call, lambda found: found == place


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
    # Parentheses nest the syntax tree, not the value, so no limit bounds them:
    # the search for the undecodable string walks 100,000 levels.
    "nix undecodable string in parentheses": (
        """undecodable_at(nixcodec, b'{ a = ' + b'(' * 100_000 + b'"\\xff"' + b')' * 100_000"""
        """ + b'; }', (1, 100_008))"""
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
    assert lines["default"] == "right"
    for stack in ("256 KiB", "128 KiB"):
        if lines[stack] != "right":
            refusal = STACK_REFUSAL.fullmatch(lines[stack])
            assert refusal, (stack, lines[stack])
            assert f"{refusal[2]} KiB" == stack
            assert 2 <= int(refusal[1]) <= LEVELS + 1
