"""Fast TOML and Nix-data codecs: ``quarn.tomlcodec`` and ``quarn.nixcodec``."""

# The one place the version is written: the build reads it from here.
__version__ = "0.1.0"

from quarn import nixcodec, tomlcodec

__all__ = ["__version__", "nixcodec", "tomlcodec"]
