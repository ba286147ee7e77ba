import sys

from quarn.cli import main

# Guarded so that importing the module (as tools that inspect a package do)
# does not run the command.
if __name__ == "__main__":
    sys.exit(main())
