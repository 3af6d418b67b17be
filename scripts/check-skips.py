#!/usr/bin/env python3
"""Fail when a registered test did not run, unless it is allowed to.

ctest writes each run's results as JUnit XML (ctest --output-junit FILE);
a test that ran has status "run" or "fail", any other status (a skip by
return code or by its output, a missing program, a disabled test) means it
did not run. Where every package is installed that is a fault, except for
the tests named in the allow-list, each with the reason it may skip there.

Allow-list lines: the test's ctest name, then its reason; "#" starts a
comment line.

Usage: check-skips.py ALLOW_LIST JUNIT_FILE...
Exits 0 when every test ran or is allowed to skip; otherwise names each
test that did not run, with what ctest said, and exits 1.
"""

import sys
import xml.etree.ElementTree as ElementTree


def read_allow_list(path):
    """The allowed names, or the faults of a line without a reason."""
    allowed = {}
    faults = []
    with open(path, encoding="utf-8") as allow_list:
        for number, line in enumerate(allow_list, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, _, reason = line.partition(" ")
            if not reason.strip():
                faults.append(f"{path}:{number}: {name} has no reason")
            allowed[name] = reason.strip()
    return allowed, faults


def tests_not_run(junit_path):
    """(name, what ctest said) of every test in the file that did not run."""
    missing = []
    for case in ElementTree.parse(junit_path).getroot().iter("testcase"):
        if case.get("status") in ("run", "fail"):
            continue
        skipped = case.find("skipped")
        said = skipped.get("message") if skipped is not None else case.get("status")
        # GoogleTest's own frame lines start with "["; the reason a test
        # gave for its skip is among the last of the others.
        output = [
            line.strip()
            for line in (case.findtext("system-out") or "").splitlines()
            if line.strip() and not line.startswith("[")
        ]
        missing.append((case.get("name"), " / ".join([said] + output[-2:])))
    return missing


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    allowed, faults = read_allow_list(arguments[0])
    for junit_path in arguments[1:]:
        for name, said in tests_not_run(junit_path):
            if name in allowed:
                print(f"{name} skipped, allowed: {allowed[name]}")
            else:
                faults.append(f"{name} did not run ({said}) and is not in {arguments[0]}")
    for fault in faults:
        print(f"check-skips.py: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
