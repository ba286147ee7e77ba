"""Fast TOML and Nix-data codecs: ``quarn.tomlcodec`` and ``quarn.nixcodec``."""
