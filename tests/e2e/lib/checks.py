"""What a test says in the end, and the waits and checks that lead there.

A test passes, fails with what it saw, or cannot run on this machine: a tool, the screen, a
window manager or a sound server is missing or will not start. That last is not a failure, and
is said one way only: raise CannotRun with the reason. run() prints it as "SKIPPED: <reason>",
the line scripts/skipped-tests reads, and exits with 77, the SKIP_RETURN_CODE ctest knows.
"""

import shutil
import sys
import time

POLL = 0.05  # seconds between two looks
SKIPPED = 77  # the tests' SKIP_RETURN_CODE


class Failure(Exception):
    """The game did not do what the test expected; the message says what was seen."""


class CannotRun(Exception):
    """This machine cannot hold the test; the message says what it lacks."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def require(*tools):
    """Raises CannotRun naming every one of tools that is not on the PATH."""
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        raise CannotRun(f"this machine lacks {', '.join(missing)} "
                        "(scripts/install-deps installs it)")


def wait_for(what, timeout, probe, poll=POLL):
    """Polls probe every poll seconds until it returns something true, and returns that; fails
    after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(poll)


def run(main, usage):
    """Runs a test script's main(program, artifacts, *more) and reports PASSED, FAILED or SKIPPED
    (with the reason) for ctest."""
    if len(sys.argv) < 3:
        sys.exit(usage)
    try:
        main(*sys.argv[1:])
    except CannotRun as reason:
        print(f"SKIPPED: {reason}", flush=True)
        sys.exit(SKIPPED)
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        sys.exit(1)
    print("PASSED", flush=True)
