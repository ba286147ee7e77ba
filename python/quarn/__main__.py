import sys

from quarn.cli import main

sys.exit(main())
