"""Reading and writing from several threads at once.

The modules release the interpreter lock while they parse and write, and every
thread reads with a reader of its own: concurrent calls must give exactly the
results of the same calls made one at a time, and other Python threads must
run while a long read is under way.
"""

import os
import random
import signal
import subprocess
import sys
import threading
import time

import pytest

from quarn import nixcodec, tomlcodec

MODULES = [tomlcodec, nixcodec]


def document(seed):
    """A nested document that both formats can hold, different per seed."""
    rng = random.Random(seed)

    def scalar():
        return rng.choice([
            rng.randint(-(2**63), 2**63 - 1),
            rng.uniform(-1e6, 1e6),
            rng.random() < 0.5,
            "".join(rng.choice("abc xyz\"\\\té😀") for _ in range(rng.randint(0, 12))),
        ])

    def table(depth):
        result = {}
        for index in range(rng.randint(1, 6)):
            kind = rng.random()
            if depth < 3 and kind < 0.3:
                result[f"t{index}"] = table(depth + 1)
            elif kind < 0.5:
                result[f"l{index}"] = [scalar() for _ in range(rng.randint(0, 5))]
            else:
                result[f"s{index} {seed}"] = scalar()
        return result

    return {f"section{index}": table(1) for index in range(rng.randint(5, 40))}


def long_text(module):
    """A text of about 2 MB, long enough that other threads get to run while
    it is parsed."""
    if module is tomlcodec:
        return "".join(
            f"[t{i}]\nname = 'item {i}'\nsize = {i * 7}\nratio = {i / 3}\nflags = [true, false]\n"
            for i in range(25_000)
        )
    body = "".join(
        f'  t{i} = {{ name = "item {i}"; size = {i * 7}; ratio = {i / 3}; flags = [ true false ]; }};\n'
        for i in range(25_000)
    )
    return "{\n" + body + "}\n"


