#!/usr/bin/env python3
"""Prints one SHA-256 over a folder: each file's path, size and bytes, in path order.

A file is digested as its non-zero pieces of 1 MiB, each with its offset, found through
its data (SEEK_DATA and SEEK_HOLE): the emulated PC's disk is 8 GiB of which about a
fifth is written, and reading its holes would take most of the time. Holes and written
zeros give the same digest, so the digest does not change when the file system turns
one into the other (ext4 reports extents differently once they are written back).
Names given after the folder are left out (the entry's own record of its digest).
"""
import hashlib
import os
import sys

PIECE = 1 << 20
ZEROS = bytes(PIECE)


def add_file(digest, path):
    size = os.path.getsize(path)
    digest.update(b"%d\0" % size)
    with open(path, "rb") as file:
        descriptor = file.fileno()
        done = 0  # pieces before this offset are digested
        while done < size:
            try:
                start = os.lseek(descriptor, done, os.SEEK_DATA)
            except OSError:  # no data after it: the rest is a hole
                break
            end = os.lseek(descriptor, start, os.SEEK_HOLE)
            at = max(done, start - start % PIECE)
            while at < end:
                piece = os.pread(descriptor, min(PIECE, size - at), at)
                if len(piece) != min(PIECE, size - at):
                    raise OSError("%s: shorter than its size" % path)
                if piece != ZEROS[: len(piece)]:
                    digest.update(b"@%d\0" % at)
                    digest.update(piece)
                at += PIECE
            done = at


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
