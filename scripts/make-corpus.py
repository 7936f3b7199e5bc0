#!/usr/bin/env python3
"""Makes a corpus of real text in Russian, Ukrainian, Belarusian, Bulgarian,
Serbian (Cyrillic) and Macedonian from Debian's packages, for tavo's letter
model, its detection benchmark and the recoding checks.

    scripts/make-corpus.py [FOLDER]        (default: /tmp/tavo-corpus)

writes, for each language code L of ru uk be bg sr mk, FOLDER/L.train.txt and
FOLDER/L.test.txt (the held-out part), UTF-8, one line of text a line, and
FOLDER/SOURCES, the packages and versions read. The packages are fetched with
`apt-get download` into FOLDER/debs (kept, so a second run reads them again
without the network) and unpacked in memory; nothing is installed.

Sources, running text first, translations where the archive has no running
text in a language:
  ru  libreoffice-help-ru (the office suite's help pages: prose), fortunes-ru
      (quotations and jokes: literary prose and verse), manpages-ru
  uk  manpages-uk, doublecmd-help-uk (a file manager's manual), the Ukrainian
      translations of LibreOffice, Firefox and Thunderbird
  be  the Belarusian translations of LibreOffice, Firefox and Thunderbird:
      Debian has no running text in Belarusian
  bg  fortunes-bg (proverbs and quotations), the Bulgarian translations of
      LibreOffice, Firefox and Thunderbird
  sr  manpages-sr, the Serbian (Cyrillic) translations of LibreOffice,
      Firefox and Thunderbird; the Latin-script ones are left out
  mk  manpages-mk, the Macedonian translations of LibreOffice and Firefox
Translations are the messages of the programs (.mo, Fluent, properties,
DTD and the office suite's registry), whole sentences as often as labels.
Word lists (aspell, hunspell, autocorrection) are no text and are not read.

Beside it, the background: text of other scripts and languages, which the
letter model's background is made of, and the probes that detection's
benchmark measures it on, from other packages than the background's:
  background  libreoffice-help-L for de fr pl cs el zh-cn ja ko (the office
              suite's help pages), FOLDER/other-L.train.txt and other-L.test.txt
  probes      manpages-de, -fr, -pl, -cs, -el, -zh, -ja, fortunes-de, -cs,
              -pl, -zh, firefox-esr-l10n-ko: FOLDER/probe-L.txt
Their lines are kept when they hold at least three letters and no Cyrillic
one, split and capped as the Cyrillic lines are.

Each line is cleaned (markup, accelerator marks and placeholders out) and
kept when at least three of its letters are Cyrillic, they are at least half
of its letters, and every Cyrillic letter in it belongs to the language's
alphabet (so a Russian message left in a Ukrainian catalogue goes). Lines are
kept once per language, in the order met. The split is by blocks of up to
BLOCK lines of one file: a block goes to the held-out part when the hash of
its package, path and number falls in one tenth, so the same packages always
give the same split, and held-out text comes from places never trained on.
Each part is capped (TRAIN_CAP, TEST_CAP bytes), taking blocks in hash order.
"""
import gzip
import hashlib
import html
import io
import os
import re
import struct
import subprocess
import sys
import tarfile
import zipfile

BLOCK = 100
HELD_OUT = 10            # one block in this many, by hash
TRAIN_CAP = 6 << 20      # bytes of UTF-8 per language
TEST_CAP = 1 << 20

# Each language's Cyrillic letters, lower case; ѝ is Bulgarian and
# Macedonian, where it tells the pronoun from the conjunction.
ALPHABETS = {
    "ru": "абвгдежзийклмнопрстуфхцчшщъыьэюяё",
    "uk": "абвгґдеєжзиіїйклмнопрстуфхцчшщьюя",
    "be": "абвгдеёжзійклмнопрстуўфхцчшыьэюя",
    "bg": "абвгдежзийклмнопрстуфхцчшщъьюяѝ",
    "sr": "абвгдђежзијклљмнњопрстћуфхцчџш",
    "mk": "абвгдѓежзѕијклљмнњопрстќуфхцчџшѝ",
}

