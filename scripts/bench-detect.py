#!/usr/bin/python3
"""Measures how often tavo --detect and its peers name the codepage of
short samples of real text right.

    scripts/bench-detect.py [--tavo build/bin/tavo] [--ini data/unicode.ini]
                            [--corpus /tmp/tavo-corpus] [--part test] [--per 100]

Run by Debian's own Python (/usr/bin/python3), for which python3-chardet and
python3-charset-normalizer are installed; enca and uchardet are the
command-line peers (each left out where it is missing).

Samples: from the held-out part of the corpus (scripts/make-corpus.py) of
each language, PER samples of 24, 48, 96, 192 and 768 characters, each
beginning at a word at a seeded place and holding at least one character
that is not ASCII, written in each codepage of CODEPAGES that has every
character of it (Python's codecs). A guess is right when the sample read in
the guessed codepage is the original text, so two codepages that read a
sample alike are both right. tavo runs with the data file given, to which a
section is added for each codepage it lacks, made from Python's codec with
the slots of the file's UTF-8 section (as a user would add one); enca runs
with -L ru and with -L uk. The table gives the share right per tool and
length over all samples; the lines below it, tavo's figure of how sure it
was against how often it was right. A sample in UTF-8 whose letters are
less than half Cyrillic is right when tavo says it is not Cyrillic text.

Then the probes, text of other scripts from packages the background was
not made from (the corpus's probe-L.txt), in their codepages and in UTF-8:
how often each tool names a Cyrillic codepage, and what tavo says of each.
Last, --detect beside enca by hyperfine on 1 MiB files (--no-timing leaves
it out).
"""
import argparse
import codecs
import collections
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

LENGTHS = [24, 48, 96, 192, 768]
LANGUAGES = ["ru", "uk", "be", "bg", "sr", "mk"]
CODEPAGES = ["cp1251", "cp866", "koi8_r", "iso8859_5", "utf_8", "mac_cyrillic", "koi8_u", "cp1125"]
# Text of other scripts, from packages the background was not made from
# (the corpus's probe-L.txt), in each of its codepages.
PROBES = {"de": ["cp1252", "iso8859_1", "utf_8"], "fr": ["cp1252", "iso8859_1", "utf_8"],
          "pl": ["cp1250", "iso8859_2", "utf_8"], "cs": ["cp1250", "iso8859_2", "utf_8"],
          "el": ["cp1253", "utf_8"], "zh": ["gbk", "utf_8"], "ja": ["shift_jis", "utf_8"],
          "ko": ["euc_kr", "utf_8"]}
CYRILLIC_CODECS = set(CODEPAGES + ["cp855", "ptcp154", "kz1048"]) - {"utf_8"}
BATCH = 1000  # files per run of a command-line tool
NOT_CYRILLIC = "not Cyrillic text"


# --- the data file -----------------------------------------------------------

def ini_sections(path):
    """(name, ids, entries) of each codepage section; entries is the list of
    the 64 lower, 64 upper and 192 symbol entries as bytes, in slot order."""
    sections = []
    current = None
    for raw in open(path, "rb").read().replace(b"\r", b"").split(b"\x1a")[0].split(b"\n"):
        line = raw.strip(b" ")
        if line.startswith(b";") or not line:
            continue
        if line.startswith(b"["):
            name = line[1:line.index(b"]")].decode("utf-8", "replace")
            current = None
            if name.lower() != "default":
                current = {"name": name, "ids": [], "lists": {}}
                sections.append(current)
            continue
        if current is None or b"=" not in line:
            continue
        key, value = line.split(b"=", 1)
        key = key.replace(b" ", b"").lower().decode()
        items = value.replace(b" ", b"").split(b",")
        if key == "codepageid":
            current["ids"] = [i.decode() for i in items if i]
        elif key.endswith("int"):
            current["lists"][key[:-3]] = [bytes(int(n) % 256 for n in i.split(b".")) if i and i != b"0" else b""
                                          for i in items]
        elif key.endswith("char"):
            current["lists"][key[:-4]] = list(items)
    for s in sections:
        lists = s.pop("lists")
        s["entries"] = [(lists.get(k, []) + [b""] * n)[:n] for k, n in
                        (("lowercase", 64), ("uppercase", 64), ("symbol", 192))]
        s["entries"] = s["entries"][0] + s["entries"][1] + s["entries"][2]
    return sections


