#!/usr/bin/env python3
"""Runs the layer check over a tree with planted faults and passes only when the
check fails as it must: exit status 1 and exactly the expected fault lines (in
any order), no more and no fewer.

    expect_faults.py CHECK ROOT EXPECTED

CHECK is check_layers.py, ROOT the planted tree, EXPECTED a file with one
expected fault line per line.
"""
import subprocess
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    check, root, expected_path = sys.argv[1:]
    with open(expected_path, encoding="utf-8") as expected_file:
        expected = {line.rstrip("\n") for line in expected_file if line.strip()}
    run = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
    lines = run.stdout.splitlines()
    summary = f"{len(expected)} include(s) against the layer table in docs/ARCHITECTURE.md"
    found = {line for line in lines if line != summary}
    problems = []
    if run.returncode != 1:
        problems.append(f"the check exited with {run.returncode}, not 1")
    if summary not in lines:
        problems.append(f"no line '{summary}'")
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