# (package, language, what its files are, the member paths to read). The
# kinds: help (HTML pages), man (troff, gzip), fortune (fortune files),
# mo, xpi (a Firefox or Thunderbird language pack), xcd (the office suite's
# registry, XML).
LO_MO = r"usr/lib/libreoffice/program/resource/%s/LC_MESSAGES/.*\.mo"
LO_XCD = r"usr/lib/libreoffice/share/\.registry/res/registry_%s\.xcd"
FF_XPI = r"usr/lib/(firefox-esr/browser|thunderbird)/extensions/langpack-.*\.xpi"
SOURCES = [
    ("libreoffice-help-ru", "ru", "help", r"usr/share/libreoffice/help/ru/text/.*\.html"),
    ("fortunes-ru", "ru", "fortune", r"usr/share/games/fortunes/ru/[^.]*(\.\d+)?"),
    ("manpages-ru", "ru", "man", r"usr/share/man/ru/.*\.gz"),
    ("manpages-uk", "uk", "man", r"usr/share/man/uk/.*\.gz"),
    ("doublecmd-help-uk", "uk", "help", r"usr/share/doublecmd/doc/uk/.*\.html"),
    ("libreoffice-l10n-uk", "uk", "mo", LO_MO % "uk"),
    ("libreoffice-l10n-uk", "uk", "xcd", LO_XCD % "uk"),
    ("firefox-esr-l10n-uk", "uk", "xpi", FF_XPI),
    ("thunderbird-l10n-uk", "uk", "xpi", FF_XPI),
    ("libreoffice-l10n-be", "be", "mo", LO_MO % "be"),
    ("libreoffice-l10n-be", "be", "xcd", LO_XCD % "be"),
    ("firefox-esr-l10n-be", "be", "xpi", FF_XPI),
    ("thunderbird-l10n-be", "be", "xpi", FF_XPI),
    ("fortunes-bg", "bg", "fortune", r"usr/share/games/fortunes/bg/[^.]*"),
    ("libreoffice-l10n-bg", "bg", "mo", LO_MO % "bg"),
    ("libreoffice-l10n-bg", "bg", "xcd", LO_XCD % "bg"),
    ("firefox-esr-l10n-bg", "bg", "xpi", FF_XPI),
    ("thunderbird-l10n-bg", "bg", "xpi", FF_XPI),
    ("manpages-sr", "sr", "man", r"usr/share/man/sr/.*\.gz"),
    ("libreoffice-l10n-sr", "sr", "mo", LO_MO % "sr"),
    ("libreoffice-l10n-sr", "sr", "xcd", LO_XCD % "sr"),
    ("firefox-esr-l10n-sr", "sr", "xpi", FF_XPI),
    ("thunderbird-l10n-sr", "sr", "xpi", FF_XPI),
    ("manpages-mk", "mk", "man", r"usr/share/man/mk/.*\.gz"),
    ("libreoffice-l10n-mk", "mk", "mo", LO_MO % "mk"),
    ("libreoffice-l10n-mk", "mk", "xcd", LO_XCD % "mk"),
    ("firefox-esr-l10n-mk", "mk", "xpi", FF_XPI),
]

LANGUAGES = list(ALPHABETS)

# Languages of other scripts: the background, and the probes it is measured on.
BACKGROUND = ["de", "fr", "pl", "cs", "el", "zh", "ja", "ko"]
HELP = r"usr/share/libreoffice/help/%s/text/.*\.html"
BACKGROUND_SOURCES = [("libreoffice-help-" + {"zh": "zh-cn"}.get(l, l), l, "help",
                       HELP % {"zh": "zh-CN"}.get(l, l)) for l in BACKGROUND]
PROBE_SOURCES = [
    ("manpages-de", "de", "man", r"usr/share/man/de/.*\.gz"),
    ("fortunes-de", "de", "fortune", r"usr/share/games/fortunes/de/[^.]*"),
    ("manpages-fr", "fr", "man", r"usr/share/man/fr/.*\.gz"),
    ("manpages-pl", "pl", "man", r"usr/share/man/pl/.*\.gz"),
    ("fortunes-pl", "pl", "fortune", r"usr/share/games/fortunes/pl/[^.]*(\.u8)?"),
    ("manpages-cs", "cs", "man", r"usr/share/man/cs/.*\.gz"),
    ("fortunes-cs", "cs", "fortune", r"usr/share/games/fortunes/cs/[^.]*"),
    ("manpages-el", "el", "man", r"usr/share/man/el/.*\.gz"),
    ("manpages-zh", "zh", "man", r"usr/share/man/zh_CN/.*\.gz"),
    ("fortunes-zh", "zh", "fortune", r"usr/share/games/fortunes/[^/.]*\.u8"),
    ("manpages-ja", "ja", "man", r"usr/share/man/ja/.*\.gz"),
    ("firefox-esr-l10n-ko", "ko", "xpi", FF_XPI),
]


def fetch(packages, debs):
    """The .deb of each package in `debs`, downloaded where missing; name to path."""
    os.makedirs(debs, exist_ok=True)
    have = {f.split("_")[0]: os.path.join(debs, f) for f in os.listdir(debs) if f.endswith(".deb")}
    missing = sorted(set(packages) - set(have))
    if missing:
        subprocess.run(["apt-get", "download", "-q"] + missing, cwd=debs, check=True,
                       stdout=subprocess.DEVNULL)
        return fetch(packages, debs)
    return have


