"""The quarn command, run as a subprocess the way a shell runs it."""

import argparse
import json
import os
import pathlib
import stat
import subprocess
import sys

import pytest
from compat import tomllib
from conftest import needs_nix

import quarn as package
from quarn import nixcodec, toml, tomlcodec
from quarn.cli import main, parser

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
TOML_EXAMPLE = EXAMPLES / "service.toml"
NIX_EXAMPLE = EXAMPLES / "hosts.nix"


def quarn(*args, stdin=None, text=True, **options):
    options.setdefault("stdout", subprocess.PIPE)
    return subprocess.run(
        [sys.executable, "-m", "quarn", *map(str, args)],
        input=stdin, stderr=subprocess.PIPE, text=text, cwd="/", **options,
    )


def test_examples_read():
    ours = tomlcodec.load(str(TOML_EXAMPLE))
    theirs = tomllib.loads(TOML_EXAMPLE.read_text())
    # Date-times read as their text.
    assert ours["server"].pop("started") == "2026-03-01T09:30:00Z"
    assert theirs["server"].pop("started").isoformat() == "2026-03-01T09:30:00+00:00"
    assert ours == theirs
    assert nixcodec.load(str(NIX_EXAMPLE))["machines"][0]["host"] == "b1.example.org"


@pytest.mark.parametrize(
    "example, target, read_back",
    [
        (TOML_EXAMPLE, "nix", nixcodec.loads),
        (TOML_EXAMPLE, "json", json.loads),
        (NIX_EXAMPLE, "json", json.loads),
        (NIX_EXAMPLE, "nix", nixcodec.loads),
        (TOML_EXAMPLE, "toml", tomllib.loads),
    ],
)
def test_convert_to_stdout_keeps_the_data(example, target, read_back):
    run = quarn("convert", example, "--to", target)
    assert run.returncode == 0, run.stderr
    if example.suffix == ".nix":
        source = nixcodec.load(str(example))
    else:
        # Dates stay dates in TOML, and become their text elsewhere.
        source = tomlcodec.load(str(example), datetimes=target == "toml")
    assert read_back(run.stdout) == source


def test_convert_json_keeps_key_order(tmp_path):
    out = tmp_path / "service.json"
    run = quarn("convert", TOML_EXAMPLE, "-o", out)
    assert run.returncode == 0, run.stderr
    assert list(json.loads(out.read_text())) == list(tomlcodec.load(str(TOML_EXAMPLE)))


def test_convert_nix_example_to_toml_refuses_null():
    run = quarn("convert", NIX_EXAMPLE, "--to", "toml")
    assert run.returncode == 1
    assert "TOML has no null value" in run.stderr and "note" in run.stderr
    assert "Traceback" not in run.stderr


def test_convert_json_to_toml_and_nix(tmp_path):
    doc = {"name": "x", "ports": [1, 2], "nested": {"on": True, "ratio": 0.5}}
    source = tmp_path / "in.json"
    source.write_text(json.dumps(doc))
    run = quarn("convert", source, "-o", tmp_path / "out.toml")
    assert run.returncode == 0, run.stderr
    assert tomllib.loads((tmp_path / "out.toml").read_text()) == doc
    run = quarn("convert", source, "--to", "nix", "--sort-keys", "--indent", "4",
                "--no-trailing-semicolon", "--crlf", text=False)
    assert run.returncode == 0, run.stderr
    expected = nixcodec.dumps(doc, indent=4, sort_keys=True, trailing_semicolon=False,
                              newline="\r\n") + "\r\n"
    assert run.stdout == expected.encode()


# TOML integers have any size, Nix's 64 bits; past the digits Python reads,
# a TOML text is bad input.
def test_convert_toml_integers_beyond_64_bits(tmp_path):
    source = tmp_path / "big.toml"
    source.write_text("a = 0xffff_ffff_ffff_ffff_ff\nb = [-99999999999999999999]\n")
    for target, read_back in (("json", json.loads), ("toml", tomllib.loads)):
        run = quarn("convert", source, "--to", target)
        assert run.returncode == 0, run.stderr
        assert read_back(run.stdout) == {"a": 2**72 - 1, "b": [-99999999999999999999]}
    run = quarn("convert", source, "--to", "nix")
    assert (run.returncode, run.stdout) == (1, "")
    assert run.stderr == (f"quarn: {source}: cannot write nix: integer 4722366482869645213695 "
                          "does not fit in 64 bits\n")
    source.write_text("a = " + "9" * 5000 + "\n")
    run = quarn("convert", source, "--to", "json")
    assert (run.returncode, run.stdout) == (1, "")
    assert run.stderr.startswith(f"quarn: {source}: Exceeds the limit (4300")


