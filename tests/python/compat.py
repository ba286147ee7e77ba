"""What the tests need from newer Pythons, for Python 3.10 too.

tomllib arrived in 3.11 as tomli under a new name; the tests use it as a
reference reader.
"""

import sys

if sys.version_info >= (3, 11):
    import tomllib
else:
    import tomli as tomllib

__all__ = ["tomllib"]