def slot_chars(sections):
    """The character of each slot, from the first section whose entries are all UTF-8 with а first."""
    for s in sections:
        try:
            chars = [e.decode("utf-8") for e in s["entries"]]
        except UnicodeDecodeError:
            continue
        if chars[0] == "а" and all(len(c) <= 1 for c in chars):
            return chars
    raise SystemExit("the data file has no UTF-8 section")


def reads_as(section, chars, codec):
    """Whether a section holds every slot's character that the codec has, as the codec writes it."""
    for entry, c in zip(section["entries"], chars):
        if not c:
            continue
        try:
            want = c.encode(codec)
        except UnicodeEncodeError:
            continue
        if (codec == "utf_8" or want[0] >= 0x80) and entry != want:
            return False
    return True


def section_text(codec, chars, symbols):
    """A section for a codec, aligned to the slots of `chars`."""
    def items(part):
        out = []
        for c in part:
            try:
                data = c.encode(codec) if c else b""
            except UnicodeEncodeError:
                data = b""
            out.append(".".join(str(b) for b in data) if data else "0")
        while out and out[-1] == "0":
            out.pop()
        return ",".join(out)
    ident = ("b-" + codec.replace("_", ""))[:15]  # an identifier holds 15 characters
    return "\n".join([
        "[%s]" % codecs.lookup(codec).name.upper(), "CodePageId=%s" % ident,
        "SymbolInt=" + items(chars[128:128 + symbols]),
        "LowerCaseInt=" + items(chars[:64]),
        "UpperCaseInt=" + items(chars[64:128]), ""])


def bench_ini(path, out):
    """Copies the data file to `out`, adds a section for every codepage it
    lacks; returns the codec of each section name."""
    sections = ini_sections(path)
    chars = slot_chars(sections)
    symbols = max(i for i, c in enumerate(chars) if c) + 1 - 128
    codec_of = {}
    for s in sections:
        for codec in CODEPAGES:
            if codec not in codec_of.values() and reads_as(s, chars, codec):
                codec_of[s["name"]] = codec
                break
    text = open(path, "rb").read().replace(b"\r\n", b"\n").decode("utf-8", "surrogateescape")
    for codec in CODEPAGES:
        if codec not in codec_of.values():
            text += "\n" + section_text(codec, chars, symbols)
            codec_of[codecs.lookup(codec).name.upper()] = codec
    with open(out, "w", encoding="utf-8", errors="surrogateescape", newline="\r\n") as f:
        f.write(text)
    return codec_of


# --- samples -----------------------------------------------------------------

def samples(corpus, part, per, seed=1, languages=LANGUAGES, name="%s.%s.txt"):
    """{(language, length): [text, ...]}"""
    out = {}
    for lang in languages:
        text = open(os.path.join(corpus, name % ((lang, part) if part else lang)), encoding="utf-8").read()
        rng = random.Random("%s %d" % (lang, seed))
        for length in LENGTHS:
            got = []
            tries = 0
            while len(got) < per and tries < per * 50:
                tries += 1
                at = rng.randrange(0, len(text) - length)
                while at < len(text) - length and not (at == 0 or text[at - 1] in " \n"):
                    at += 1
                s = text[at:at + length]
                if len(s) == length and any(ord(c) >= 0x80 for c in s):
                    got.append(s)
            out[lang, length] = got
    return out


def encoded(text, codec):
    try:
        return text.encode(codec)
    except UnicodeEncodeError:
        return None


def right(data, text, guess):
    if guess == NOT_CYRILLIC:  # right for UTF-8 where fewer than half the letters are Cyrillic
        letters = [c for c in text if c.isalpha()]
        return data == text.encode("utf-8") and 2 * cyrillic_letters(text) < len(letters)
    if not guess:
        return False
    try:
        return data.decode(codecs.lookup(guess).name) == text
    except (LookupError, UnicodeDecodeError):
        return False


# --- the tools ---------------------------------------------------------------

