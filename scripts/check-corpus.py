#!/usr/bin/env python3
"""Recodes real UTF-8 text into every one-byte codepage of the complete data
file and checks each character written: one byte for every character (none
for a combining mark or another character that falls back to nothing),
iconv's byte for every character the codepage has, and for every other one
the stand-in that the data file's rules give. Prints, per language and
codepage, the characters read, those the codepage lacks, and the faults
(which must be 0), then the commonest stand-ins.

    scripts/check-corpus.py [build-dir] [corpus-dir]
        (defaults: build, /tmp/tavo-corpus, which scripts/make-corpus.py makes)

Each language file L.train.txt and L.test.txt (the held-out part) is read
whole; a missing one is left out.
"""
import collections
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
spec = importlib.util.spec_from_file_location("make_unicode_ini", os.path.join(ROOT, "scripts", "make-unicode-ini.py"))
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)

# Option and iconv name of each one-byte codepage, by Python codec.
CODEPAGES = {"cp1251": ("-w", "CP1251"), "cp866": ("-d", "CP866"), "koi8_r": ("-k", "KOI8-R"),
             "iso8859_5": ("-iso", "ISO-8859-5"), "koi8_u": ("-koi8-u", "KOI8-U"), "cp1125": ("-cp1125", "CP1125"),
             "mac_cyrillic": ("-maccyrillic", "MAC-CYRILLIC"), "cp855": ("-cp855", "CP855"),
             "ptcp154": ("-pt154", "PT154"), "kz1048": ("-kz1048", "RK1048")}
LANGUAGES = ["ru", "uk", "be", "bg", "sr", "mk"]
# Where the data file differs from iconv on purpose (see unicode_ini_test.py):
# a byte iconv leaves undefined is the C1 control of its value, and Mac
# Cyrillic's 0xFF is the euro sign of Apple's table since Mac OS 9.
NOT_ICONV = {("cp1251", 0x98): "\u0098", ("kz1048", 0x98): "\u0098", ("mac_cyrillic", 0xFF): "€"}


def iconv_table(codec, name):
    """Character to byte, from iconv's reading of each byte 0x80-0xFF, but where the file differs."""
    table = {}
    for b in range(0x80, 0x100):
        run = subprocess.run(["iconv", "-f", name, "-t", "UTF-8"], input=bytes([b]), capture_output=True)
        ch = NOT_ICONV.get((codec, b), run.stdout.decode("utf-8") if run.returncode == 0 else None)
        if ch is not None:
            table[ch] = b
    return table


def check(text, out, codec, table, faults, lacking):
    """Walks the text and the bytes written side by side; counts what the codepage lacks."""
    page = gen.Codepage(codec)
    at = 0
    for ch in text:
        if ord(ch) < 0x80:
            want = ch.encode("ascii")
        elif ch in table:
            want = bytes([table[ch]])
        else:
            want = page.stand_in(ch)
            lacking[(ch, want)] += 1
        if len(want) > 1:
            raise ValueError("a stand-in of several bytes")
        if out[at:at + len(want)] != want:
            faults.append((ch, want, out[at:at + 1]))
            if len(faults) > 20:
                return len(out)
        at += len(want)
    return at


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    corpus = sys.argv[2] if len(sys.argv) > 2 else "/tmp/tavo-corpus"
    work = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(build, "bin", "tavo"), os.path.join(work, "tavo"))
        shutil.copy(os.path.join(ROOT, "data", "unicode.ini"), os.path.join(work, "tavo.ini"))
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"))
        tables = {codec: iconv_table(codec, name) for codec, (_, name) in CODEPAGES.items()}
        print("%-10s %-13s %10s %9s %7s" % ("text", "codepage", "chars", "lacking", "faults"))
        total_faults, commonest = 0, collections.Counter()
        for part in ("train", "test"):
            for lang in LANGUAGES:
                path = os.path.join(corpus, "%s.%s.txt" % (lang, part))
                if not os.path.exists(path):
                    continue
                with open(path, "rb") as f:
                    text = f.read().decode("utf-8")
                for codec, (option, _) in CODEPAGES.items():
                    out_path = os.path.join(work, "out")
                    run = subprocess.run(["./tavo", "-utf-8", option, path, out_path], cwd=work, env=env,
                                         capture_output=True, stdin=subprocess.DEVNULL)
                    if run.returncode != 0:
                        raise SystemExit(run.stderr.decode())
                    with open(out_path, "rb") as f:
                        out = f.read()
                    faults, lacking = [], collections.Counter()
                    written = check(text, out, codec, tables[codec], faults, lacking)
                    if written != len(out):
                        faults.append(("<length>", written, len(out)))
                    total_faults += len(faults)
                    commonest.update({(codec,) + key: n for key, n in lacking.items()})
                    print("%-10s %-13s %10d %9d %7d" % ("%s.%s" % (lang, part), codec, len(text),
                                                         sum(lacking.values()), len(faults)))
                    for fault in faults[:5]:
                        print("   fault:", fault)
        print("\ncommonest stand-ins (codepage, character, written, count):")
        for (codec, ch, want, n) in [(k[0], k[1], k[2], v) for k, v in commonest.most_common(25)]:
            print("  %-13s U+%04X %s -> %r  %d" % (codec, ord(ch), ch if ch.isprintable() else " ", want, n))
        print("\nfaults: %d" % total_faults)
        return 1 if total_faults else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