def members(deb, pattern):
    """(path, bytes) of the regular files of a .deb whose path matches."""
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True, capture_output=True).stdout
    wanted = re.compile(pattern + "$")
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        for info in tar:
            path = info.name.lstrip("./")
            if info.isfile() and wanted.match(path):
                yield path, tar.extractfile(info).read()


OLD_CODEC = "koi8-r"  # what the older files are in where they are not UTF-8


def decoded(data):
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode(OLD_CODEC)  # the older fortune files


# --- text out of each kind of file -------------------------------------------

BLOCK_TAGS = re.compile(r"</?(p|h\d|li|ul|ol|td|th|tr|table|div|br|dt|dd|pre|title|section|article)\b[^>]*>", re.I)


def help_text(data):
    text = decoded(data)
    start = text.find('id="DisplayArea"')  # the office help: the page itself, not its frame
    if start >= 0:
        text = text[start:]
    text = re.sub(r"(?is)<(script|style|head)\b.*?</\1>", " ", text)
    text = BLOCK_TAGS.sub("\n", text)
    text = re.sub(r"<[^>]*>", "", text)
    return html.unescape(text).split("\n")


TROFF_CHARS = {"em": "—", "en": "–", "aq": "'", "dq": '"', "lq": "“", "rq": "”", "Fo": "«",
               "Fc": "»", "hy": "-", "mi": "-", "bu": "•", "co": "©", "rg": "®", "oq": "‘",
               "cq": "’", "ga": "`", "ti": "~", "ha": "^", "rs": "\\"}
TEXT_MACROS = {"B", "I", "BR", "RB", "BI", "IB", "IR", "RI", "SH", "SS", "IP", "TP", "SM"}


def troff_line(line):
    line = re.sub(r"\\\((..)", lambda m: TROFF_CHARS.get(m.group(1), ""), line)
    line = re.sub(r"\\\[([^\]]*)\]", lambda m: TROFF_CHARS.get(m.group(1), ""), line)
    line = re.sub(r"\\f(\(..|\[[^\]]*\]|.)", "", line)
    line = re.sub(r"\\s[-+]?\d+", "", line)
    line = re.sub(r"\\\*(\(..|\[[^\]]*\]|.)", "", line)
    line = line.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "").replace("\\ ", " ")
    line = re.sub(r"\\[|^%c:]", "", line)
    return line


def man_text(data):
    lines = []
    for line in decoded(gzip.decompress(data)).split("\n"):
        if line.startswith((".", "'")):
            macro, _, rest = line[1:].partition(" ")
            if macro not in TEXT_MACROS:
                lines.append("")  # a request breaks the text
                continue
            line = rest.replace('"', "")
        lines.append(troff_line(line))
    return lines


def fortune_text(data):
    return [line for line in decoded(data).split("\n") if line.strip() != "%"]


def mo_strings(data):
    """The translations of a .mo catalogue, each plural form apart; not its header."""
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">"
    count, originals, translations = struct.unpack(order + "3I", data[8:20])
    out = []
    for i in range(count):
        olen, ooff = struct.unpack(order + "2I", data[originals + 8 * i:originals + 8 * i + 8])
        tlen, toff = struct.unpack(order + "2I", data[translations + 8 * i:translations + 8 * i + 8])
        if olen == 0:
            continue
        original = data[ooff:ooff + olen]
        for form in data[toff:toff + tlen].split(b"\0"):
            if form and form != original:
                out.append(form.decode("utf-8", "replace"))
    return out


def ui_text(strings):
    """Messages as lines: the accelerator marks and placeholders taken out."""
    lines = []
    for s in strings:
        s = re.sub(r"%(\d+\$)?[-+ #0]*\d*(\.\d+)?[sdiufxXcp]|%[A-Z0-9_]+%?|\$\([A-Z0-9_]+\)|\$[A-Za-z0-9_]+\$", " ", s)
        s = re.sub(r"\{[^{}]*\}", " ", s)
        s = re.sub(r"[~&_](?=\w)", "", s)
        lines += s.replace("\\n", "\n").split("\n")
    return lines


def xcd_text(data):
    values = re.findall(r"<value[^>]*>([^<]*)</value>", data.decode("utf-8"))
    return ui_text(html.unescape(v) for v in values)


def ftl_values(text):
    """The values of a Fluent file: behind "=" on a line, continuation lines, variants."""
    out = []
    for line in text.split("\n"):
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        m = re.match(r"^[-.]?[A-Za-z0-9_-]+\s*=\s*(.*)$", stripped)
        if m:
            out.append(m.group(1))
        elif line[:1].isspace():
            out.append(re.sub(r"^\*?\[[^\]]*\]\s*", "", stripped))
    return out


