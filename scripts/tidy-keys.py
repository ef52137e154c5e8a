#!/usr/bin/env python3
"""Prints a key per core source of a build's compile commands: "KEY PATH" a line.

The key is a digest of all that clang-tidy's verdict on the file depends on: clang-tidy's
version, the checks (.clang-tidy), the compile command with the checkout's folder taken
out, and the source as clang preprocesses it with that command (every header it reads,
without line markers, which name folders). A file whose key once came out clean needs no
second look (scripts/tidy.sh).

    tidy-keys.py BUILD_FOLDER CHECKOUT PATTERN
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys


def tool_text(checkout):
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True, check=True).stdout
    with open(os.path.join(checkout, ".clang-tidy"), encoding="utf-8") as checks:
        return version + checks.read()


def preprocess_arguments(entry):
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    if os.path.basename(words[0]) == "ccache":
        words = words[1:]
    kept, skip = ["clang++"], False
    for word in words[1:]:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c":
            kept.append(word)
    return kept + ["-E", "-P", "-Wno-unknown-warning-option"]


def key(entry, checkout, tools):
    arguments = preprocess_arguments(entry)
    result = subprocess.run(arguments, cwd=entry["directory"], capture_output=True, check=True)
    digest = hashlib.sha256(tools.encode())
    digest.update(" ".join(arguments).replace(checkout, "").encode() + b"\0")
    digest.update(result.stdout)
    return digest.hexdigest()[:32]


def main():
    build, checkout, pattern = sys.argv[1], os.path.realpath(sys.argv[2]), re.compile(sys.argv[3])
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as commands:
        entries = [entry for entry in json.load(commands) if pattern.search(entry["file"])]
    tools = tool_text(checkout)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        keys = list(pool.map(lambda entry: key(entry, checkout, tools), entries))
    for entry, digest in zip(entries, keys):
        print(digest, entry["file"])


if __name__ == "__main__":
    main()
