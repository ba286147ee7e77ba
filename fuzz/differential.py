"""Differential fuzzing of the strict TOML reader against Python's tomllib.

Mutates the valid TOML 1.0.0 documents of the toml-test data (which
scripts/fetch-toml-test fetches) and the examples/ files, reads each mutant with ``quarn.tomlcodec.loads(text,
strict=True, toml_version="1.0")`` and with ``tomllib.loads(text)`` (which
reads TOML 1.0 up to Python 3.14), and sorts every disagreement
(one accepts what the other refuses, or both accept and the values differ)
into a class. Each class is reported with its count and its shortest sample,
shrunk by deleting characters while the disagreement stays in its class.

Differences that quarn intends are counted apart from the rest:

- a leading byte order mark, which quarn skips and tomllib refuses;
- leap seconds (second 60), which quarn reads as text and tomllib refuses;
- floats below the smallest double, which quarn refuses and tomllib reads
  as zero; and floats above the largest, which it reads as infinity;
- nesting deeper than quarn's limit;
- CRLF inside multi-line strings, which tomllib turns into LF and quarn
  keeps (TOML leaves that to the reader);

and so is one that comes from tomllib's limits: dates in year 0, which TOML
allows (RFC 3339) and Python's datetime cannot hold.

Any other class may be a fault; the run then exits with status 1.

Run by ``scripts/fuzz --differential SECONDS``; on its own:

    .venv/bin/python fuzz/differential.py --seconds 60 --seed 1 \\
        --examples examples --out build/fuzz/differential

which reads the toml-test data from the folder that scripts/fetch-toml-test
wrote to build/toml-test-dir, unless ``--toml-test FOLDER`` names another.

Dates and times: quarn returns their text, tomllib a datetime, date or time.
quarn's text is read by tomllib (as the value of a pair) and the results are
compared. Floats compare bit for bit but for NaN, which equals NaN.
"""

from __future__ import annotations

import argparse
import datetime
import math
import pathlib
import random
import re
import sys
import time
import tomllib
from dataclasses import dataclass, field

from quarn import tomlcodec

# --- reading with both -------------------------------------------------------


@dataclass
class Outcome:
    value: object = None
    error: BaseException | None = None

    @property
    def accepted(self) -> bool:
        return self.error is None


def read_quarn(text: str) -> Outcome:
    try:
        return Outcome(tomlcodec.loads(text, strict=True, toml_version="1.0"))
    except Exception as error:  # every refusal is an outcome
        return Outcome(error=error)


def read_tomllib(text: str) -> Outcome:
    try:
        return Outcome(tomllib.loads(text))
    except tomllib.TOMLDecodeError as error:
        return Outcome(error=error)
    except RecursionError as error:
        return Outcome(error=error)


# --- comparing values --------------------------------------------------------

DATE_TYPES = (datetime.datetime, datetime.date, datetime.time)
LEAP_SECOND = re.compile(r"(^|[Tt ])\d\d:\d\d:60")
SECOND_60 = re.compile(r"(\d\d:\d\d):60")
YEAR_0 = re.compile(r"(^|[^\d])0000-")


def temporal_of(text: str) -> object:
    """quarn's date or time text as tomllib reads it, or None."""
    try:
        return tomllib.loads("x = " + text)["x"]
    except (tomllib.TOMLDecodeError, RecursionError):
        return None


def same_float(a: float, b: float) -> bool:
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)


@dataclass
class Difference:
    """Where two values first differ, and how."""

    path: str
    what: str
    quarn: object
    tomllib: object


