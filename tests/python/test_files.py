"""load and dump of both modules: which file a path names, files too large to
parse, and dump replacing a file all or nothing; and _write_file, the same
replacing write for the command line."""

import errno
import io
import os
import pathlib
import resource
import stat
import threading

import pytest

from quarn import nixcodec, tomlcodec

MODULES = [pytest.param(tomlcodec, id="toml"), pytest.param(nixcodec, id="nix")]


@pytest.fixture
def umask():
    """Sets the process umask for one test."""
    saved = os.umask(0o022)
    os.umask(saved)

    def set_mask(mask):
        os.umask(mask)

    yield set_mask
    os.umask(saved)


# The OS takes paths as C strings: cut at the NUL, the path would name
# another file.
@pytest.mark.parametrize("module", MODULES)
@pytest.mark.parametrize("path_type", [str, os.fsencode, pathlib.PurePath],
                         ids=["str", "bytes", "PathLike"])
def test_paths_with_a_nul_are_refused(module, path_type, tmp_path):
    victim = tmp_path / "victim.conf"
    victim.write_text("kept")
    path = path_type(str(victim) + "\x00.bak")
    with pytest.raises(ValueError) as error:
        module.dump({"a": 1}, path)
    assert str(error.value) == "embedded null byte"
    with pytest.raises(ValueError) as error:
        module.load(path)
    assert str(error.value) == "embedded null byte"
    assert victim.read_text() == "kept"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["victim.conf"]


# The parser counts bytes in 32 bits, so such a file would read as a shorter
# one. A sparse file takes no disk space, and is refused before it is read.
@pytest.mark.parametrize("module", MODULES)
def test_files_of_4_gib_or_more_are_refused(module, tmp_path):
    path = tmp_path / "huge"
    with open(path, "wb") as file:
        file.write(b"123")
        file.truncate(4 * 2**30)
    with pytest.raises(ValueError) as error:
        module.load(str(path))
    assert str(error.value) == "input of 4 GiB or more is not supported"


@pytest.mark.parametrize("module", MODULES)
def test_dump_that_fails_part_way_leaves_the_file_as_it_was(module, tmp_path):
    target = tmp_path / "settings"
    target.write_bytes(b"old = 1\n" * 10)
    doc = {"key": "x" * 100_000}
    soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
    resource.setrlimit(resource.RLIMIT_FSIZE, (50_000, hard))
    try:
        with pytest.raises(ValueError) as error:
            module.dump(doc, str(target))
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
    assert str(error.value) == f"Cannot write file: {target} (File too large)"
    assert target.read_bytes() == b"old = 1\n" * 10
    assert list(tmp_path.iterdir()) == [target]


@pytest.mark.parametrize("module", MODULES)
def test_dump_keeps_the_mode_of_an_existing_file(module, tmp_path, umask):
    target = tmp_path / "settings"
    target.write_text("old")
    target.chmod(0o640)
    umask(0o077)
    module.dump({"a": 1}, str(target))
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    assert module.load(str(target)) == {"a": 1}


@pytest.mark.parametrize("module", MODULES)
@pytest.mark.parametrize("mask, mode", [(0o022, 0o644), (0o077, 0o600)])
def test_dump_creates_a_file_with_the_umask_mode(module, mask, mode, tmp_path, umask):
    target = tmp_path / "new"
    umask(mask)
    module.dump({"a": 1}, str(target))
    assert stat.S_IMODE(target.stat().st_mode) == mode
    assert list(tmp_path.iterdir()) == [target]


@pytest.mark.parametrize("module", MODULES)
def test_dump_through_a_symbolic_link_replaces_the_file_it_points_to(module, tmp_path):
    real = tmp_path / "real"
    real.write_text("old")
    link = tmp_path / "link"
    link.symlink_to(real.name)
    module.dump({"a": 1}, str(link))
    assert link.is_symlink()
    assert module.load(str(real)) == {"a": 1}
    assert sorted(p.name for p in tmp_path.iterdir()) == ["link", "real"]


