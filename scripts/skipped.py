#!/usr/bin/env python3
"""Names each test that ctest's JUnit report (argument 1) shows as skipped, with its reason:
GoogleTest's line after "Skipped", a script's "skipped: ..." line, or ctest's own note."""
import sys
import xml.etree.ElementTree as tree


def reason(case):
    out = (case.findtext("system-out") or "").splitlines()
    for i, line in enumerate(out):
        if line.endswith(": Skipped") and i + 1 < len(out):
            return out[i + 1].strip()
        if line.startswith("skipped: "):
            return line[len("skipped: "):]
    skipped = case.find("skipped")
    return skipped.get("message", "") if skipped is not None else ""


for case in tree.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.find("skipped") is not None or case.get("status") == "notrun":
        print(f"{case.get('name')}: {reason(case)}")
