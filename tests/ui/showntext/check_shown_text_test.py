#!/usr/bin/env python3
"""The shown-text check names exactly the lines of Sample.qml marked "flagged"."""

import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
check = os.path.join(here, "..", "..", "..", "scripts", "check-shown-text")
sample = os.path.join(here, "Sample.qml")

with open(sample, encoding="utf-8") as f:
    lines = f.read().split("\n")
expected = sorted({i + 1 for i, line in enumerate(lines) if line.rstrip().endswith("// flagged")})

run = subprocess.run([sys.executable, check, sample], capture_output=True, text=True)
found = sorted({int(line.split(":")[1]) for line in run.stdout.splitlines() if line.startswith(sample + ":")})
if run.returncode != 1 or found != expected:
    print(run.stdout)
    print("check names lines %s (exit %d), expected %s (exit 1)" % (found, run.returncode, expected))
    sys.exit(1)