def difference(q: object, t: object, path: str = "") -> Difference | None:
    if isinstance(t, DATE_TYPES):
        if type(q) is type(t):  # two values from tomllib
            return None if q == t else Difference(path, type(t).__name__, q, t)
        if not isinstance(q, str):
            return Difference(path, f"{type(q).__name__} for a {type(t).__name__}", q, t)
        as_tomllib = temporal_of(q)
        if type(as_tomllib) is not type(t) or as_tomllib != t:
            return Difference(path, f"date text read as another {type(t).__name__}", q, t)
        return None
    if type(q) is not type(t):
        return Difference(path, f"{type(q).__name__} for a {type(t).__name__}", q, t)
    if isinstance(t, float):
        return None if same_float(q, t) else Difference(path, "float", q, t)
    if isinstance(t, list):
        if len(q) != len(t):
            return Difference(path, "array length", len(q), len(t))
        for i, (a, b) in enumerate(zip(q, t)):
            found = difference(a, b, f"{path}[{i}]")
            if found:
                return found
        return None
    if isinstance(t, dict):
        if set(q) != set(t):
            return Difference(path, "table keys", sorted(q), sorted(t))
        for key in t:
            found = difference(q[key], t[key], f"{path}[{key!r}]")
            if found:
                return found
        if list(q) != list(t):
            return Difference(path, "key order", list(q), list(t))
        return None
    if isinstance(t, str) and q != t:
        return Difference(path, "string", q, t)
    return None if q == t else Difference(path, type(t).__name__, q, t)


def strings_in(value: object):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for key, item in value.items():
            yield key
            yield from strings_in(item)
    elif isinstance(value, list):
        for item in value:
            yield from strings_in(item)


# --- classes -------------------------------------------------------------------

# Classes that quarn intends, or that tomllib's limits cause; they are
# counted but do not fail the run.
INTENDED = {
    "intended: leading byte order mark accepted",
    "intended: leap second accepted",
    "intended: float below the smallest double refused (1e-400)",
    "intended: float above the largest double refused (1e400)",
    "intended: nesting beyond the limit refused",
    "intended: CRLF kept in a multi-line string",
    # Python's datetime starts at year 1; TOML's dates (RFC 3339) at year 0.
    "tomllib's limit: year 0 accepted",
}

POSITION = re.compile(r"\s*\(at line \d+, column \d+\)")
QUOTED = re.compile(r"'(?:[^'\\]|\\.)*'|\"(?:[^\"\\]|\\.)*\"|\((?:'[^']*',? ?)+\)")
NUMBER = re.compile(r"\d+")
FLOAT_RANGE = re.compile(r"float (\S+) is out of range")


def message_shape(error: BaseException) -> str:
    """The message with its position, quoted text and numbers blanked out."""
    text = POSITION.sub("", str(error))
    text = QUOTED.sub("…", text)
    text = NUMBER.sub("N", text)
    return f"{type(error).__name__}: {text}"[:120]


def judge(text: str) -> tuple[tuple[str, str] | None, bool]:
    """The class of disagreement on `text` and a detail, or None if both
    agree; and whether both accept it."""
    q = read_quarn(text)
    t = read_tomllib(text)
    if not q.accepted and not isinstance(q.error, tomlcodec.TOMLDecodeError):
        name = f"quarn raised {type(q.error).__name__}, not TOMLDecodeError"
        return (name, message_shape(q.error)), False
    if q.accepted and t.accepted:
        found = difference(q.value, t.value)
        if found is None:
            return None, True
        if "\r\n" in text:
            # The difference goes if the text's line ends are LF: tomllib
            # read its CRLF in a multi-line string as LF.
            lf = text.replace("\r\n", "\n")
            q_lf, t_lf = read_quarn(lf), read_tomllib(lf)
            if (
                q_lf.accepted
                and t_lf.accepted
                and difference(q_lf.value, t_lf.value) is None
                and difference(t_lf.value, t.value) is None
            ):
                return ("intended: CRLF kept in a multi-line string", found.path), True
        detail = f"at {found.path or 'root'}: quarn {found.quarn!r}, tomllib {found.tomllib!r}"
        return (f"values differ: {found.what}", detail), True
    if q.accepted:
        # What quarn accepts and tomllib does not, undone in the text one
        # after another until tomllib accepts it: the first names the class.
        reasons = []
        undone = text
        if undone.startswith("\ufeff"):
            reasons.append("intended: leading byte order mark accepted")
            undone = undone[1:]
        strings = list(strings_in(q.value))
        if any(LEAP_SECOND.search(s) for s in strings):
            reasons.append("intended: leap second accepted")
            undone = SECOND_60.sub(r"\1:59", undone)
        if any(s.startswith("0000-") for s in strings):
            # Year 0 is a leap year as year 4 is.
            reasons.append("tomllib's limit: year 0 accepted")
            undone = YEAR_0.sub(r"\g<1>0004-", undone)
        if reasons and read_tomllib(undone).accepted:
            return (reasons[0], ""), False
        return ("quarn accepts; tomllib: " + message_shape(t.error), ""), False
    if t.accepted:
        message = str(q.error)
        if match := FLOAT_RANGE.search(message):
            try:
                literal = float(match.group(1).replace("_", ""))
            except ValueError:
                literal = None
            mantissa = re.split("[eE]", match.group(1))[0]
            if literal == 0.0 and re.search("[1-9]", mantissa):
                return ("intended: float below the smallest double refused (1e-400)", ""), False
            if literal is not None and math.isinf(literal):
                return ("intended: float above the largest double refused (1e400)", ""), False
        if "nesting deeper than" in message:
            return ("intended: nesting beyond the limit refused", ""), False
        return ("tomllib accepts; quarn: " + message_shape(q.error), ""), False
    return None, False


