#!/usr/bin/env python3
"""The two ways of making the Debian packages say the same: the fields
cpack writes (CPackConfig.cmake of a build) are those of debian/control and
debian/changelog, and ./build.sh package installs every build dependency of
debian/control (scripts/packages.txt, sections build and package).

Usage: debian_fields_test.py SOURCE_DIR BUILD_DIR
"""
import re
import sys
from pathlib import Path

source, build = Path(sys.argv[1]), Path(sys.argv[2])
failures = 0


def check(what, got, want):
    global failures
    ok = got == want
    print(("ok   " if ok else "FAIL ") + what + ("" if ok else f": {got!r}, not {want!r}"))
    failures += not ok


def paragraphs(text):
    """Each paragraph of a deb822 file as {field: value}, continuation lines
    joined with their leading space dropped and " ." as an empty line."""
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t"):
                rest = line[1:]
                fields[name] += "\n" + ("" if rest == "." else rest)
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        yield fields


cpack = {m[1]: re.sub(r"\\(.)", r"\1", m[2])
         for m in re.finditer(r'^set\((CPACK_\w+) "((?:[^"\\]|\\.)*)"\)', (build / "CPackConfig.cmake").read_text(),
                              re.M | re.S)}
control = list(paragraphs((source / "debian/control").read_text()))
head = (source / "debian/changelog").read_text().splitlines()[0]
name, version = re.match(r"(\S+) \((\S+)\)", head).groups()
upstream, release = version.rsplit("-", 1)

src = control[0]
check("the source package's name", cpack["CPACK_DEBIAN_PACKAGE_SOURCE"], src["Source"])
check("... the changelog's", name, src["Source"])
check("the maintainer", cpack["CPACK_PACKAGE_CONTACT"], src["Maintainer"])
check("the priority", cpack["CPACK_DEBIAN_PACKAGE_PRIORITY"], src["Priority"])
check("the upstream version, the project's", cpack["CPACK_PACKAGE_VERSION"], upstream)
check("the Debian revision", cpack["CPACK_DEBIAN_PACKAGE_RELEASE"], release)
for binary in control[1:]:
    package = binary["Package"]
    key = "CPACK_DEBIAN_" + package.upper()
    check(f"{package}: the section", cpack[key + "_PACKAGE_SECTION"], binary.get("Section", src["Section"]))
    check(f"{package}: the description", cpack[key + "_DESCRIPTION"], binary["Description"])

listed, section = set(), None
for line in (source / "scripts/packages.txt").read_text().splitlines():
    if line.startswith("["):
        section = line.strip("[]")
    elif line and not line.startswith("#") and section in ("build", "package"):
        listed.add(line.strip())
for dep in src["Build-Depends"].split(","):
    dep = dep.split()[0] if dep.strip() else None
    if dep:
        dep = "debhelper" if dep == "debhelper-compat" else dep
        check(f"./build.sh package installs {dep}", dep in listed, True)
sys.exit(1 if failures else 0)
