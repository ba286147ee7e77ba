"""What the built extension modules expose to the dynamic linker."""

import shutil
import subprocess

import pytest

from quarn import nixcodec, tomlcodec


# Anything else exported (the tree-sitter runtime above all) could be bound
# to another library's symbol of the same name, and would cost every call
# into it a trip through the PLT.
@pytest.mark.parametrize("module", [tomlcodec, nixcodec], ids=lambda module: module.__name__)
def test_module_exports_only_its_init_function(module):
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm (binutils) is not installed")
    listing = subprocess.run([nm, "-D", "--defined-only", module.__file__],
                             capture_output=True, text=True, check=True).stdout
    exported = {line.split()[-1] for line in listing.splitlines() if line.strip()}
    assert exported == {"PyInit_" + module.__name__.rpartition(".")[2]}