def classify(text: str) -> tuple[str, str] | None:
    return judge(text)[0]


def shrink(text: str, cls: str, budget: int) -> str:
    """`text` with characters deleted, in runs then one by one, while its
    disagreement stays in class `cls`, for at most `budget` reads."""

    def keeps(candidate: str) -> bool:
        nonlocal budget
        budget -= 1
        found = classify(candidate)
        return found is not None and found[0] == cls

    # Whole lines first, then ever shorter runs of characters.
    lines = text.splitlines(keepends=True)
    i = 0
    while i < len(lines) and budget > 0:
        candidate = lines[:i] + lines[i + 1 :]
        if keeps("".join(candidate)):
            lines = candidate
        else:
            i += 1
    text = "".join(lines)
    run = max(1, len(text) // 2)
    while run >= 1 and budget > 0:
        i = 0
        while i < len(text) and budget > 0:
            candidate = text[:i] + text[i + run :]
            if keeps(candidate):
                text = candidate
            else:
                i += run
        run //= 2
    return text


# --- mutations ------------------------------------------------------------------

PIECES = [
    '"', "'", '"""', "'''", "[", "]", "[[", "]]", "{", "}", "=", ".", ",", "#",
    "\n", "\r\n", "\r", "\t", " ", "0", "1", "7", "9", "00", "a", "z", "_", "e",
    "E", "+", "-", ":", "T", "t", "Z", "z", " ", ".5", "\\", "\\u", "\\U", "\\n",
    "\\x", "\\e", "é", "\u00a0", "\u2028", "\U0001f600", "\x7f", "\x00", "\x1f",
    "\ufeff", "inf", "nan", "true", "false", "0x", "0o", "0b", "1979-05-27",
    "07:32:00", "T07:32:00Z", ".999999", "+00:00", "-07:00", ":60", "9223372036854775808",
    "1e400", "1e-400", "a.b", '"k"', "x = 1\n", "[t]\n", "[[t]]\n",
]  # fmt: skip


DIGITS = re.compile(r"\d+")
# Digits that date, time and number checks turn on.
NUMBERS = ["0", "1", "9", "00", "01", "12", "13", "23", "24", "28", "29", "30", "31", "32",
           "59", "60", "61", "99", "0000", "0004", "1900", "2000", "2001", "2024", "9999",
           "000", "999", "999999", "000000", "9223372036854775807", "9223372036854775808"]  # fmt: skip


class Mutator:
    def __init__(self, rng: random.Random, documents: list[str], lines: list[str]):
        self.rng = rng
        self.documents = documents
        self.lines = lines

    def piece(self) -> str:
        rng = self.rng
        if rng.random() < 0.85:
            return rng.choice(PIECES)
        return chr(rng.choice([rng.randrange(0x20, 0x7F), rng.randrange(0xA0, 0xD800),
                               rng.randrange(0xE000, 0x110000), rng.randrange(0, 0x20)]))

    def once(self, text: str) -> str:
        rng = self.rng
        n = len(text)
        at = rng.randrange(n + 1)
        kind = rng.randrange(10)
        if kind == 0:  # insert
            return text[:at] + self.piece() + text[at:]
        if kind == 1 and n:  # delete a few characters
            return text[:at] + text[at + rng.randint(1, 4) :]
        if kind == 2 and n:  # replace one
            return text[:at] + self.piece() + text[at + 1 :]
        if kind == 3 and n:  # duplicate a span
            end = min(n, at + rng.randint(1, 40))
            return text[:end] + text[at:end] + text[end:]
        if kind == 4:  # a line of another file, inserted
            start = text.rfind("\n", 0, at) + 1
            return text[:start] + rng.choice(self.lines) + text[start:]
        if kind == 5 and n:  # a line replaced by one of another file
            lines = text.splitlines(keepends=True)
            lines[rng.randrange(len(lines))] = rng.choice(self.lines)
            return "".join(lines)
        if kind == 6:  # the head of this text, the tail of another
            other = rng.choice(self.documents)
            return text[:at] + other[rng.randrange(len(other) + 1) :]
        if kind == 7 and n:  # a line deleted
            lines = text.splitlines(keepends=True)
            del lines[rng.randrange(len(lines))]
            return "".join(lines)
        if kind == 8 and n:  # a digit or letter changed to a neighbour
            c = text[at % n]
            if c.isdigit() or c.isalpha():
                return text[: at % n] + rng.choice("09125_eExobT:Z-+.") + text[at % n + 1 :]
        if kind == 9:  # a run of digits changed to another of its length
            runs = [m.span() for m in DIGITS.finditer(text)]
            if runs:
                start, end = rng.choice(runs)
                digits = rng.choice([d for d in NUMBERS if len(d) == end - start] or [""])
                if not digits:
                    digits = "".join(rng.choice("0123456789") for _ in range(end - start))
                return text[:start] + digits + text[end:]
        return text[:at] + self.piece() + text[at:]

    def mutate(self, text: str) -> str:
        for _ in range(self.rng.choice([1, 1, 1, 2, 2, 3, 4, 8])):
            text = self.once(text)
        return text


# --- seeds -------------------------------------------------------------------------


RECORD = pathlib.Path(__file__).resolve().parents[1] / "build" / "toml-test-dir"


def recorded_toml_test() -> pathlib.Path | None:
    """The toml-test data's folder as scripts/fetch-toml-test recorded it."""
    try:
        path = pathlib.Path(RECORD.read_text(encoding="utf-8").strip())
    except OSError:
        return None
    return path if path.is_dir() else None


def seed_files(toml_test: pathlib.Path | None, examples: pathlib.Path | None):
    """The valid TOML 1.0.0 documents, and the invalid ones (for their lines)."""
    valid: list[pathlib.Path] = []
    invalid: list[pathlib.Path] = []
    if toml_test and toml_test.is_dir():
        listing = toml_test / "files-toml-1.0.0"
        if listing.is_file():
            names = [n for n in listing.read_text().splitlines() if n.endswith(".toml")]
            paths = [toml_test / n for n in names]
        else:
            paths = sorted(toml_test.rglob("*.toml"))
        for path in paths:
            relative = path.relative_to(toml_test).parts
            (valid if relative[0] == "valid" else invalid).append(path)
    if examples and examples.is_dir():
        valid += sorted(examples.glob("*.toml"))
    return valid, invalid


def texts_of(paths: list[pathlib.Path]) -> list[str]:
    texts = []
    for path in paths:
        try:
            # newline="" would not apply to bytes; decode by hand to keep CR.
            texts.append(path.read_bytes().decode("utf-8"))
        except (UnicodeDecodeError, OSError):
            continue
    return texts


# --- the run --------------------------------------------------------------------------


@dataclass
class Class:
    count: int = 0
    sample: str = ""
    detail: str = ""
    shrunk: bool = False
    details: dict[str, int] = field(default_factory=dict)


def slug(name: str) -> str:
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")[:80]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument(
        "--toml-test", type=pathlib.Path, help="the toml-test data (default: build/toml-test-dir)"
    )
    parser.add_argument("--examples", type=pathlib.Path)
    parser.add_argument("--out", type=pathlib.Path, help="folder for the samples")
    parser.add_argument(
        "--shrink-budget", type=int, default=3000, help="reads allowed per sample shrunk"
    )
    args = parser.parse_args()
    if args.toml_test is None:
        args.toml_test = recorded_toml_test()
        if args.toml_test is None:
            print(f"no toml-test data: {RECORD} names none; run scripts/fetch-toml-test",
                  file=sys.stderr)
            return 2

    valid, invalid = seed_files(args.toml_test, args.examples)
    documents = texts_of(valid)
    if not documents:
        print("no seed documents found", file=sys.stderr)
        return 2
    lines = [line for text in documents + texts_of(invalid) for line in
             text.splitlines(keepends=True)] or ["\n"]  # fmt: skip
    rng = random.Random(args.seed)
    mutator = Mutator(rng, documents, lines)
    # Mutants that both readers accept join the pool, so that mutations stack
    # up on documents that are still valid; the pool is bounded.
    pool = list(documents)
    pool_limit = 4 * len(documents) + 1000

    classes: dict[str, Class] = {}
    agree_accept = agree_refuse = 0
    executions = 0
    start = time.monotonic()
    deadline = start + args.seconds
    if args.out:
        args.out.mkdir(parents=True, exist_ok=True)
        last = args.out / "last-input.toml"
    while time.monotonic() < deadline:
        text = mutator.mutate(rng.choice(pool))
        if args.out and executions % 64 == 0:
            # If a read crashes the interpreter, one of the last 64 inputs did it.
            last.write_text(text, encoding="utf-8", newline="")
        executions += 1
        found, both_accept = judge(text)
        if found is None:
            if both_accept:
                agree_accept += 1
                if len(text) < 16384:
                    if len(pool) < pool_limit:
                        pool.append(text)
                    else:
                        pool[rng.randrange(len(documents), pool_limit)] = text
            else:
                agree_refuse += 1
            continue
        name, detail = found
        entry = classes.setdefault(name, Class())
        entry.count += 1
        if detail in entry.details or len(entry.details) < 1000:
            entry.details[detail] = entry.details.get(detail, 0) + 1
        if not entry.shrunk or len(text) < len(entry.sample):
            budget = args.shrink_budget if name not in INTENDED else args.shrink_budget // 10
            small = shrink(text, name, budget)
            if not entry.shrunk or len(small) < len(entry.sample):
                entry.sample = small
                again = classify(small)
                entry.detail = again[1] if again else detail
                entry.shrunk = True
                if args.out:
                    (args.out / f"{slug(name)}.toml").write_text(
                        small, encoding="utf-8", errors="surrogatepass", newline=""
                    )
    elapsed = time.monotonic() - start

    print(f"differential: {executions} inputs in {elapsed:.0f}s (seed {args.seed}, "
          f"{len(documents)} seed documents): both accept {agree_accept}, both refuse "
          f"{agree_refuse}, disagree {sum(c.count for c in classes.values())}")  # fmt: skip
    unexpected = 0
    for name in sorted(classes, key=lambda n: (n in INTENDED, n)):
        entry = classes[name]
        intended = name in INTENDED
        unexpected += not intended
        print(f"\n{'  ' if intended else '! '}{name}: {entry.count}")
        print(f"    sample: {entry.sample!r}")
        if entry.detail:
            print(f"    detail: {entry.detail}")
        if not intended and len(entry.details) > 1:
            common = sorted(entry.details.items(), key=lambda kv: -kv[1])[:8]
            for detail, count in common:
                print(f"      {count:8d}  {detail[:150]}")
    if not classes:
        print("no disagreements")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