@pytest.mark.parametrize(
    "flags, options",
    [
        (["--no-inline-lists", "--max-inline", "1", "--float-scale", "2", "--no-inline-arrays"],
         {"inline_lists": False, "max_inline": 1, "float_scale": 2, "inline_arrays": False}),
        # The bounds of the numbers.
        (["--indent", "1000", "--max-inline", "1000", "--float-scale", "0"],
         {"indent": 1000, "max_inline": 1000, "float_scale": 0}),
        (["--indent", "0", "--max-inline", "0", "--float-scale", "2000"],
         {"indent": 0, "max_inline": 0, "float_scale": 2000}),
    ],
)
def test_nix_layout_flags_reach_the_writer(flags, options):
    doc = {"a": [1.23456, {"b": 1}], "c": {"d": [0.5, 2]}}
    run = quarn("convert", "-", "--from", "json", "--to", "nix", *flags, stdin=json.dumps(doc))
    assert run.returncode == 0, run.stderr
    assert run.stdout == nixcodec.dumps(doc, **options) + "\n"


# Numbers the writer takes no layout from are bad usage, whatever the output
# format, refused before anything is read or written.
@pytest.mark.parametrize(
    "flags, message",
    [
        (["--indent", "1001"], "--indent must be between 0 and 1000, got 1001"),
        (["--indent", str(2**31)], "--indent must be between 0 and 1000, got 2147483648"),
        (["--max-inline", "5000"], "--max-inline must be between 0 and 1000, got 5000"),
        (["--float-scale", "-1"], "--float-scale must be at least 0, got -1"),
        (["--indent", "-1"], "--indent and --max-inline must not be negative"),
        (["--max-inline", "-3"], "--indent and --max-inline must not be negative"),
    ],
)
@pytest.mark.parametrize("target", ["nix", "json"])
def test_nix_layout_numbers_out_of_range_are_bad_usage(flags, message, target, tmp_path):
    out = tmp_path / f"out.{target}"
    run = quarn("convert", TOML_EXAMPLE, "-o", out, *flags)
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr.startswith("usage: quarn convert ")
    assert run.stderr.endswith(f"quarn convert: error: {message}\n")
    assert not out.exists()


LOCK = """\
version = 3

[[package]]
name = "anyhow"
version = "1.0.86"
source = "registry+https://github.com/rust-lang/crates.io-index"
checksum = "b3d1d046238990b9cf5bcde22a3d4e2d0d3bb3a2a5d8d0bdc8a0e9cfea4ae1a3"

[[package]]
name = "app"
version = "0.1.0"
dependencies = ["anyhow", "serde"]
"""


def test_toml_to_toml_keeps_dates_and_writes_arrays_of_tables_as_sections():
    source = "when = 1979-05-27T07:32:00Z\nday = 1979-05-27\n" + LOCK
    run = quarn("convert", "-", "--from", "toml", "--to", "toml", stdin=source)
    assert run.returncode == 0, run.stderr
    assert run.stdout == toml.dumps(tomllib.loads(source))
    assert tomllib.loads(run.stdout) == tomllib.loads(source)
    assert run.stdout.startswith("when = 1979-05-27 07:32:00+00:00\nday = 1979-05-27\n")
    assert "\n[[package]]\nname = \"anyhow\"\n" in run.stdout
    assert max(map(len, run.stdout.splitlines())) < 100


