#!/usr/bin/env python3
"""Writes a Serato crate from the command line's track paths, chunk by chunk
with struct, independently of the application's own crate writer.

    make_crate.py OUT.crate PATH...   (a path "\\x00" prefix adds a NUL before it)
"""
import struct
import sys


def chunk(tag: bytes, value: bytes) -> bytes:
    return tag + struct.pack(">I", len(value)) + value


def text(value: str) -> bytes:
    return value.encode("utf-16-be")


def main() -> None:
    out, paths = sys.argv[1], sys.argv[2:]
    data = chunk(b"vrsn", text("1.0/Serato ScratchLive Crate"))
    data += chunk(b"osrt", chunk(b"tvcn", text("song")) + chunk(b"brev", b"\x00"))
    for path in paths:
        value = text(path.replace("\\x00", "\x00"))
        data += chunk(b"otrk", chunk(b"ptrk", value))
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
