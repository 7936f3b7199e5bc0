#!/usr/bin/python3
"""Measures tavo's guard before a run in place: how often it refuses a run
that reads the file right, and how often it stops one that reads it wrong.

    scripts/bench-guard.py [--tavo build/bin/tavo] [--ini data/unicode.ini]
                           [--corpus /tmp/tavo-corpus] [--per 100] [--letters 64]
                           [--pairs cp866:cp1125,koi8_u:koi8_r]

Samples: from the held-out part of the corpus (scripts/make-corpus.py) of
each language, PER samples a language, each beginning at a word at a seeded
place and running on to the end of the word that holds its LETTERS-th
Cyrillic letter. Each sample is written in every codepage of the complete
data file that has every character of it (Python's codecs), and each such
file is recoded in place by tavo as a user would ask, once from every
codepage of the data file (into UTF-8, or from UTF-8 into Windows 1251),
with --each over all the files of one pair. A run is right when the file read
in the codepage asked for is the sample (two codepages that read a sample
alike are both right), wrong otherwise. The table gives, for each codepage
the file is in, the share of right runs refused (the goal is none), and for
each pair of the file's codepage and the one asked for, the share of wrong
runs stopped (the goal is 99% or more); below it the pairs short of 99%,
the eight pairs stopped least often and the totals.
"""
import argparse
import collections
import os
import random
import shutil
import subprocess
import sys
import tempfile

LANGUAGES = ["ru", "uk", "be", "bg", "sr", "mk"]
# Python's codec and tavo's identifier of each codepage of data/unicode.ini.
CODEPAGES = [
    ("cp1251", "windows-1251"), ("cp866", "ibm866"), ("koi8_r", "koi8-r"), ("iso8859_5", "iso-8859-5"),
    ("utf_8", "utf-8"), ("koi8_u", "koi8-u"), ("cp1125", "cp1125"), ("mac_cyrillic", "x-mac-cyrillic"),
    ("cp855", "cp855"), ("ptcp154", "pt154"), ("kz1048", "kz-1048"),
]
REFUSED = "--force recodes it all the same"


def is_cyrillic_letter(c):
    return "\u0400" <= c <= "\u04ff" and c.isalpha()


def samples(corpus, per, letters, seed=1):
    """[(language, text)]: PER a language, each of at least LETTERS Cyrillic letters."""
    out = []
    for lang in LANGUAGES:
        text = open(os.path.join(corpus, "%s.test.txt" % lang), encoding="utf-8").read()
        rng = random.Random("%s %d" % (lang, seed))
        got = 0
        tries = 0
        while got < per and tries < per * 50:
            tries += 1
            at = rng.randrange(0, len(text) - 1)
            while at < len(text) and not (at == 0 or text[at - 1] in " \n"):
                at += 1
            end, seen = at, 0
            while end < len(text) and seen < letters:
                seen += is_cyrillic_letter(text[end])
                end += 1
            while end < len(text) and text[end].isalpha():
                end += 1
            if seen >= letters:
                out.append((lang, text[at:end]))
                got += 1
    return out


def reads_as(data, codec, text):
    try:
        return data.decode(codec) == text
    except UnicodeDecodeError:
        return False