@pytest.mark.parametrize(
    "target, flags, expected",
    [
        ("json", [], json.dumps({"a": [1]}, indent=2) + "\n"),
        ("json", ["--indent", "4"], json.dumps({"a": [1]}, indent=4) + "\n"),
        ("toml", [], "a = [\n    1,\n]\n"),
        ("toml", ["--indent", "2"], "a = [\n  1,\n]\n"),
        ("nix", ["--indent", "4", "--no-inline-lists"], "{\n    a = [\n        1\n    ];\n}\n"),
    ],
)
def test_indent_lays_out_every_format(target, flags, expected):
    run = quarn("convert", "-", "--from", "json", "--to", target, *flags, stdin='{"a": [1]}')
    assert run.returncode == 0, run.stderr
    assert run.stdout == expected


def test_stdin_to_stdout():
    run = quarn("convert", "-", "--from", "toml", "--to", "json", stdin="a = 1\n[t]\nb = 'x'\n")
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout) == {"a": 1, "t": {"b": "x"}}


def test_check(tmp_path):
    files = {
        "syntax.toml": "a = 1\nb = = 2\n",
        "duplicate.toml": "[t]\nk = 1\nk = 2\n",
        "syntax.nix": "{ a = 1 }",
        "duplicate.nix": "{\n  a.b = 1;\n  a.b = 2;\n}\n",
        "data.json": '{"a": [1,}',
    }
    for name, text in files.items():
        (tmp_path / name).write_text(text)
    run = quarn("check", TOML_EXAMPLE, NIX_EXAMPLE)
    assert run.returncode == 0
    assert run.stdout.splitlines() == [f"OK {TOML_EXAMPLE}", f"OK {NIX_EXAMPLE}"]
    run = quarn("check", TOML_EXAMPLE, *(tmp_path / name for name in files))
    assert run.returncode == 1
    assert run.stdout.splitlines() == [
        f"OK {TOML_EXAMPLE}",
        f"{tmp_path}/syntax.toml:2:5: expected a value, found '='",
        f"{tmp_path}/duplicate.toml:3:1: duplicate key 'k'",
        f"{tmp_path}/syntax.nix:1:8: "
        "nix reader: syntax error in input (unsupported construct or malformed source)",
        f"{tmp_path}/duplicate.nix:3:3: attribute 'a.b' already defined",
        f"{tmp_path}/data.json:1:10: Expecting value",
    ]


# TOML 1.1 is read by default; --toml-version 1.0 checks that older readers
# read a file too.
def test_check_reads_toml_1_1_unless_told_1_0(tmp_path):
    newer = tmp_path / "newer.toml"
    newer.write_text("a = 1\nt = {x = 1,\n  y = 07:32}\n")
    run = quarn("check", newer, TOML_EXAMPLE)
    assert (run.returncode, run.stdout.splitlines()) == (0, [f"OK {newer}", f"OK {TOML_EXAMPLE}"])
    run = quarn("check", "--toml-version", "1.0", newer, TOML_EXAMPLE, NIX_EXAMPLE)
    assert run.returncode == 1
    assert run.stdout.splitlines() == [
        f"{newer}:2:12: a newline inside an inline table needs TOML 1.1",
        f"OK {TOML_EXAMPLE}",
        f"OK {NIX_EXAMPLE}",
    ]
    run = quarn("convert", newer, "--to", "json")
    assert (run.returncode, json.loads(run.stdout)) == (0, {"a": 1, "t": {"x": 1, "y": "07:32"}})
    run = quarn("check", "--toml-version", "1.2", newer)
    assert run.returncode == 2 and "invalid choice" in run.stderr


@pytest.mark.parametrize(
    "name, text, error",
    [
        ("broken.toml", "a = 1\nb = = 2\n", "expected a value, found '=' (line 2, column 5)"),
        ("twice.toml", "a = 1\na = 2\n", "duplicate key 'a' (line 2, column 1)"),
        ("twice.nix", "{ a = 1; a = 2; }", "attribute 'a' already defined (line 1, column 10)"),
        # Nix text is not TOML, so it does not convert to an empty document.
        ("hosts.toml", NIX_EXAMPLE.read_text(),
         "expected a key, a table header or the end of the line, found '{' (line 2, column 1)"),
    ],
)
def test_convert_refuses_broken_input(tmp_path, name, text, error):
    source = tmp_path / name
    source.write_text(text)
    run = quarn("convert", source, "--to", "json")
    assert (run.returncode, run.stdout) == (1, "")
    assert run.stderr == f"quarn: {source}: {error}\n"


