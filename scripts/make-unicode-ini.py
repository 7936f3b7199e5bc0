#!/usr/bin/env python3
"""Writes data/unicode.ini, tavo's complete data file, from Python's codecs.

The file has the default data file's [default] section and its four
codepage sections with their identifiers (KOI8-R without "u", which names
UTF-8 here), plus ISO 8859-5 and UTF-8. Every character of the upper halves
of Windows 1251, DOS 866, KOI8-R and ISO 8859-5 has an entry in every
section: the 66 Russian letters in the letter lists, in the default file's
order, and every other character in the symbol list (SymbolInt), where a
codepage that lacks the character gets a one-character stand-in that the
comments name. The symbol list begins with pins: ASCII characters that the
transliteration uses as stand-ins, given as themselves in every section, so
that reading a transliteration leaves them as they are (the earlier slot
wins a tie).

    scripts/make-unicode-ini.py [output]     (default: data/unicode.ini)
"""
import os
import sys
import unicodedata

# Section, its comment line, its identifiers, and its Python codec (None for
# the transliteration and UTF-8).
SECTIONS = [
    ("Translit", "; Transliteration", "0,t,trans,translit", None),
    ("Dos,Os/2 866", "; Dos, Os2 866 CodePage", "1,d,dos,dos866,866,cp866,alt,o,os2", "cp866"),
    ("Windows 1251", "; Windows 1251 CodePage", "2,w,win,windows,win1251,1251,cp1251", "cp1251"),
    ("Unix Koi-8", "; Unix koi8 CodePage", "3,k,koi8,koi8r,unix", "koi8_r"),
    ("ISO 8859-5", "; ISO 8859-5 CodePage", "i,iso,iso88595,8859-5", "iso8859_5"),
    ("UTF-8", "; UTF-8", "u,utf8,utf-8", "utf-8"),
]
SINGLE_BYTE = [codec for _, _, _, codec in SECTIONS if codec not in (None, "utf-8")]

SYMBOL_SLOTS = 192  # entries of a symbol list, as tavo reads it

LOWER = "абвгдежзийклмнопрстуфхцчшщъыьэюяё"
UPPER = LOWER.upper()
TRANSLIT_LOWER = "a,b,v,g,d,e,zh,z,i,y,k,l,m,n,o,p,r,s,t,u,f,kh,ts,ch,sh,tsh,,y,,e,yu,ya,e".split(",")
TRANSLIT_UPPER = [s.upper() for s in TRANSLIT_LOWER]

# Stand-ins: what a codepage without the character writes for it. Each is
# one ASCII character, so that no single-byte codepage becomes one that is
# read by sequences and no recoding between them loses its one-byte map.
STAND_INS = {
    "«": '"', "»": '"', "„": '"', "“": '"', "”": '"', "‘": "'", "’": "'", "‚": "'",
    "‹": "<", "›": ">", "–": "-", "—": "-", "…": ".", "•": "*", "∙": "*", "·": ".",
    "†": "+", "‡": "+", "‰": "%", "€": "E", "™": "T", "©": "C", "®": "R", "§": "S",
    "¶": "P", "°": "o", "±": "+", "µ": "u", "¤": "$", "¦": "|", "¬": "-", "№": "#",
    "\u00a0": " ", "\u00ad": "-", "√": "V", "≈": "~", "≤": "<", "≥": ">", "÷": ":",
    "²": "2", "⌠": "|", "⌡": "|", "■": "#",
    "Ђ": "D", "Ѓ": "G", "Є": "E", "Ѕ": "Z", "І": "I", "Ї": "I", "Ј": "J", "Љ": "L",
    "Њ": "N", "Ћ": "C", "Ќ": "K", "Ў": "U", "Џ": "D", "Ґ": "G",
    "ђ": "d", "ѓ": "g", "є": "e", "ѕ": "z", "і": "i", "ї": "i", "ј": "j", "љ": "l",
    "њ": "n", "ћ": "c", "ќ": "k", "ў": "u", "џ": "d", "ґ": "g",
}


def stand_in(ch):
    """The one ASCII character that a codepage without `ch` writes for it."""
    if ord(ch) < 0xA0:
        return "?"  # a C1 control
    if ch in STAND_INS:
        return STAND_INS[ch]
    name = unicodedata.name(ch)
    if name.endswith("SHADE") or name.endswith("BLOCK"):
        return "#"
    if name.startswith("BOX DRAWINGS"):
        lines = name.split()[3:]
        if lines == ["HORIZONTAL"]:
            return "-"
        if lines == ["VERTICAL"]:
            return "|"
        return "+"
    raise KeyError("no stand-in for U+%04X %s" % (ord(ch), name))


def upper_half(codec):
    """The characters that bytes 0x80-0xFF stand for, by byte; undefined bytes left out."""
    chars = {}
    for b in range(0x80, 0x100):
        try:
            chars[b] = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            pass
    return chars


