"""README.md's examples, run as they stand.

Its Python blocks run in order, in one namespace, statement by statement,
from a folder that holds the examples. A comment that shows a value (on the
statement's line or the lines after it) must be the repr of what the
statement gives; one that shows an exception ("NixDecodeError: message",
then its notes) must be what the statement raises. The command line's example
prints the text that follows it, up to its "...".
"""

import ast
import io
import pathlib
import re
import shlex
import subprocess
import sys
import tokenize

import pytest

from quarn import nixcodec

ROOT = pathlib.Path(__file__).resolve().parents[2]
README = (ROOT / "README.md").read_text()


def blocks(language):
    """(offset, code) of each ```language block of the README."""
    return [(match.start(), match.group(1))
            for match in re.finditer(rf"^```{language}\n(.*?)^```", README, re.M | re.S)]


def line_at(offset):
    return README.count("\n", 0, offset) + 1


def comments_of(code):
    """{line: comment text without its "#"} of `code`."""
    return {
        token.start[0]: token.string[1:]
        for token in tokenize.generate_tokens(io.StringIO(code).readline)
        if token.type == tokenize.COMMENT
    }


def shown_after(statement, comments, lines):
    """The comment lines that show what `statement` gives: the one on its
    last line and those on the lines that follow it, up to the next code."""
    shown = []
    if statement.end_lineno in comments:
        shown.append(comments[statement.end_lineno])
    line = statement.end_lineno + 1
    while line <= len(lines) and lines[line - 1].lstrip().startswith("#"):
        shown.append(comments[line])
        line += 1
    return [text.removeprefix(" ") for text in shown]


def is_value(text):
    try:
        ast.literal_eval(text)
    except (SyntaxError, ValueError):
        return False
    return True


def check(statement, shown, namespace, where):
    """Runs `statement`; true when its comments showed what it gives, which
    it then gave."""
    code = ast.unparse(statement)
    error = re.fullmatch(r"(\w+Error): (.*)", shown[0]) if shown else None
    if error:
        with pytest.raises(Exception) as raised:
            exec(code, namespace)
        assert type(raised.value).__name__ == error.group(1), where
        assert str(raised.value) == error.group(2), where
        assert "\n".join(getattr(raised.value, "__notes__", [])) == "\n".join(shown[1:]), where
        return True
    if shown and is_value(shown[0]):
        assert isinstance(statement, ast.Expr), where
        assert repr(eval(code, namespace)) == shown[0], where
        return True
    exec(code, namespace)
    return False


def test_the_python_examples_give_what_they_show(tmp_path, monkeypatch, capsys):
    (tmp_path / "examples").symlink_to(ROOT / "examples")
    monkeypatch.chdir(tmp_path)
    # What the blocks take as imported, and the `doc` that one of them dumps.
    namespace = {"sys": sys, "pathlib": pathlib, "nixcodec": nixcodec,
                 "doc": nixcodec.load("examples/hosts.nix")}
    compared = []
    for offset, code in blocks("python"):
        lines = code.splitlines()
        comments = comments_of(code)
        for statement in ast.parse(code).body:
            where = f"README.md line {line_at(offset) + statement.lineno}"
            if check(statement, shown_after(statement, comments, lines), namespace, where):
                compared.append(where)
    # Guards the reading of the blocks above, which could otherwise find
    # nothing to compare and pass.
    assert compared
    # The dumps to paths and to sys.stdout wrote what dumps gives.
    assert (tmp_path / "out.toml").read_text() == "a = 1\n"
    assert (tmp_path / "out.nix").read_text() == nixcodec.dumps(
        namespace["doc"], indent=4, sort_keys=True)
    assert capsys.readouterr().out == "a = 1\n"


def test_the_command_line_example_prints_the_text_after_it():
    offset, command = next((offset, code) for offset, code in blocks("sh")
                           if "-m quarn convert" in code)
    shown = next(code for at, code in blocks("nix") if at > offset)
    assert shown.rstrip().endswith("...")
    arguments = shlex.split(command)
    assert arguments[:3] == [".venv/bin/python", "-m", "quarn"]
    run = subprocess.run([sys.executable, *arguments[1:]], cwd=ROOT, capture_output=True,
                         text=True, check=True)
    assert run.stdout.startswith(shown.rstrip().removesuffix("...").rstrip(" "))