@pytest.mark.parametrize(
    "name, text, expected, notice",
    [
        # A pair that holds an error is left out whole, and the read says so.
        ("broken.toml", "a = 1\nb = = 2\nc = 3\n", {"a": 1, "c": 3},
         "skipped 1 place that does not parse, at line 2, column 1 (a strict read raises its "
         "error)"),
        ("twice.nix", "{ a = 1; a = 2; }", {"a": 2}, None),
    ],
)
def test_convert_tolerant_reads_around_problems(tmp_path, name, text, expected, notice):
    source = tmp_path / name
    source.write_text(text)
    run = quarn("convert", source, "--to", "json", "--tolerant")
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout) == expected
    assert run.stderr == (f"quarn: {source}: {notice}\n" if notice else "")


def test_convert_tolerant_errors_keep_their_place(tmp_path):
    source = tmp_path / "path.toml"
    source.write_text("a = 1\n[a]\n")
    run = quarn("convert", source, "--to", "json", "--tolerant")
    assert run.returncode == 1
    assert run.stderr == (f"quarn: {source}: key path 'a' runs into an integer at 'a', not a table "
                          "(line 2, column 2)\n")


# Only what a reader or writer documents for input it refuses is reported as
# bad input; anything else raised in a read or write, or in the command's own
# code, keeps its traceback. Each case raises a type that bad input raises
# somewhere, so only where it is raised tells it from bad input.
@pytest.mark.parametrize(
    "target, name, error, args",
    [
        (tomlcodec, "loads", TypeError, ["convert", TOML_EXAMPLE, "--to", "json"]),
        (tomlcodec, "loads", TypeError, ["check", TOML_EXAMPLE]),
        (nixcodec, "loads", RuntimeError, ["check", NIX_EXAMPLE]),
        (nixcodec, "dumps", OverflowError, ["convert", TOML_EXAMPLE, "--to", "nix"]),
        (toml, "dumps", IndexError, ["convert", TOML_EXAMPLE, "--to", "toml", "--tolerant"]),
        (json, "dumps", TypeError, ["convert", TOML_EXAMPLE, "--to", "json"]),
        (package.cli, "null_path", ValueError, ["convert", NIX_EXAMPLE, "--to", "toml"]),
    ],
    ids=["toml read", "toml check", "nix check", "nix write", "toml write", "json write",
         "the command's own code"],
)
def test_errors_that_bad_input_does_not_raise_keep_their_traceback(target, name, error, args,
                                                                    monkeypatch, capsys):
    original = getattr(target, name)

    def raise_error(*args, **kwargs):
        if args[0] == {}:  # the layout flags' check, before the conversion
            return original(*args, **kwargs)
        raise error("a bug, not bad input")

    monkeypatch.setattr(target, name, raise_error)
    with pytest.raises(error, match="a bug, not bad input"):
        main([str(arg) for arg in args])
    assert "quarn:" not in capsys.readouterr().err


@pytest.mark.parametrize(
    "args, status, message",
    [
        (["convert", "x.toml", "--to", "yaml"], 2, "invalid choice"),
        (["convert", "x.toml", "--bogus"], 2,
         "quarn convert: error: unrecognized arguments: --bogus\n"),
        (["check", "x.toml", "--bogus"], 2, "quarn check: error: unrecognized arguments: --bogus\n"),
        # Bad usage: a command that does not say enough to run.
        (["convert", "-", "--to", "json"], 2, "quarn: reading stdin needs --from\n"),
        (["check", "-"], 2, "quarn: reading stdin needs --from\n"),
        (["check", str(TOML_EXAMPLE), "-"], 2, "quarn: reading stdin needs --from\n"),
        (["convert", str(TOML_EXAMPLE)], 2,
         "quarn: say which format to write with --to (or an -o file extension)\n"),
        (["convert", "notes.txt", "--to", "json"], 2,
         "quarn: notes.txt: cannot tell the format from the file name; use --from/--to with one "
         "of toml, nix, json\n"),
        (["convert", str(TOML_EXAMPLE), "-o", "out.txt"], 2,
         "quarn: out.txt: cannot tell the format from the file name; use --from/--to with one of "
         "toml, nix, json\n"),
        (["convert", "/no/such/file.toml", "--to", "json"], 1, "/no/such/file.toml: No such file"),
        (["convert", str(TOML_EXAMPLE), "-o", "/no/such/dir/out.nix"], 1, "/no/such/dir/out.nix"),
        (["check", "/no/such/file.nix"], 1, ""),
    ],
)
def test_errors_are_one_line_with_a_status(args, status, message):
    run = quarn(*args)
    assert run.returncode == status
    assert message in run.stderr + run.stdout
    assert "Traceback" not in run.stderr