def run_files(command, files, env=None):
    """{file: answer} from a tool that prints "FILE: ANSWER" for each file."""
    answers = {}
    for i in range(0, len(files), BATCH):
        batch = files[i:i + BATCH]
        out = subprocess.run(command + batch, capture_output=True, text=True, env=env).stdout
        for line in out.split("\n"):
            m = re.match(r"^(/\S+): (.*)$", line)
            if m:
                answers[m.group(1)] = m.group(2)
    return answers


ENCA_NAMES = {"MACCYRILLIC": "mac_cyrillic", "ASCII": "ascii", "???": None}


def tavo_guesses(tavo, ini, codec_of, files, answers=None):
    config = tempfile.mkdtemp()
    os.makedirs(os.path.join(config, "tavo"))
    shutil.copy(ini, os.path.join(config, "tavo", "tavo.ini"))
    env = dict(os.environ, XDG_CONFIG_HOME=config)
    guesses, sure = {}, {}
    for f, answer in run_files([tavo, "--detect"], files, env).items():
        m = re.match(r"^(.*) \((.*)\), (\d+)% sure$", answer)
        guesses[f] = codec_of.get(m.group(1)) if m else NOT_CYRILLIC if answer == NOT_CYRILLIC else None
        if answers is not None:
            answers[f] = answer
        if m:
            sure[f] = int(m.group(3))
    shutil.rmtree(config)
    return guesses, sure


def cyrillic_letters(text):
    return sum("\u0400" <= c <= "\u04ff" and c.isalpha() for c in text)


def probe_report(args, ini, codec_of, work, tools_wanted):
    """Text of other scripts: how often each tool names a Cyrillic codepage,
    and what tavo says of it."""
    cases = []
    for (lang, length), texts in sorted(samples(args.corpus, None, args.per, languages=list(PROBES),
                                                name="probe-%s.txt").items()):
        for i, text in enumerate(texts):
            for codec in PROBES[lang]:
                data = encoded(text, codec)
                if data is None or all(b < 0x80 for b in data):
                    continue
                f = os.path.join(work, "probe-%s-%d-%s-%d.txt" % (lang, length, codec, i))
                with open(f, "wb") as out:
                    out.write(data)
                cases.append((f, lang, length, codec))
    files = [c[0] for c in cases]
    answers = {}
    tavo, sure = tavo_guesses(args.tavo, ini, codec_of, files, answers)
    tools = collections.OrderedDict([("tavo", tavo)])
    if tools_wanted:
        if shutil.which("enca"):
            tools["enca -L ru"] = enca_guesses("ru", files)
        if shutil.which("uchardet"):
            tools["uchardet"] = uchardet_guesses(files)
        try:
            chardet_detect(b"x")
            tools["chardet"] = python_guesses(chardet_detect, files)
        except ImportError:
            pass
    def cyrillic(guess):
        if guess == NOT_CYRILLIC:
            return False
        try:
            return guess is not None and codecs.lookup(guess).name.replace("-", "_") in CYRILLIC_CODECS
        except LookupError:
            return False
    print("\nText of other scripts (%d probes, %d per language and length, from packages the background"
          " was not made from): share named a Cyrillic codepage" % (len(cases), args.per))
    print("| tool | " + " | ".join("%d chars" % n for n in LENGTHS) + " | all |")
    print("|---|" + "---|" * (len(LENGTHS) + 1))
    for name, guesses in tools.items():
        cells = []
        for length in LENGTHS + [None]:
            mine = [c for c in cases if length is None or c[2] == length]
            cells.append("%.1f%%" % (100.0 * sum(cyrillic(guesses.get(c[0])) for c in mine) / max(1, len(mine))))
        print("| %s | %s |" % (name, " | ".join(cells)))
    print("\ntavo on the probes, by codepage: not Cyrillic text / undecided / a Cyrillic codepage (of those at 99%+)")
    for lang in PROBES:
        for codec in PROBES[lang]:
            mine = [c for c in cases if c[1] == lang and c[3] == codec]
            if not mine:
                continue
            nc = sum(answers.get(c[0]) == "not Cyrillic text" for c in mine)
            und = sum((answers.get(c[0]) or "").startswith("undecided") for c in mine)
            cyr = [c for c in mine if c[0] in sure]
            print("  %s %-10s %5d: %5d / %4d / %4d (%d)" % (lang, codec, len(mine), nc, und, len(cyr),
                                                         sum(sure[c[0]] >= 99 for c in cyr)))
    for c in [c for c in cases if c[0] in sure][:args.wrong]:
        print("  named Cyrillic: %s %s %d: %s: %r" % (c[1], c[3], c[2], answers[c[0]],
                                                     open(c[0], "rb").read().decode(c[3])[:200]))
    reasons = collections.Counter(a for a in answers.values() if a.startswith("undecided"))
    print("  undecided, by reason: %s" % dict(reasons))