# Replacing makes a new file under the name written: the target's other
# hard links keep the old one (README.md says so).
@pytest.mark.parametrize("module", MODULES)
def test_dump_to_a_hard_linked_file_leaves_the_other_name_the_old_text(module, tmp_path):
    target = tmp_path / "target"
    target.write_text("old")
    other = tmp_path / "other"
    os.link(target, other)
    module.dump({"a": 1}, str(target))
    assert module.load(str(target)) == {"a": 1}
    assert other.read_text() == "old"
    assert target.stat().st_nlink == other.stat().st_nlink == 1


@pytest.mark.parametrize("module", MODULES)
def test_dump_to_a_relative_path(module, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    module.dump({"a": 1}, "here")
    assert module.load("here") == {"a": 1}
    assert os.listdir(tmp_path) == ["here"]


@pytest.mark.parametrize("module", MODULES)
def test_dump_through_a_link_to_no_file_makes_the_file_it_points_to(module, tmp_path):
    link = tmp_path / "link"
    link.symlink_to("real")
    module.dump({"a": 1}, str(link))
    assert link.is_symlink()
    assert module.load(str(tmp_path / "real")) == {"a": 1}
    assert sorted(p.name for p in tmp_path.iterdir()) == ["link", "real"]


@pytest.mark.parametrize("module", MODULES)
def test_dump_to_a_looping_link_is_refused_and_keeps_the_links(module, tmp_path):
    (tmp_path / "a").symlink_to("b")
    (tmp_path / "b").symlink_to("a")
    with pytest.raises(ValueError) as error:
        module.dump({"a": 1}, str(tmp_path / "a"))
    assert str(error.value) == f"Cannot open file for writing: {tmp_path / 'a'}"
    assert all(p.is_symlink() for p in tmp_path.iterdir())
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a", "b"]


# What open(path, "w") does with a path, against what dump does: each case
# makes the same files in two folders, and the text goes to one by open()
# and to the other by dump; both must succeed or both fail, and leave the
# same files and links behind.
def a_link_to_no_file(folder):
    (folder / "link").symlink_to("real")
    return "link"


def a_link_by_absolute_path_to_no_file(folder):
    (folder / "link").symlink_to(folder / "real")
    return "link"


def a_chain_of_links_to_no_file(folder):
    (folder / "first").symlink_to("second")
    (folder / "second").symlink_to("real")
    return "first"


def a_link_out_of_its_folder_to_no_file(folder):
    (folder / "sub").mkdir()
    (folder / "sub" / "link").symlink_to("../real")
    return "sub/link"


def a_link_into_a_missing_folder(folder):
    (folder / "link").symlink_to("gone/real")
    return "link"


def a_link_to_itself(folder):
    (folder / "link").symlink_to("link")
    return "link"


def a_loop_of_two_links(folder):
    (folder / "a").symlink_to("b")
    (folder / "b").symlink_to("a")
    return "a"


def a_link_to_a_file(folder):
    (folder / "real").write_text("old")
    (folder / "link").symlink_to("real")
    return "link"


def tree(folder):
    """Every entry under `folder`: links with their targets (`folder` itself
    shown as <folder>), files with their bytes."""
    entries = {}
    for path in sorted(folder.rglob("*")):
        name = str(path.relative_to(folder))
        if path.is_symlink():
            entries[name] = ("link", os.readlink(path).replace(str(folder), "<folder>"))
        elif path.is_dir():
            entries[name] = ("folder",)
        else:
            entries[name] = ("file", path.read_bytes())
    return entries


def written_by_open(path, text):
    """True if open() writes `text` to `path`, False if it refuses the path."""
    try:
        with open(path, "w") as file:
            file.write(text)
    except OSError:
        return False
    return True


def written_by_dump(module, doc, path):
    try:
        module.dump(doc, path)
    except ValueError as error:
        assert str(error) == f"Cannot open file for writing: {path}"
        return False
    return True


@pytest.mark.parametrize("module", MODULES)
@pytest.mark.parametrize(
    "case, writes",
    [
        (a_link_to_no_file, True),
        (a_link_by_absolute_path_to_no_file, True),
        (a_chain_of_links_to_no_file, True),
        (a_link_out_of_its_folder_to_no_file, True),
        (a_link_to_a_file, True),
        (a_link_into_a_missing_folder, False),
        (a_link_to_itself, False),
        (a_loop_of_two_links, False),
    ],
)
def test_dump_through_links_does_what_open_does(module, case, writes, tmp_path):
    doc = {"a": 1}
    by_open, by_dump = tmp_path / "open", tmp_path / "dump"
    for folder in (by_open, by_dump):
        folder.mkdir()
    name = case(by_open)
    assert case(by_dump) == name
    assert written_by_open(by_open / name, module.dumps(doc)) == writes
    assert written_by_dump(module, doc, str(by_dump / name)) == writes
    assert tree(by_dump) == tree(by_open)


# A file system takes names of up to 255 bytes; the temporary file beside the
# target must fit too, whatever the length of the target's name.
@pytest.mark.parametrize("module", MODULES)
@pytest.mark.parametrize(
    "name, writes",
    [
        ("n" * 254, True),
        ("n" * 255, True),
        # 255 bytes of UTF-8, in characters of two bytes.
        ("é" * 127 + "n", True),
        ("n" * 256, False),
    ],
    ids=["254 bytes", "255 bytes", "255 bytes of UTF-8", "256 bytes"],
)
def test_dump_takes_every_name_open_takes(module, name, writes, tmp_path):
    doc = {"a": 1}
    by_open, by_dump = tmp_path / "open", tmp_path / "dump"
    for folder in (by_open, by_dump):
        folder.mkdir()
    assert written_by_open(by_open / name, module.dumps(doc)) == writes
    assert written_by_dump(module, doc, str(by_dump / name)) == writes
    assert tree(by_dump) == tree(by_open)
    if writes:
        module.dump({"b": 2}, str(by_dump / name))
        assert module.load(str(by_dump / name)) == {"b": 2}
        assert os.listdir(by_dump) == [name]


# Every path that dump cannot write raises the module's FileError, the
# ValueError it has always raised and the OSError of the system's reason,
# with the reason in the text where it gives one.
@pytest.mark.parametrize("module", MODULES)
@pytest.mark.parametrize(
    "path, message, error_type, number, filename",
    [
        ("", "Cannot write file:  (No such file or directory)", FileNotFoundError,
         errno.ENOENT, ""),
        pytest.param("/dev/full", "Cannot write file: /dev/full (No space left on device)",
                     OSError, errno.ENOSPC, "/dev/full",
                     marks=pytest.mark.skipif(not os.path.exists("/dev/full"),
                                              reason="needs /dev/full")),
        ("/no/such/dir/out", "Cannot open file for writing: /no/such/dir/out",
         FileNotFoundError, errno.ENOENT, "/no/such/dir"),
        ("/", "Cannot open file for writing: /", IsADirectoryError, errno.EISDIR, "/"),
        # Read-only, even for root.
        pytest.param("/sys/kernel/notes", "Cannot open file for writing: /sys/kernel/notes",
                     PermissionError, errno.EACCES, "/sys/kernel/notes",
                     marks=pytest.mark.skipif(not os.path.exists("/sys/kernel/notes"),
                                              reason="needs /sys")),
    ],
)
def test_paths_dump_cannot_write_raise_file_error(module, path, message, error_type, number,
                                                  filename, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError) as error:
        module.dump({"a": "x" * 100_000}, path)
    check_file_error(module, error.value, error_type, number, filename)
    assert str(error.value) == message
    assert os.listdir(tmp_path) == []


def check_file_error(module, error, error_type, number, filename):
    assert isinstance(error, module.FileError)
    assert isinstance(error, ValueError) and isinstance(error, error_type)
    # The OSError subclass of the errno, as Python itself raises it.
    assert type(OSError(number, "")) in type(error).__mro__
    assert (error.errno, error.strerror, error.filename) == (number, os.strerror(number), filename)


def a_missing_file(folder):
    return str(folder / "missing")


def a_folder_to_read(folder):
    return str(folder)


def an_empty_path(folder):
    return ""


def a_file_taken_for_a_folder(folder):
    (folder / "file").write_text("a = 1")
    return str(folder / "file" / "x")


def a_link_to_itself_to_read(folder):
    (folder / "loop").symlink_to("loop")
    return str(folder / "loop")


def a_file_not_to_read(folder):
    (folder / "secret").write_text("a = 1")
    (folder / "secret").chmod(0)
    return str(folder / "secret")


@pytest.mark.parametrize("module", MODULES)
@pytest.mark.parametrize(
    "case, reason, error_type, number",
    [
        (a_missing_file, "No such file or directory", FileNotFoundError, errno.ENOENT),
        (a_folder_to_read, "is a directory", IsADirectoryError, errno.EISDIR),
        (an_empty_path, "No such file or directory", FileNotFoundError, errno.ENOENT),
        (a_file_taken_for_a_folder, "Not a directory", NotADirectoryError, errno.ENOTDIR),
        (a_link_to_itself_to_read, "Too many levels of symbolic links", OSError, errno.ELOOP),
        pytest.param(a_file_not_to_read, "Permission denied", PermissionError, errno.EACCES,
                     marks=pytest.mark.skipif(os.geteuid() == 0, reason="root reads it")),
    ],
)
def test_paths_load_cannot_read_name_the_reason(module, case, reason, error_type, number,
                                                tmp_path):
    path = case(tmp_path)
    with pytest.raises(error_type) as error:
        module.load(path)
    check_file_error(module, error.value, error_type, number, path)
    assert str(error.value) == f"Cannot open file for reading: {path} ({reason})"


def fed_pipe(data):
    """The reading end of a pipe that a thread writes `data` to, then closes:
    more than the pipe holds is written as it is read."""
    read_end, write_end = os.pipe()

    def feed():
        with open(write_end, "wb") as pipe:
            pipe.write(data)

    threading.Thread(target=feed, daemon=True).start()
    return read_end


def outcome(read):
    """What `read()` returns, or the type and text of what it raises."""
    try:
        return read()
    except (ValueError, RuntimeError) as error:
        return type(error), str(error)


def read_by_open(path):
    with open(path, "rb") as file:
        return file.read()


FILLER = b"# a comment line\n" * 100_000
PIPED = {
    tomlcodec: [b"", b"a = 1\n", b"k = 1\n" + FILLER + b"last = 2\n"],
    nixcodec: [b"", b"{ a = 1; }", b"{ k = 1;\n" + FILLER + b"last = 2; }"],
}


# open() reads a pipe or a file under /proc to its end, whatever size the
# system reports for it (0 for these).
@pytest.mark.parametrize("module", MODULES)
@pytest.mark.parametrize("which", [0, 1, 2], ids=["empty", "short", "larger than a pipe holds"])
def test_load_reads_a_pipe_to_its_end(module, which):
    data = PIPED[module][which]
    by_open, by_load = fed_pipe(data), fed_pipe(data)
    try:
        assert read_by_open(f"/dev/fd/{by_open}") == data
        assert outcome(lambda: module.load(f"/dev/fd/{by_load}")) == outcome(
            lambda: module.loads(data))
    finally:
        os.close(by_open)
        os.close(by_load)


@pytest.mark.skipif(not os.path.exists("/proc/self/status"), reason="needs /proc")
def test_load_reads_a_file_under_proc_as_open_does():
    text = read_by_open("/proc/self/status")
    assert os.stat("/proc/self/status").st_size == 0 and text.startswith(b"Name:")
    # Not TOML: a strict read fails at the first line, as the text read by
    # open() does.
    with pytest.raises(tomlcodec.TOMLDecodeError) as from_file:
        tomlcodec.load("/proc/self/status", strict=True)
    with pytest.raises(tomlcodec.TOMLDecodeError) as from_text:
        tomlcodec.loads(text, strict=True)
    assert (from_file.value.msg, from_file.value.lineno, from_file.value.colno) == (
        from_text.value.msg, from_text.value.lineno, from_text.value.colno)
    assert from_file.value.doc.splitlines()[0] == text.decode().splitlines()[0]
    # One that is Nix data.
    text = read_by_open("/proc/sys/kernel/pid_max")
    assert nixcodec.load("/proc/sys/kernel/pid_max") == nixcodec.loads(text) > 0


# _write_file, through which the command line writes its output files,
# raises OSError with the system's reason; `filename` is the path written, or
# the folder (absolute and normal) when there is none to make the file in.
def missing_folder(tmp_path):
    return str(tmp_path / "no" / "dir" / "out"), str(tmp_path / "no" / "dir")


def missing_folder_of_a_relative_path(tmp_path):
    # Run from tmp_path.
    return "no/../gone/./out", str(tmp_path / "gone")


def missing_folder_of_a_link(tmp_path):
    (tmp_path / "link").symlink_to(tmp_path / "gone" / "out")
    return str(tmp_path / "link"), str(tmp_path / "gone")


def a_folder_that_takes_no_new_file(tmp_path):
    return "/proc/version", "/proc/version"


def a_folder(tmp_path):
    return str(tmp_path), str(tmp_path)


def a_file_as_folder(tmp_path):
    (tmp_path / "file").write_text("kept")
    return str(tmp_path / "file" / "out"), str(tmp_path / "file" / "out")


def a_looping_link(tmp_path):
    (tmp_path / "a").symlink_to("a")
    return str(tmp_path / "a"), str(tmp_path / "a")


@pytest.mark.parametrize(
    "case, error_type, number",
    [
        (missing_folder, FileNotFoundError, errno.ENOENT),
        (missing_folder_of_a_relative_path, FileNotFoundError, errno.ENOENT),
        (missing_folder_of_a_link, FileNotFoundError, errno.ENOENT),
        # Only root may try to replace it; others are refused before that.
        pytest.param(a_folder_that_takes_no_new_file, FileNotFoundError, errno.ENOENT,
                     marks=pytest.mark.skipif(os.geteuid() != 0
                                              or not os.path.exists("/proc/version"),
                                              reason="needs root and /proc")),
        (a_folder, IsADirectoryError, errno.EISDIR),
        (a_file_as_folder, NotADirectoryError, errno.ENOTDIR),
        (a_looping_link, OSError, errno.ELOOP),
    ],
)
def test_write_file_raises_the_systems_reason(case, error_type, number, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    path, filename = case(tmp_path)
    before = sorted(tmp_path.rglob("*"))
    with pytest.raises(error_type) as error:
        tomlcodec._write_file(path, b"a = 1\n")
    assert (error.value.errno, error.value.strerror, error.value.filename) == (
        number, os.strerror(number), filename)
    assert sorted(tmp_path.rglob("*")) == before


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_write_file_to_a_full_device_raises_its_reason():
    with pytest.raises(OSError) as error:
        tomlcodec._write_file("/dev/full", b"a = 1\n")
    assert (error.value.errno, error.value.filename) == (errno.ENOSPC, "/dev/full")


@pytest.mark.parametrize("data", [b"", b"a = 1\n", b"\x00\xff\r\n" * 100_000])
def test_write_file_replaces_a_file_with_the_bytes_exactly(data, tmp_path):
    target = tmp_path / "out"
    target.write_bytes(b"old")
    tomlcodec._write_file(os.fsencode(target), data)
    assert target.read_bytes() == data
    assert list(tmp_path.iterdir()) == [target]


def test_write_file_takes_bytes_only(tmp_path):
    with pytest.raises(TypeError):
        tomlcodec._write_file(str(tmp_path / "out"), "a = 1\n")
    assert list(tmp_path.iterdir()) == []


# --- File objects, as tomllib and tomli-w take them --------------------------

DOCUMENTS = {"toml": ("a = [1, 2]\n", "foo.toml"), "nix": ("{ a = [ 1 2 ]; }", "foo.nix")}


class Reads:
    """A file object of no io class, whose read() gives `content`."""

    def __init__(self, content):
        self.content = content

    def read(self):
        return self.content


@pytest.mark.parametrize("module", MODULES)
@pytest.mark.parametrize(
    "opened",
    [
        lambda path: open(path, "rb"),
        lambda path: io.BytesIO(path.read_bytes()),
        lambda path: Reads(path.read_bytes()),
        lambda path: Reads(bytearray(path.read_bytes())),
    ],
    ids=["open rb", "BytesIO", "read gives bytes", "read gives bytearray"],
)
def test_load_reads_a_binary_file_object(module, opened, tmp_path):
    text, name = DOCUMENTS[module.__name__.removeprefix("quarn.").removesuffix("codec")]
    path = tmp_path / name
    path.write_text(text)
    file = opened(path)
    assert module.load(file) == {"a": [1, 2]}
    assert module.load(io.BytesIO(path.read_bytes()), strict=True) == {"a": [1, 2]}


@pytest.mark.parametrize("module", MODULES)
@pytest.mark.parametrize(
    "opened",
    [lambda path: open(path, encoding="utf-8"), lambda path: io.StringIO(path.read_text())],
    ids=["open r", "StringIO"],
)
def test_load_of_a_text_file_says_to_open_it_in_binary_mode(module, opened, tmp_path):
    _, name = DOCUMENTS[module.__name__.removeprefix("quarn.").removesuffix("codec")]
    path = tmp_path / name
    path.write_text("")
    with pytest.raises(TypeError) as error:
        module.load(opened(path))
    assert str(error.value) == f"File must be opened in binary mode, e.g. use `open('{name}', 'rb')`"


@pytest.mark.parametrize("module", MODULES)
def test_load_of_a_file_object_reading_something_else_is_refused(module):
    with pytest.raises(TypeError) as error:
        module.load(Reads(1))
    assert str(error.value) == "read() of the file gave int, not bytes"


def test_a_read_error_of_a_file_object_shows_its_name(tmp_path):
    path = tmp_path / "bad.toml"
    path.write_bytes(b"a = 1\nb = = 2\n")
    with open(path, "rb") as file, pytest.raises(tomlcodec.TOMLDecodeError) as error:
        tomlcodec.load(file, strict=True)
    assert error.value.__notes__ == [f'  File "{path}", line 2, column 5\n    b = = 2\n        ^']
    with pytest.raises(tomlcodec.TOMLDecodeError) as error:
        tomlcodec.load(io.BytesIO(path.read_bytes()), strict=True)
    assert error.value.__notes__ == ["  line 2, column 5\n    b = = 2\n        ^"]


@pytest.mark.parametrize("module", MODULES)
@pytest.mark.parametrize(
    "target, mode",
    [
        (io.BytesIO, "bytes"),
        (io.StringIO, "text"),
        (lambda: open(os.devnull, "wb"), "bytes"),
        (lambda: open(os.devnull, "w", encoding="utf-8"), "text"),
    ],
    ids=["BytesIO", "StringIO", "open wb", "open w"],
)
def test_dump_writes_bytes_to_a_binary_file_and_str_to_a_text_one(module, target, mode):
    doc = {"name": "é", "a": [1, 2]}
    file = target()
    written = []
    real_write = file.write
    file.write = lambda data: written.append(data) or real_write(data)
    assert module.dump(doc, file) is None
    text = module.dumps(doc)
    assert written == [text.encode() if mode == "bytes" else text]
    file.close()


@pytest.mark.parametrize("module", MODULES)
def test_dump_to_a_file_object_writes_nothing_for_an_object_it_refuses(module):
    file = io.StringIO()
    with pytest.raises(TypeError):
        module.dump({"k": set()}, file)
    assert file.getvalue() == ""