def test_failed_conversion_leaves_the_output_untouched(tmp_path):
    out = tmp_path / "out.toml"
    out.write_text("keep = 1\n")
    run = quarn("convert", "-", "--from", "json", "-o", out, stdin='{"a": null}')
    assert run.returncode == 1
    assert out.read_text() == "keep = 1\n"
    assert list(tmp_path.iterdir()) == [out]


needs_dev_full = pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")


@pytest.mark.parametrize(
    "args, message",
    [
        (["convert", TOML_EXAMPLE, "--to", "json", "-o", "/dev/full"],
         "quarn: /dev/full: No space left on device"),
        (["convert", TOML_EXAMPLE, "--to", "json", "-o", "/"], "quarn: /: Is a directory"),
        (["convert", "-", "--from", "json", "--to", "json", "-o", "/dev/null"],
         "quarn: <stdin>: cannot write json: 'utf-8' codec can't encode character '\\ud800'"),
    ],
    ids=["full disk", "directory", "unencodable"],
)
@needs_dev_full
def test_output_failures_are_one_line_on_stderr(args, message):
    run = quarn(*args, stdin='{"a": "\\ud800"}')
    assert run.returncode == 1
    assert run.stderr.startswith(message) and run.stderr.count("\n") == 1


@needs_dev_full
@pytest.mark.parametrize("command", [["convert", TOML_EXAMPLE, "--to", "json"], ["check", TOML_EXAMPLE]])
def test_a_full_disk_on_stdout_is_one_line_on_stderr(command):
    with open("/dev/full", "w") as full:
        run = quarn(*command, stdout=full)
    assert run.returncode == 1
    assert run.stderr == "quarn: cannot write to standard output: No space left on device\n"


def test_output_to_a_device_is_written_in_place():
    run = quarn("convert", TOML_EXAMPLE, "--to", "json", "-o", "/dev/stdout")
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout)["title"] == "orders"


@pytest.mark.parametrize("umask", [0o022, 0o077, 0o002])
def test_a_new_output_file_gets_the_mode_open_would_give(tmp_path, umask):
    out = tmp_path / "out.json"
    assert quarn("convert", TOML_EXAMPLE, "-o", out, umask=umask).returncode == 0
    assert stat.S_IMODE(out.stat().st_mode) == 0o666 & ~umask


def test_an_existing_output_file_keeps_its_mode_and_links(tmp_path):
    out = tmp_path / "out.json"
    out.write_text("old")
    out.chmod(0o640)
    link = tmp_path / "link.json"
    link.symlink_to(out)
    for target in (out, link):
        assert quarn("convert", TOML_EXAMPLE, "-o", target, umask=0o077).returncode == 0
        assert stat.S_IMODE(out.stat().st_mode) == 0o640
    assert link.is_symlink() and json.loads(out.read_text())["title"] == "orders"
    assert sorted(tmp_path.iterdir()) == [link, out]


def test_version():
    run = quarn("--version")
    assert run.returncode == 0 and run.stdout == f"quarn {package.__version__}\n"


def every_parser(top):
    yield top
    for action in top._actions:
        if isinstance(action, argparse._SubParsersAction):
            for sub in action.choices.values():
                yield from every_parser(sub)


def test_help_texts_are_sentences():
    for each in every_parser(parser()):
        texts = [each.description] + [action.help for action in each._actions]
        texts += [choice.help for action in each._actions
                  for choice in getattr(action, "_choices_actions", [])]
        for text in texts:
            assert text and text[0].isupper() and text.endswith("."), (each.prog, text)


