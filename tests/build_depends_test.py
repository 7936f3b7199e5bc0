#!/usr/bin/env python3
"""./build.sh package installs every build dependency of debian/control:
each is listed in scripts/packages.txt, in its sections build or package.

Usage: build_depends_test.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

source = Path(sys.argv[1])
control = (source / "debian/control").read_text()
field = re.search(r"^Build-Depends:(.*(?:\n[ \t].*)*)", control, re.M)[1]
wanted = {dep.split()[0] for dep in field.replace("\n", " ").split(",") if dep.strip()}

listed, section = set(), None
for line in (source / "scripts/packages.txt").read_text().splitlines():
    if line.startswith("["):
        section = line.strip("[]")
    elif line and not line.startswith("#") and section in ("build", "package"):
        listed.add(line.strip())

failures = 0
for dep in sorted(wanted):
    name = "debhelper" if dep == "debhelper-compat" else dep
    ok = name in listed
    print(("ok   " if ok else "FAIL ") + f"./build.sh package installs {name}")
    failures += not ok
sys.exit(1 if failures else 0)