def test_concurrent_calls_give_the_single_threaded_results(tmp_path):
    """8 threads read and write different documents with both modules for a
    few seconds; every result must equal the one computed beforehand on one
    thread."""
    thread_count = 8
    cases = []
    for index in range(thread_count):
        doc = document(index)
        for module in MODULES:
            text = module.dumps(doc)
            cases.append((index, module, doc, text, module.loads(text)))

    errors = []
    rounds = [0] * thread_count
    deadline = time.monotonic() + 3
    start = threading.Barrier(thread_count)

    def work(index):
        mine = [case for case in cases if case[0] == index]
        path = str(tmp_path / f"thread{index}")
        start.wait()
        try:
            while time.monotonic() < deadline:
                for _, module, doc, text, value in mine:
                    assert module.dumps(doc) == text
                    assert module.loads(text) == value
                    module.dump(doc, path)
                    assert module.load(path) == value
                rounds[index] += 1
        except BaseException as exc:  # reported below, with the thread that failed
            errors.append((index, exc))

    threads = [threading.Thread(target=work, args=(index,)) for index in range(thread_count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    assert errors == []
    assert all(rounds), rounds


@pytest.mark.parametrize("module", MODULES, ids=lambda m: m.__name__)
@pytest.mark.parametrize("call", ["loads", "load"])
def test_python_threads_run_during_a_long_read(module, call, tmp_path):
    """A pure-Python counter thread advances while another thread is inside a
    long read.

    The switch interval is raised far beyond the length of the read, so the
    interpreter never takes the lock away from the reading thread: the counter
    can only run while the read has released the lock itself. It counts only
    while the read is in progress, so a read that held the lock throughout
    leaves the count at zero whatever the machine's speed.
    """
    text = long_text(module)
    path = tmp_path / "long"
    path.write_text(text)
    read = {"loads": lambda: module.loads(text), "load": lambda: module.load(str(path))}[call]

    reading = False
    ticks_while_reading = 0
    started = threading.Event()
    stop = threading.Event()

    def count():
        nonlocal ticks_while_reading
        started.set()
        while not stop.is_set():
            if reading:
                ticks_while_reading += 1
            # Blocking gives the lock back, so that the reader can take it
            # again when it is done.
            stop.wait(0.001)

    counter = threading.Thread(target=count)
    old_interval = sys.getswitchinterval()
    counter.start()
    try:
        started.wait()
        sys.setswitchinterval(60)
        reading = True
        result = read()
        reading = False
    finally:
        sys.setswitchinterval(old_interval)
        stop.set()
        counter.join()

    assert len(result) == 25_000
    assert ticks_while_reading > 0


class Stop(Exception):
    pass


def raise_keyboard_interrupt(module):
    return signal.default_int_handler


def read_again_then_stop(module):
    """A handler of the program's own that reads on the interrupted thread
    before it raises: the nested read must not disturb the one it interrupts."""

    def handler(signum, frame):
        assert module.loads(module.dumps({"nested": [1, 2]})) == {"nested": [1, 2]}
        raise Stop

    return handler


@pytest.mark.parametrize("module", MODULES, ids=lambda m: m.__name__)
@pytest.mark.parametrize(
    "make_handler, raised",
    [(raise_keyboard_interrupt, KeyboardInterrupt), (read_again_then_stop, Stop)],
    ids=["ctrl-c", "handler-reads-again"],
)
def test_a_signal_interrupts_a_long_loads(module, make_handler, raised):
    """SIGINT that arrives while loads parses a long text stops the parse:
    loads itself raises what the handler raised (the profiler sees the call
    end in an exception, not return a result that the interpreter would
    interrupt only afterwards), and the module reads normally afterwards.

    The signal arrives at the parse's first interrupt check
    (_signal_at_next_check), that is, while the text is being parsed,
    however fast the machine parses it.
    """
    text = long_text(module)
    endings = []
    this_frame = sys._getframe()

    def profile(frame, event, arg):
        # The call made here, not the one a handler may make.
        if frame is this_frame and arg is module.loads and event in ("c_return", "c_exception"):
            endings.append(event)

    old_handler = signal.signal(signal.SIGINT, make_handler(module))
    try:
        module._signal_at_next_check(signal.SIGINT)
        sys.setprofile(profile)
        with pytest.raises(raised):
            module.loads(text)
    finally:
        sys.setprofile(None)
        signal.signal(signal.SIGINT, old_handler)

    assert endings == ["c_exception"]
    assert module.loads(module.dumps({"after": [1, 2.5, "x"]})) == {"after": [1, 2.5, "x"]}
    assert len(module.loads(text)) == 25_000


@pytest.mark.parametrize("strict", [False, True], ids=["tolerant", "strict"])
@pytest.mark.parametrize("module", MODULES, ids=lambda m: m.__name__)
def test_reads_made_by_a_signal_handler_leave_the_interrupted_read_whole(module, strict):
    """A signal handler that reads long texts of its own, as the read's first
    interrupt check runs it, and returns: the nested reads run on the thread
    of the read they interrupt, which must neither count their work as its
    own (several times its own so far, which its bound on error recovery
    would take for a text that never ends) nor lose anything else to them."""
    text = long_text(module)
    nested = []

    def handler(signum, frame):
        nested.extend(module.loads(text, strict=strict) for _ in range(3))

    old_handler = signal.signal(signal.SIGALRM, handler)
    try:
        module._signal_at_next_check(signal.SIGALRM)
        result = module.loads(text, strict=strict)
    finally:
        signal.signal(signal.SIGALRM, old_handler)

    assert len(nested) == 3, "the handler did not run during the read"
    assert result == nested[0]
    assert len(result) == 25_000


# Daemon threads that read and write large documents, in memory and in files,
# while the interpreter exits under them after a moment. The interpreter ends
# every thread that asks for its lock once it exits; a thread in the middle
# of a call must not take the process with it.
EXIT_CHILD = r"""
import os, random, sys, tempfile, threading, time
from quarn import nixcodec, tomlcodec

module = {"tomlcodec": tomlcodec, "nixcodec": nixcodec}[sys.argv[1]]
document = {f"t{i}": {"name": f"item {i}", "sizes": [i, i * 7], "ratio": i / 3}
            for i in range(20_000)}
text = module.dumps(document)
folder = tempfile.mkdtemp()

def work(index):
    path = os.path.join(folder, str(index))
    while True:
        module.loads(text)
        module.dump(document, path)
        module.load(path)

for index in range(6):
    threading.Thread(target=work, args=(index,), daemon=True).start()
time.sleep(random.uniform(0.05, 0.4))
"""


@pytest.mark.parametrize("module", MODULES, ids=lambda m: m.__name__)
def test_the_interpreter_exits_cleanly_during_calls_on_other_threads(module):
    name = module.__name__.rpartition(".")[2]
    # Each run leaves the calls at a random point; before the exit was safe,
    # about half of them ended with SIGABRT.
    for _ in range(8):
        child = subprocess.run([sys.executable, "-c", EXIT_CHILD, name], capture_output=True,
                               text=True, timeout=60)
        assert child.returncode == 0, child.stderr[-2000:]


# Reads and writes made by atexit callbacks that run after the module's own,
# on the thread that exits the interpreter, with a daemon thread reading on.
ATEXIT_CHILD = r"""
import atexit, os, sys, tempfile, threading

def save():
    module.dump(module.loads(text), path)
    assert module.load(path) == document
    print("saved", flush=True)

# Registered before the module's own callback, so run after it.
atexit.register(save)

from quarn import nixcodec, tomlcodec

module = {"tomlcodec": tomlcodec, "nixcodec": nixcodec}[sys.argv[1]]
document = {f"t{i}": {"name": f"item {i}", "sizes": [i, i * 7]} for i in range(20_000)}
text = module.dumps(document)
path = os.path.join(tempfile.mkdtemp(), "saved")
threading.Thread(target=lambda: [module.loads(text) for _ in iter(int, 1)], daemon=True).start()
module.loads(text)
"""


@pytest.mark.parametrize("module", MODULES, ids=lambda m: m.__name__)
def test_atexit_callbacks_read_and_write_as_ever(module):
    name = module.__name__.rpartition(".")[2]
    child = subprocess.run([sys.executable, "-c", ATEXIT_CHILD, name], capture_output=True,
                           text=True, timeout=60)
    assert (child.returncode, child.stdout) == (0, "saved\n"), child.stderr[-2000:]
