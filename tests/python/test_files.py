"""load and dump of both modules: which file a path names, files too large to
parse, and dump replacing a file all or nothing; and _write_file, the same
replacing write for the command line."""

import errno
import os
import pathlib
import resource
import stat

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
        with pytest.raises(RuntimeError) as error:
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