def refused_files(tavo, work, asked, files):
    """The files of one run of --each that the guard refused."""
    dst = "-windows-1251" if asked == "utf-8" else "-utf-8"
    r = subprocess.run([tavo, "--quiet", "--each", "-" + asked, dst] + files, cwd=work,
                       capture_output=True, text=True, errors="replace")
    refused = set()
    for line in r.stderr.splitlines():
        if line.startswith("tavo: ") and REFUSED in line:
            refused.add(line[len("tavo: "):].split(": ", 1)[0])
    return refused


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser()
    ap.add_argument("--tavo", default=os.path.join(root, "build", "bin", "tavo"))
    ap.add_argument("--ini", default=os.path.join(root, "data", "unicode.ini"))
    ap.add_argument("--corpus", default="/tmp/tavo-corpus")
    ap.add_argument("--per", type=int, default=100)
    ap.add_argument("--letters", type=int, default=64)
    ap.add_argument("--pairs", default="", help="pairs to show as well, FILE_CODEC:ASKED_CODEC,...")
    args = ap.parse_args()

    texts = samples(args.corpus, args.per, args.letters)
    work = tempfile.mkdtemp(prefix="tavo-guard-")
    try:
        tavo = os.path.join(work, "tavo")
        shutil.copy(args.tavo, tavo)
        shutil.copy(args.ini, os.path.join(work, "tavo.ini"))
        right_runs = collections.Counter()    # codepage of the file: runs
        right_refused = collections.Counter()
        wrong_runs = collections.Counter()    # (codepage of the file, asked): runs
        wrong_stopped = collections.Counter()
        for codec, _ in CODEPAGES:
            encoded = [(i, t.encode(codec)) for i, (_, t) in enumerate(texts) if can_encode(t, codec)]
            for asked_codec, asked in CODEPAGES:
                names, right_of = [], {}
                for i, data in encoded:
                    name = "%s.%d.txt" % (codec, i)
                    with open(os.path.join(work, name), "wb") as f:
                        f.write(data)
                    names.append(name)
                    right_of[name] = reads_as(data, asked_codec, texts[i][1])
                refused = refused_files(tavo, work, asked, names)
                for name in names:
                    if right_of[name]:
                        right_runs[codec] += 1
                        right_refused[codec] += name in refused
                    else:
                        wrong_runs[codec, asked_codec] += 1
                        wrong_stopped[codec, asked_codec] += name in refused
                    os.remove(os.path.join(work, name))
    finally:
        shutil.rmtree(work)

    print("%d samples of %d letters or more, %s" % (len(texts), args.letters, " ".join(LANGUAGES)))
    print("%-14s %12s %16s %14s %14s" % ("file in", "right runs", "right refused", "wrong runs",
                                         "wrong stopped"))
    short = []
    for codec, _ in CODEPAGES:
        runs = sum(wrong_runs[codec, a] for a, _ in CODEPAGES)
        stopped = sum(wrong_stopped[codec, a] for a, _ in CODEPAGES)
        print("%-14s %12d %15.2f%% %14d %13.2f%%" % (codec, right_runs[codec],
                                                     100.0 * right_refused[codec] / max(1, right_runs[codec]),
                                                     runs, 100.0 * stopped / max(1, runs)))
        for a, _ in CODEPAGES:
            if wrong_runs[codec, a] and wrong_stopped[codec, a] < 0.99 * wrong_runs[codec, a]:
                short.append((codec, a, wrong_stopped[codec, a], wrong_runs[codec, a]))
    pairs = sum(1 for k in wrong_runs if wrong_runs[k])
    print("pairs with wrong runs: %d; short of 99%% stopped: %d" % (pairs, len(short)))
    for codec, a, stopped, runs in short:
        print("  %s read as %s: %d of %d stopped (%.1f%%)" % (codec, a, stopped, runs, 100.0 * stopped / runs))
    worst = min((100.0 * wrong_stopped[k] / wrong_runs[k] for k in wrong_runs if wrong_runs[k]), default=100)
    print("lowest share stopped of any pair: %.2f%%" % worst)
    print("the pairs stopped least often:")
    for k in sorted((k for k in wrong_runs if wrong_runs[k]), key=lambda k: wrong_stopped[k] / wrong_runs[k])[:8]:
        print("  %s read as %s: %d of %d stopped (%.1f%%)" % (k[0], k[1], wrong_stopped[k], wrong_runs[k],
                                                            100.0 * wrong_stopped[k] / wrong_runs[k]))
    for pair in filter(None, args.pairs.split(",")):
        k = tuple(pair.split(":"))
        print("  %s read as %s: %d of %d stopped (%.1f%%)" % (k[0], k[1], wrong_stopped[k], wrong_runs[k],
                                                            100.0 * wrong_stopped[k] / max(1, wrong_runs[k])))
    print("overall: %d of %d right runs refused, %d of %d wrong runs stopped (%.2f%%)"
          % (sum(right_refused.values()), sum(right_runs.values()), sum(wrong_stopped.values()),
             sum(wrong_runs.values()), 100.0 * sum(wrong_stopped.values()) / max(1, sum(wrong_runs.values()))))


def can_encode(text, codec):
    try:
        text.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


if __name__ == "__main__":
    sys.exit(main())
