"""load and dump of both modules: which file a path names, files too large to
parse, and dump replacing a file all or nothing."""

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
