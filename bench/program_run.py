"""What the benchmarks that drive the built program share: the --program option and the
end-to-end harness (tests/e2e), whose folder importing this module puts on the path."""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))


def add_program_option(parser):
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "tessellane"))


def harness_for(program):
    """The harness and its procedure steps, set to start program; the harness reads it at import."""
    if not os.environ.get("DISPLAY"):
        sys.exit("no display: run under xvfb-run (see the top of this file)")
    os.environ["TESSELLANE_PROGRAM"] = os.path.abspath(program)
    import harness
    import procedure_support
    # A benchmark that imported the harness earlier read an empty program at its import.
    harness.PROGRAM = os.environ["TESSELLANE_PROGRAM"]
    return harness, procedure_support