def enca_guesses(lang, files):
    return {f: ENCA_NAMES.get(a, a) for f, a in run_files(["enca", "-L", lang, "-i"], files).items()}


def uchardet_guesses(files):
    return {f: a.strip() for f, a in run_files(["uchardet"], files).items()}


def python_guesses(detect, files):
    out = {}
    for f in files:
        try:
            out[f] = detect(open(f, "rb").read())
        except Exception:
            out[f] = None
    return out


def chardet_detect(data):
    import chardet
    return chardet.detect(data)["encoding"]


def normalizer_detect(data):
    import charset_normalizer
    best = charset_normalizer.from_bytes(data).best()
    return best.encoding if best else None


def timing(tavo, ini, corpus, work, runs=40):
    """--detect beside enca on files of 1 MiB of held-out Russian text in five
    codepages, timed by hyperfine in one run (the program's start included)."""
    if not shutil.which("hyperfine"):
        print("\n(no hyperfine: no times)")
        return
    config = os.path.join(work, "config")
    os.makedirs(os.path.join(config, "tavo"), exist_ok=True)
    shutil.copy(ini, os.path.join(config, "tavo", "tavo.ini"))
    text = open(os.path.join(corpus, "ru.test.txt"), encoding="utf-8").read()
    commands = []
    for codec in ("cp1251", "cp866", "koi8_r", "iso8859_5", "utf_8"):
        data = b""
        while len(data) < 1 << 20:
            data += text.encode(codec, "ignore")
        data = data[:1 << 20]
        if codec == "utf_8":
            data = data.decode("utf-8", "ignore").encode("utf-8")
        f = os.path.join(work, "time-" + codec)
        with open(f, "wb") as out:
            out.write(data)
        commands += ["%s --detect %s" % (tavo, f), "enca -L ru %s" % f]
    table = os.path.join(work, "times.md")
    subprocess.run(["hyperfine", "-N", "--warmup", "5", "--runs", str(runs), "--export-markdown", table] + commands,
                   stdout=subprocess.DEVNULL, check=True, env=dict(os.environ, XDG_CONFIG_HOME=config))
    print("\nTime on 1 MiB, hyperfine, %d runs each (the program's start included):" % runs)
    print(open(table).read().replace(work + "/", "").replace(os.path.dirname(tavo) + "/", ""))