def xpi_text(data):
    strings = []
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        for name in sorted(z.namelist()):
            text = z.read(name).decode("utf-8", "replace") if re.search(r"\.(ftl|properties|dtd)$", name) else ""
            if name.endswith(".ftl"):
                strings += ftl_values(text)
            elif name.endswith(".properties"):
                for line in text.split("\n"):
                    if "=" in line and not line.lstrip().startswith("#"):
                        value = line.split("=", 1)[1].strip()
                        strings.append(re.sub(r"\\u([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), value))
            elif name.endswith(".dtd"):
                strings += [html.unescape(v) for v in re.findall(r'<!ENTITY\s+\S+\s+"([^"]*)"', text)]
    return ui_text(strings)


EXTRACT = {
    "help": help_text,
    "man": man_text,
    "fortune": fortune_text,
    "mo": lambda data: ui_text(mo_strings(data)),
    "xcd": xcd_text,
    "xpi": xpi_text,
}


# --- lines worth keeping -------------------------------------------------------

def cyrillic(c):
    return "\u0400" <= c <= "\u04ff"


def clean(line):
    line = line.replace("\u00a0", " ").replace("\u00ad", "").replace("\t", " ")
    return re.sub(r" {2,}", " ", line).strip()


def keep(line, alphabet):
    letters = [c for c in line if c.isalpha()]
    cyr = [c.lower() for c in letters if cyrillic(c)]
    return len(cyr) >= 3 and 2 * len(cyr) >= len(letters) and all(c in alphabet for c in cyr)


def foreign(line, _):
    letters = [c for c in line if c.isalpha()]
    return len(letters) >= 3 and not any(cyrillic(c) for c in letters)


def held_out(key):
    return int(hashlib.sha256(key.encode()).hexdigest()[:8], 16) % HELD_OUT == 0


def order_key(key):
    return hashlib.sha256(("order " + key).encode()).hexdigest()


def gather(sources, debs, accept):
    """Blocks (key, lines) of each language's lines, each line once per language; the packages read."""
    seen, blocks, versions = {}, {}, []
    for package, lang, kind, pattern in sources:
        versions.append("%s %s" % (lang, os.path.basename(debs[package])))
        seen.setdefault(lang, set())
        blocks.setdefault(lang, [])
        for path, data in members(debs[package], pattern):
            lines = []
            for line in EXTRACT[kind](data):
                line = clean(line)
                if line not in seen[lang] and accept(line, ALPHABETS.get(lang)):
                    seen[lang].add(line)
                    lines.append(line)
            for n in range(0, len(lines), BLOCK):
                blocks[lang].append(("%s/%s#%d" % (package, path, n // BLOCK), lines[n:n + BLOCK]))
    return blocks, versions


def write_parts(folder, prefix, blocks, split=True):
    for lang, lang_blocks in blocks.items():
        parts = {"train": [], "test": []}
        size = {"train": 0, "test": 0}
        for key, lines in sorted(lang_blocks, key=lambda b: order_key(b[0])):
            part = "test" if held_out(key) or not split else "train"
            text = "\n".join(lines) + "\n"
            if size[part] + len(text.encode()) > (TEST_CAP if part == "test" else TRAIN_CAP):
                continue
            parts[part].append(text)
            size[part] += len(text.encode())
        names = {"train": "%s%s.train.txt" % (prefix, lang), "test": "%s%s.test.txt" % (prefix, lang)}
        if not split:
            names = {"test": "%s%s.txt" % (prefix, lang)}
        for part, name in names.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write("".join(parts[part]))
        print("%s%s: train %d bytes, held-out %d bytes" % (prefix, lang, size["train"], size["test"]))


def main():
    global OLD_CODEC
    folder = sys.argv[1] if len(sys.argv) > 1 else "/tmp/tavo-corpus"
    every = SOURCES + BACKGROUND_SOURCES + PROBE_SOURCES
    debs = fetch(sorted({p for p, _, _, _ in every}), os.path.join(folder, "debs"))
    blocks, versions = gather(SOURCES, debs, keep)
    write_parts(folder, "", blocks)
    OLD_CODEC = "latin-1"  # text of other scripts is UTF-8 where it can be read at all
    background, bg_versions = gather(BACKGROUND_SOURCES, debs, foreign)
    write_parts(folder, "other-", background)
    probes, probe_versions = gather(PROBE_SOURCES, debs, foreign)
    write_parts(folder, "probe-", probes, split=False)
    with open(os.path.join(folder, "SOURCES"), "w") as f:
        f.write("\n".join(versions + ["background " + v for v in bg_versions] +
                          ["probe " + v for v in probe_versions]) + "\n")


if __name__ == "__main__":
    main()
