#!/usr/bin/python3
"""Builds the workload data of tarvo-workload.vlix; see PROVENANCE.md.

Run with Debian's /usr/bin/python3, which has the packages that
scripts/setup.sh installs (python3-torch and the others)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from orvalis_assets import runtime  # noqa: E402

runtime.limit_threads_before_import()

from orvalis_assets import cli  # noqa: E402

if __name__ == "__main__":
    sys.exit(cli.main())