def symbols():
    """The pins, then every character that is no Russian letter, by code point."""
    letters = set(LOWER + UPPER)
    others = set()
    for codec in SINGLE_BYTE:
        others |= {c for c in upper_half(codec).values() if c not in letters}
    others = sorted(others)
    own = {s for s in TRANSLIT_LOWER + TRANSLIT_UPPER if len(s) == 1}
    pins = sorted({stand_in(c) for c in others} - own - {""})
    return pins, others


def describe(ch):
    """A character as the comments show it: itself where printable, and its name."""
    if 0x80 <= ord(ch) < 0xA0:
        return "U+%04X     a C1 control" % ord(ch)
    name = unicodedata.name(ch)
    shown = ch if unicodedata.category(ch)[0] in "LPSN" else " "  # no spaces, controls, soft hyphen
    return "U+%04X  %s  %s" % (ord(ch), shown, name.lower())


def entry_of(codec, ch):
    """The entry of `ch` in the section of `codec`: its bytes there, else
    its stand-in, with True for a stand-in."""
    if codec is not None:
        try:
            return ch.encode(codec), False
        except UnicodeEncodeError:
            pass
    return stand_in(ch).encode("ascii"), True


def int_item(data):
    """A SymbolInt item: the byte numbers joined by "."."""
    return ".".join(str(b) for b in data)


def symbol_lines(codec, pins, others):
    """The comment lines naming the section's stand-ins, then its SymbolInt line."""
    entries = [p.encode("ascii") for p in pins]
    controls, named = [], []
    for k, ch in enumerate(others, start=len(pins)):
        data, is_stand_in = entry_of(codec, ch)
        entries.append(data)
        if is_stand_in and ord(ch) < 0xA0:
            controls.append(k)
        elif is_stand_in:
            shown = ch if unicodedata.category(ch)[0] in "LPSN" else unicodedata.name(ch).lower()
            named.append("%d %s %s" % (k, shown, data.decode("ascii") if data != b" " else "space"))
    lines = []
    if controls:
        lines.append("; Stand-ins: %d to %d (C1 controls) ?" % (controls[0], controls[-1]))
    if named:
        lines.append("; Stand-ins, as entry, character and what is written for it:")
        for i in range(0, len(named), 10):
            lines.append(";   " + ", ".join(named[i:i + 10]))
    if not lines:
        lines = ["; No stand-ins: this codepage has every character."]
    lines.append("SymbolInt=" + ",".join(int_item(e) for e in entries))
    return lines


def letter_lines(name, codec):
    if codec is None:
        return ["LowerCaseChar=" + ",".join(TRANSLIT_LOWER), "UpperCaseChar=" + ",".join(TRANSLIT_UPPER)]
    if codec == "utf-8":
        return ["LowerCaseChar=" + ",".join(LOWER), "UpperCaseChar=" + ",".join(UPPER)]
    return ["LowerCaseInt=" + ",".join(str(c.encode(codec)[0]) for c in LOWER),
            "UpperCaseInt=" + ",".join(str(c.encode(codec)[0]) for c in UPPER)]


def text():
    pins, others = symbols()
    if len(pins) + len(others) > SYMBOL_SLOTS:
        raise ValueError("more symbols than slots")
    out = [
        "; TaVO v1.11 Data File: every character of Windows 1251, DOS 866, KOI8-R",
        "; and ISO 8859-5, and UTF-8. Made by scripts/make-unicode-ini.py from",
        "; Python's codecs; change the script rather than this file.",
        "",
        "[default]",
        "; Default Source CodePage Identifier",
        "SourceCodePage=cp1251",
        "; Default Destination CodePage Identifier",
        "DestinationCodePage=cp866",
        "",
        "; Each section: the codepage's name, its identifiers, its symbols (one",
        "; item per entry below: a byte, or the bytes of a sequence joined by \".\",",
        "; so 226.128.148 is the UTF-8 of an em dash), then the letters а to я and",
        "; ё, and the capitals А to Я and Ё.",
        ";",
        "; Symbol entries, the same character in every section. Entries 0 to %d" % (len(pins) - 1),
        "; are pins: each is the ASCII character itself everywhere, so that a",
        "; transliteration that uses it as a stand-in still reads it as itself.",
        "; A codepage without a character has a stand-in, named in its section.",
    ]
    for k, p in enumerate(pins):
        out.append(";  %3d  pin  %s" % (k, describe(p)))
    for k, ch in enumerate(others, start=len(pins)):
        out.append(";  %3d  %s" % (k, describe(ch)))
    out.append(";  %d to %d are free." % (len(pins) + len(others), SYMBOL_SLOTS - 1))
    out.append("")
    for name, comment, ids, codec in SECTIONS:
        out.append(comment)
        if name == "Unix Koi-8":
            out.append("; (without the default file's identifier u, which names UTF-8 here)")
        out.append("[%s]" % name)
        out.append("CodePageId=" + ids)
        out += symbol_lines(codec, pins, others)
        out += letter_lines(name, codec)
        out.append("")
    for line in out:
        if line.startswith(";") and len(line.encode("utf-8")) > 200:
            raise ValueError("comment too long: " + line)
    return "".join(line + "\r\n" for line in out).encode("utf-8")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "unicode.ini")
    with open(path, "wb") as f:
        f.write(text())


if __name__ == "__main__":
    main()
