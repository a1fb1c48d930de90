#!/usr/bin/env python3
"""Runs a check over a tree with planted faults and passes only when the
check fails as it must: exit status 1 and exactly the expected fault lines (in
any order), no more and no fewer.

    expect_faults.py CHECK ROOT EXPECTED [ARGUMENT...]

CHECK is check_layers.py or check_qml_handover.py, run as `CHECK ROOT
ARGUMENT...`; ROOT the planted tree, EXPECTED a file with one expected fault
line per line. A fault line names a file under the tree (it starts with
`src/` or `service/`); the check's other lines (a count, a summary) are not
compared.
"""
import subprocess
import sys


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    check, root, expected_path = sys.argv[1:4]
    with open(expected_path, encoding="utf-8") as expected_file:
        expected = {line.rstrip("\n") for line in expected_file if line.strip()}
    run = subprocess.run([sys.executable, check, root, *sys.argv[4:]], capture_output=True, text=True)
    found = {line for line in run.stdout.splitlines() if line.startswith(("src/", "service/"))}
    problems = []
    if run.returncode != 1:
        problems.append(f"the check exited with {run.returncode}, not 1")
    problems += [f"missing: {line}" for line in sorted(expected - found)]
    problems += [f"unexpected: {line}" for line in sorted(found - expected)]
    if problems:
        print("\n".join(problems))
        print("--- the check's output:")
        print(run.stdout + run.stderr, end="")
        return 1
    print(f"the check fails with the {len(expected)} planted faults and nothing else")
    return 0


if __name__ == "__main__":
    sys.exit(main())
