#!/usr/bin/env python3
"""Every library's moc output compiles inside its unity batches: a header's
`moc_<Header>.cpp` is included at the end of a source of the library, so the
target's `mocs_compilation.cpp` stays empty. A header-only type's moc left
out is compiled there instead, in a compiler run of its own that reads all
its headers again (10-20 s on 2 cores each).

Usage: check_moc_batches.py <build folder>
Prints each moc that compiles on its own and exits 1.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^#include "(?:[^"/]*/)?(moc_[^"]+)"')


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    build = os.path.abspath(sys.argv[1])
    faults = []
    checked = 0
    for top in ("src", "service"):
        for folder, _, names in os.walk(os.path.join(build, top)):
            if "mocs_compilation.cpp" not in names or not folder.endswith("_autogen"):
                continue
            checked += 1
            target = os.path.basename(folder).removesuffix("_autogen")
            with open(os.path.join(folder, "mocs_compilation.cpp"), encoding="utf-8") as f:
                for line in f:
                    match = INCLUDE.match(line)
                    if match:
                        faults.append(f"{target}: {match.group(1)} compiles on its own; include it at the end "
                                      "of a source of the library")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    if checked == 0:
        raise SystemExit(f"{build}: no moc output found (not built?)")
    print(f"{checked} targets, every moc inside a batch")
    return 0


if __name__ == "__main__":
    sys.exit(main())
