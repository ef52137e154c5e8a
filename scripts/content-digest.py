#!/usr/bin/env python3
"""Prints one SHA-256 over a folder: each file's path, size and bytes, in path order.

Sparse files are read by their data alone (SEEK_DATA and SEEK_HOLE), with each piece's
offset in the digest: the emulated PC's disk is 8 GiB of which about a fifth is written,
and reading its holes as zeros would take most of the time. Names given after the folder
are left out (the entry's own record of its digest).
"""
import hashlib
import os
import sys

PIECE = 1 << 20


def add_file(digest, path):
    size = os.path.getsize(path)
    digest.update(b"%d\0" % size)
    with open(path, "rb") as file:
        descriptor = file.fileno()
        offset = 0
        while offset < size:
            try:
                start = os.lseek(descriptor, offset, os.SEEK_DATA)
            except OSError:  # no data after offset: the rest is a hole
                break
            end = os.lseek(descriptor, start, os.SEEK_HOLE)
            digest.update(b"@%d\0" % start)
            os.lseek(descriptor, start, os.SEEK_SET)
            left = end - start
            while left > 0:
                piece = os.read(descriptor, min(PIECE, left))
                if not piece:
                    raise OSError("%s: shorter than its size" % path)
                digest.update(piece)
                left -= len(piece)
            offset = end


def main():
    folder, left_out = sys.argv[1], set(sys.argv[2:])
    digest = hashlib.sha256()
    paths = []
    for here, folders, files in os.walk(folder):
        folders.sort()
        for name in files:
            relative = os.path.relpath(os.path.join(here, name), folder)
            if relative not in left_out:
                paths.append(relative)
    for relative in sorted(paths):
        digest.update(relative.encode() + b"\0")
        add_file(digest, os.path.join(folder, relative))
    print(digest.hexdigest())


if __name__ == "__main__":
    main()