def test_console_script_is_installed():
    script = pathlib.Path(sys.executable).parent / "quarn"
    run = subprocess.run([script, "check", TOML_EXAMPLE], capture_output=True, text=True)
    assert run.returncode == 0 and run.stdout.startswith("OK ")


@needs_nix
def test_toml_example_converted_to_nix_evaluates_to_the_same_data(nix_agrees):
    run = quarn("convert", TOML_EXAMPLE, "--to", "nix")
    assert run.returncode == 0, run.stderr
    nix_agrees(run.stdout, tomlcodec.load(str(TOML_EXAMPLE)))


# No shell can pass a NUL in an argument, but a program calling main() can;
# the path it names is refused as open() refuses it.
@pytest.mark.parametrize(
    "args, shown",
    [
        (["convert", "victim\x00.toml", "--to", "json"], "victim\x00.toml"),
        (["convert", str(TOML_EXAMPLE), "-o", "out\x00.json"], "out\x00.json"),
    ],
)
def test_paths_with_a_nul_are_one_line_errors(args, shown, capsys, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    assert main(args) == 1
    err = capsys.readouterr().err
    assert err == f"quarn: {shown}: embedded null byte\n"
    assert list(tmp_path.iterdir()) == []


def test_check_reports_a_path_with_a_nul(capsys):
    assert main(["check", "a\x00.toml"]) == 1
    assert capsys.readouterr().out == "a\x00.toml: embedded null byte\n"


@pytest.mark.parametrize("name", ["Cargo.lock", "poetry.lock", "uv.lock", "pdm.lock"])
def test_lock_files_are_toml_by_name(name, tmp_path):
    lock = tmp_path / "sub" / name
    lock.parent.mkdir()
    lock.write_text('[[package]]\nname = "x"\nversion = "1.0"\n')
    run = quarn("convert", lock, "--to", "json")
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout) == {"package": [{"name": "x", "version": "1.0"}]}
    run = quarn("check", lock)
    assert (run.returncode, run.stdout) == (0, f"OK {lock}\n")


def test_check_of_a_folder_reads_every_toml_and_nix_file_below_it(tmp_path):
    files = {
        "a.toml": "a = 1\n",
        "b/c.nix": "{ a = 1; }",
        "b/d/broken.toml": "a = = 1\n",
        "b/d/Cargo.lock": "version = 3\n",
        "e.nix": "let x = 1; in x",
        # Not TOML or Nix by name, or in a hidden folder: not read.
        "f.json": "{",
        "notes.txt": "x",
        ".git/config.toml": "= broken",
        "b/.venv/g.nix": "{",
    }
    for name, text in files.items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    syntax = "nix reader: syntax error in input (unsupported construct or malformed source)"
    run = quarn("check", tmp_path, TOML_EXAMPLE)
    assert run.returncode == 1
    assert run.stdout.splitlines() == [
        f"OK {tmp_path}/a.toml",
        f"OK {tmp_path}/b/c.nix",
        f"OK {tmp_path}/b/d/Cargo.lock",
        f"{tmp_path}/b/d/broken.toml:1:5: expected a value, found '='",
        f"{tmp_path}/e.nix:1:1: {syntax}",
        f"OK {TOML_EXAMPLE}",
        "checked 6 files: 4 OK, 2 failed",
    ]
    run = quarn("check", tmp_path / "b" / "d" / "Cargo.lock", tmp_path / "b" / "c.nix")
    assert run.returncode == 0
    assert run.stdout.count("\n") == 2  # no summary without a folder


@pytest.mark.parametrize("names, summary", [
    ((), "checked 0 files: 0 OK, 0 failed"),
    (("a.toml",), "checked 1 file: 1 OK, 0 failed"),
])
def test_check_of_a_folder_counts_its_files(tmp_path, names, summary):
    for name in names:
        (tmp_path / name).write_text("a = 1\n")
    run = quarn("check", tmp_path)
    assert (run.returncode, run.stdout.splitlines()[-1]) == (0, summary)