def main():
    ap = argparse.ArgumentParser()
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    ap.add_argument("--tavo", default=os.path.join(root, "build", "bin", "tavo"))
    ap.add_argument("--ini", default=os.path.join(root, "data", "unicode.ini"))
    ap.add_argument("--corpus", default="/tmp/tavo-corpus")
    ap.add_argument("--part", default="test")
    ap.add_argument("--per", type=int, default=100)
    ap.add_argument("--only-tavo", action="store_true")
    ap.add_argument("--no-timing", action="store_true")
    ap.add_argument("--wrong", type=int, default=0, help="show so many of tavo's wrong guesses")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="bench-detect-")
    ini = os.path.join(work, "tavo.ini")
    codec_of = bench_ini(args.ini, ini)
    cases = []  # (file, language, length, codec, text, data)
    for (lang, length), texts in sorted(samples(args.corpus, args.part, args.per).items()):
        for i, text in enumerate(texts):
            for codec in CODEPAGES:
                data = encoded(text, codec)
                if data is None:
                    continue
                f = os.path.join(work, "%s-%d-%s-%d.txt" % (lang, length, codec, i))
                with open(f, "wb") as out:
                    out.write(data)
                cases.append((f, lang, length, codec, text, data))
    files = [c[0] for c in cases]

    tools = collections.OrderedDict()
    tavo, sure = tavo_guesses(args.tavo, ini, codec_of, files)
    tools["tavo"] = tavo
    if not args.only_tavo:
        if shutil.which("enca"):
            tools["enca -L ru"] = enca_guesses("ru", files)
            tools["enca -L uk"] = enca_guesses("uk", files)
        if shutil.which("uchardet"):
            tools["uchardet"] = uchardet_guesses(files)
        for name, detect in (("chardet", chardet_detect), ("charset-normalizer", normalizer_detect)):
            try:
                detect(b"x")
            except ImportError:
                continue
            tools[name] = python_guesses(detect, files)

    print("Samples: %d (%s part; %d per language and length, in each codepage that has them)"
          % (len(cases), args.part, args.per))
    print("| tool | " + " | ".join("%d chars" % n for n in LENGTHS) + " |")
    print("|---|" + "---|" * len(LENGTHS))
    for name, guesses in tools.items():
        cells = []
        for length in LENGTHS:
            mine = [c for c in cases if c[2] == length]
            ok = sum(right(c[5], c[4], guesses.get(c[0])) for c in mine)
            cells.append("%.1f%%" % (100.0 * ok / len(mine)))
        print("| %s | %s |" % (name, " | ".join(cells)))

    for length in (LENGTHS[0], LENGTHS[-1]):
        print("\nBy codepage, %d characters:" % length)
        print("  %-13s %s" % ("", " ".join("%12s" % name[:12] for name in tools)))
        for codec in CODEPAGES:
            mine = [c for c in cases if c[2] == length and c[3] == codec]
            cells = ["%11.1f%%" % (100.0 * sum(right(c[5], c[4], g.get(c[0])) for c in mine) / max(1, len(mine)))
                     for g in tools.values()]
            print("  %-13s %s" % (codec, " ".join(cells)))
    print("\ntavo's figure, 99% and more, by codepage: how often right")
    for codec in CODEPAGES:
        mine = [c for c in cases if c[3] == codec and sure.get(c[0], 0) >= 99]
        ok = sum(right(c[5], c[4], tavo.get(c[0])) for c in mine)
        print("  %-13s %6d guesses, %.2f%% right" % (codec, len(mine), 100.0 * ok / max(1, len(mine))))
    long = [c for c in cases if cyrillic_letters(c[4]) >= 64]
    shown = sum(sure.get(c[0], 0) >= 99 and right(c[5], c[4], tavo.get(c[0])) for c in long)
    print("Samples of 64 Cyrillic letters or more shown right at 99%% or more: %d of %d, %.1f%%"
          % (shown, len(long), 100.0 * shown / max(1, len(long))))
    print("\ntavo's figure against how often it was right (undecided left out):")
    bins = [(0, 50), (50, 80), (80, 90), (90, 95), (95, 99), (99, 100), (100, 101)]
    for lo, hi in bins:
        mine = [c for c in cases if c[0] in sure and lo <= sure[c[0]] < hi]
        if mine:
            ok = sum(right(c[5], c[4], tavo.get(c[0])) for c in mine)
            print("  %3d%% to %3d%%: %6d guesses, %.1f%% right" % (lo, min(hi, 100), len(mine), 100.0 * ok / len(mine)))
    probe_report(args, ini, codec_of, work, not args.only_tavo)
    if not args.no_timing:
        timing(args.tavo, ini, args.corpus, work)
    wrong = [c for c in cases if not right(c[5], c[4], tavo.get(c[0]))]
    for c in wrong[:args.wrong]:
        print("  wrong: %s %s %d as %s: %r" % (c[1], c[3], c[2], tavo.get(c[0]), c[4]))
    for name, guesses in list(tools.items())[1:] if args.wrong else []:
        seen = collections.Counter((c[3], guesses.get(c[0])) for c in cases
                                   if c[2] == LENGTHS[-1] and not right(c[5], c[4], guesses.get(c[0])))
        print("  %s, wrong at %d: %s" % (name, LENGTHS[-1], seen.most_common(8)))
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
