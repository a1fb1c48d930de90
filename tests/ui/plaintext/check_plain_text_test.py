#!/usr/bin/env python3
"""The plain-text check names exactly the texts of Sample.qml marked "flagged",
and --fix mends every one of them but the dialog's title."""

import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
check = os.path.join(here, "..", "..", "..", "scripts", "check-plain-text")
sample = os.path.join(here, "Sample.qml")

with open(sample, encoding="utf-8") as f:
    lines = f.read().split("\n")
expected = sorted(i + 1 for i, line in enumerate(lines) if line.rstrip().endswith("// flagged"))
dialog_lines = [i + 1 for i, line in enumerate(lines) if "title:" in line and line.rstrip().endswith("// flagged")]


def flagged(path):
    run = subprocess.run([sys.executable, check, path], capture_output=True, text=True)
    found = sorted(int(line.split(":")[1]) for line in run.stdout.splitlines() if line.startswith(path + ":"))
    return run.returncode, found


status, found = flagged(sample)
failed = False
if status != 1 or found != expected:
    print("check names lines %s (exit %d), expected %s (exit 1)" % (found, status, expected))
    failed = True

with tempfile.TemporaryDirectory() as scratch:
    copy = os.path.join(scratch, "Sample.qml")
    shutil.copy(sample, copy)
    subprocess.run([sys.executable, check, "--fix", copy], capture_output=True)
    status, found = flagged(copy)
    if len(found) != len(dialog_lines) or status != 1:
        print("after --fix the check names lines %s (exit %d), expected only the dialog title" % (found, status))
        failed = True

sys.exit(1 if failed else 0)
