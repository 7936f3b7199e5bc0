#!/usr/bin/env python3
"""Writes data/unicode.ini, tavo's complete data file, from Python's codecs
and Unicode's character data.

The file has the default data file's [default] section and its four
codepage sections with every identifier they have there, then ISO 8859-5,
UTF-8 and the other Cyrillic one-byte codepages that both Python and iconv
know. Every byte of every one-byte codepage has an entry: the 66 Russian
letters in the letter lists, in the default file's order, and every other
character in the symbol list (SymbolInt), the same character in every
section. A byte that Python's codec leaves undefined (0x98 in Windows 1251)
stands for the C1 control of its value, as Windows maps it.

Where a codepage lacks a character, its section says what it writes
instead: StandInInt, beside the symbol list, for each symbol it lacks, and
UnknownChar (?) for any other (a stand-in that is ? is left to it). The
UTF-8 section says that its text is UTF-8 (Encoding) and gives, in
FallbackInt, the character that each character of no list falls back to
(its base letter, a letter of the same shape or sound, a look-alike, or
nothing for a combining mark), and the character that a letter and a
combining mark spell where a list names it (и and U+0306 are й). (A BOM
needs no entry: from UTF-8 tavo leaves it out.) A stand-in is always found
the same way:

  1. the character itself, where the codepage has it;
  2. else each of its candidates in turn, the first one the codepage has
     (or the first one's own stand-in): the base of its Unicode
     decomposition with the combining marks left out (é e, Ѓ Г, ї і), a
     letter of the same shape, Cyrillic before Latin (і i, Ј J, Ѕ S), the
     nearest Russian letter by sound (Ґ Г, Є Е, Љ Л), a plain character of
     the same look (" for «, - for —, # for ░);
  3. else "?".

Into a one-byte codepage every stand-in is one byte, so lengths and columns
stay and every pair of one-byte codepages keeps its one-byte map.

    scripts/make-unicode-ini.py [output]     (default: data/unicode.ini)
"""
import os
import sys
import unicodedata

# Section, its comment line, its identifiers, and its Python codec (None for
# the transliteration). Every identifier of the default data file keeps its
# section; the others are the names that IANA, iconv and Python give.
SECTIONS = [
    ("Translit", "; Transliteration", "0,t,trans,translit", None),
    ("Dos,Os/2 866", "; Dos, Os2 866 CodePage", "1,d,dos,dos866,866,cp866,alt,o,os2,ibm866", "cp866"),
    ("Windows 1251", "; Windows 1251 CodePage", "2,w,win,windows,win1251,1251,cp1251,windows-1251", "cp1251"),
    ("Unix Koi-8", "; Unix koi8 CodePage", "3,k,koi8,koi8r,u,unix,koi8-r", "koi8_r"),
    ("ISO 8859-5", "; ISO 8859-5 CodePage", "i,iso,iso88595,8859-5,iso-8859-5", "iso8859_5"),
    ("UTF-8", "; UTF-8", "8,u8,utf8,utf-8", "utf-8"),
    ("KOI8-U", "; KOI8-U, Ukrainian", "koi8-u,koi8u", "koi8_u"),
    ("DOS 1125", "; DOS 1125 (RUSCII), Ukrainian", "cp1125,1125,ibm1125,cp866u,ruscii", "cp1125"),
    ("Mac Cyrillic", "; Mac OS Cyrillic", "x-mac-cyrillic,maccyrillic,mac-cyrillic", "mac_cyrillic"),
    ("DOS 855", "; DOS 855", "cp855,ibm855,855", "cp855"),
    ("PT 154", "; PT 154, Kazakh", "pt154,ptcp154,cp154", "ptcp154"),
    ("KZ-1048", "; KZ-1048, Kazakh", "kz-1048,kz1048,rk1048,strk1048-2002", "kz1048"),
]
ONE_BYTE = [codec for _, _, _, codec in SECTIONS if codec not in (None, "utf-8")]

SYMBOL_SLOTS = 256     # entries of a symbol list, as tavo reads it
FALLBACK_SLOTS = 2048  # items of a fallback list
UNKNOWN = b"?"         # what a one-byte codepage writes for a character of no list
UTF8_MAX = 4           # bytes of the character (or letter and mark) a fallback is for

LOWER = "абвгдежзийклмнопрстуфхцчшщъыьэюяё"
UPPER = LOWER.upper()
LETTERS = set(LOWER + UPPER)
TRANSLIT_LOWER = "a,b,v,g,d,e,zh,z,i,y,k,l,m,n,o,p,r,s,t,u,f,kh,ts,ch,sh,tsh,,y,,e,yu,ya,e".split(",")
TRANSLIT_UPPER = [s.upper() for s in TRANSLIT_LOWER]
BOM = "\ufeff"  # from UTF-8 into any other codepage tavo leaves it out, with no entry

# Letters that have no decomposition, by the rules that keep letters apart.
# First a letter of the same shape, a Cyrillic one before a Latin one: the
# same letter as its readers see it (Ukrainian кіт into KOI8-R is "kit",
# never "кит", whale), where the nearest letter by sound would be another
# letter of the same language.
SAME_SHAPE_CAPITALS = {"І": "I", "Ј": "J", "Ѕ": "S", "Ԛ": "Q", "Ԝ": "W"}
# Else the nearest Russian letter by sound, as the languages' own writers
# did without the letter, so that a word keeps one script (ґанок into
# KOI8-R is "ганок"). The lower-case letters follow from the capitals.
SOUND_CAPITALS = {
    "Ђ": "Д", "Є": "Е", "Љ": "Л", "Њ": "Н", "Ћ": "Ч", "Џ": "Ц",
    "Ґ": "Г", "Ғ": "Г", "Ҕ": "Г", "Җ": "Ж", "Ҙ": "З", "Қ": "К", "Ҝ": "К", "Ҟ": "К", "Ҡ": "К",
    "Ң": "Н", "Ҥ": "Н", "Ҫ": "С", "Ҭ": "Т", "Ү": "У", "Ұ": "У", "Ҳ": "Х", "Ҵ": "Ц", "Ҷ": "Ч",
    "Ҹ": "Ч", "Һ": "Х", "Ә": "А", "Ө": "О", "Ѣ": "Е", "Ѳ": "Ф", "Ѵ": "И",
    # Latin letters that Unicode does not decompose
    "Ø": "O", "Đ": "D", "Ð": "D", "Ħ": "H", "Ł": "L", "Ŧ": "T", "Ɨ": "I", "Ƶ": "Z", "Ƀ": "B",
}


def with_lower_case(capitals):
    table = {}
    for capital, other in capitals.items():
        table[capital] = other
        table[capital.lower()] = other.lower()
    return table


SAME_SHAPE = with_lower_case(SAME_SHAPE_CAPITALS)
BY_SOUND = with_lower_case(SOUND_CAPITALS)
BY_SOUND.update({"ı": "i", "ȷ": "j", "ƒ": "f", "ĸ": "k"})

# Marks and symbols: the plain character that stands for them.
MARKS = {
    "«": '"', "»": '"', "„": '"', "“": '"', "”": '"', "‘": "'", "’": "'", "‚": "'",
    "‹": "<", "›": ">", "–": "-", "—": "-", "…": ".", "•": "*", "∙": "*", "·": ".",
    "†": "+", "‡": "+", "‰": "%", "€": "E", "™": "T", "©": "C", "®": "R", "§": "S",
    "¶": "P", "°": "o", "±": "+", "µ": "u", "¤": "$", "¦": "|", "¬": "-", "№": "#",
    "\u00a0": " ", "\u00ad": "-", "√": "V", "≈": "~", "≤": "<", "≥": ">", "÷": ":",
    "²": "2", "⌠": "|", "⌡": "|", "■": "#", "£": "L",
    # beyond the one-byte codepages: the mark first, where one is nearer
    "ʼ": "’", "ʹ": "'", "ʺ": '"', "ˈ": "'", "ˊ": "'", "ˋ": "`", "ˆ": "^", "˜": "~",
    "´": "'", "¨": '"', "¸": ",", "¯": "-", "‐": "-", "‑": "-", "‒": "-", "―": "—",
    "‖": "|", "′": "'", "″": '"', "‵": "`", "‶": '"', "‛": "'", "‟": '"', "⁃": "-",
    "⁄": "/", "−": "-", "∕": "/", "∖": "\\", "∗": "*", "∣": "|", "∶": ":", "∼": "~",
    "⋅": "·", "×": "x", "¡": "!", "¿": "?",
}

# What a decomposition may stand for beyond the canonical ones: the
# compatibility forms of one letter, digit or space (Ｗ, ², ① and the wide
# spaces), never a fraction, a ligature or a character of several.
COMPAT_TAGS = {"<font>", "<wide>", "<narrow>", "<super>", "<sub>", "<circle>", "<noBreak>", "<compat>", "<small>"}

# Characters that fall back to nothing: the combining marks of these blocks
# (accents of Latin and Cyrillic text, variation selectors) and the
# invisible format characters.
DROPPED_MARK_BLOCKS = [(0x0300, 0x036F), (0x0483, 0x0489), (0x1AB0, 0x1AFF), (0x1DC0, 0x1DFF),
                       (0x20D0, 0x20FF), (0x2DE0, 0x2DFF), (0xA66F, 0xA67F), (0xA69E, 0xA69F),
                       (0xFE00, 0xFE0F), (0xFE20, 0xFE2F)]
DROPPED_FORMATS = [(0x200B, 0x200F), (0x202A, 0x202E), (0x2060, 0x2064), (0x2066, 0x206F)]


def codec_chars(codec):
    """The character of every byte 0x80-0xFF; an undefined one stands for the C1 control of its value."""
    chars = {}
    for b in range(0x80, 0x100):
        try:
            chars[b] = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            if b >= 0xA0:
                raise ValueError("%s leaves 0x%02X undefined" % (codec, b))
            chars[b] = chr(b)
    return chars


CHARS = {codec: codec_chars(codec) for codec in ONE_BYTE}
BYTES = {codec: {ch: b for b, ch in chars.items()} for codec, chars in CHARS.items()}


def symbols():
    """Every character of a one-byte codepage that is no Russian letter, by code point."""
    others = set()
    for chars in CHARS.values():
        others |= set(chars.values()) - LETTERS
    return sorted(others)


SYMBOLS = symbols()
SLOT_CHARS = LETTERS | set(SYMBOLS)


def is_ascii(ch):
    return len(ch) == 1 and ord(ch) < 0x80


def is_dropped(ch):
    cp = ord(ch)
    if unicodedata.category(ch)[0] == "M":
        return any(lo <= cp <= hi for lo, hi in DROPPED_MARK_BLOCKS)
    return any(lo <= cp <= hi for lo, hi in DROPPED_FORMATS)


def decomposition_base(ch):
    """The one character a decomposition of `ch` leaves without its marks, or None."""
    tag = unicodedata.decomposition(ch)
    if not tag:
        return None
    nfd = unicodedata.normalize("NFD", ch)
    if "\u0338" in nfd:  # a negation (≠, ≮): its base means the opposite
        return None
    base = "".join(c for c in nfd if unicodedata.category(c)[0] != "M")
    if len(base) == 1 and base != ch:
        return base
    if tag.split()[0] not in COMPAT_TAGS:
        return None
    nfkd = unicodedata.normalize("NFKD", ch)
    base = "".join(c for c in nfkd if unicodedata.category(c)[0] != "M")
    if len(base) != 1 or base == ch or (base == " " and unicodedata.category(ch) != "Zs"):
        return None
    return base


def box_drawing(ch):
    name = unicodedata.name(ch, "")
    if name.endswith("SHADE") or name.endswith("BLOCK"):
        return "#"
    if name.startswith("BOX DRAWINGS"):
        lines = name.split()[3:]
        return {("HORIZONTAL",): "-", ("VERTICAL",): "|"}.get(tuple(lines), "+")
    return None


def candidates(ch):
    """What `ch` may be written as where it is lacking, nearest first: its base letter by
    decomposition, a letter of the same shape, the nearest letter by sound, a plain
    character of the same look."""
    found = [decomposition_base(ch)]
    found += [table.get(ch) for table in (SAME_SHAPE, BY_SOUND, MARKS)]
    found.append(box_drawing(ch))
    return [c for c in found if c]


class Codepage:
    """What a section has and what it writes for a character."""

    def __init__(self, codec):
        self.codec = codec

    def has(self, ch):
        if self.codec == "utf-8" or is_ascii(ch):
            return True
        if self.codec is None:
            return ch in LETTERS
        return ch in BYTES[self.codec]

    def entry(self, ch):
        """The bytes of a character the section has."""
        if self.codec == "utf-8" or is_ascii(ch):
            return ch.encode("utf-8")
        if self.codec is None:
            k = LOWER.find(ch)
            return (TRANSLIT_LOWER[k] if k >= 0 else TRANSLIT_UPPER[UPPER.index(ch)]).encode("ascii")
        return bytes([BYTES[self.codec][ch]])

    def resolve(self, ch, depth=0):
        """The entry of `ch`, else its stand-in by the candidates, else None."""
        if self.has(ch):
            return self.entry(ch)
        if is_dropped(ch) or ch == BOM:
            return b""
        if depth < 4:
            for c in candidates(ch):
                found = self.resolve(c, depth + 1)
                if found is not None:
                    return found
        return None

    def stand_in(self, ch):
        """What the section writes for a character it lacks."""
        found = self.resolve(ch)
        return b"?" if found is None else found


def fallback_target(ch, depth=0):
    """The character (or "" for nothing) that `ch`, which no list names, falls back to: the
    first of its candidates, followed on, that is plain or named by the lists; None for "?"."""
    if is_dropped(ch):
        return ""
    if depth < 4:
        for c in candidates(ch):
            if is_ascii(c) or c in SLOT_CHARS:
                return c
            found = fallback_target(c, depth + 1)
            if found:
                return found
    return None


def fallbacks():
    """Every character of the Basic Multilingual Plane that no list names and that falls
    back to something other than "?", by code point, with what it falls back to."""
    out = []
    for cp in range(0x80, 0x10000):
        ch = chr(cp)
        if ch in SLOT_CHARS or unicodedata.category(ch) in ("Cn", "Cs", "Co"):
            continue
        target = fallback_target(ch)
        if target is not None:
            out.append((ch, target))
    return out


FALLBACKS = fallbacks()


def compositions():
    """Every character of the lists that Unicode decomposes into a letter of the lists and
    one mark of the combining diacritical block (й is и and U+0306, as macOS file names and
    some editors spell it), by code point, with that letter and mark: the two read as the
    one character, where the destination has it, and as its stand-in where not."""
    out = []
    for ch in sorted(SLOT_CHARS):
        nfd = unicodedata.normalize("NFD", ch)
        if len(nfd) == 2 and nfd[0] in SLOT_CHARS and 0x0300 <= ord(nfd[1]) <= 0x036F:
            if len(nfd.encode("utf-8")) > UTF8_MAX:
                raise ValueError("the letter and mark of U+%04X do not fit a fallback" % ord(ch))
            out.append((nfd, ch))
    return out


COMPOSITIONS = compositions()


def check_fallbacks():
    """A fallback gives, in every section, what the section would write for the character."""
    for codec in [None] + ONE_BYTE:
        page = Codepage(codec)
        for ch, target in FALLBACKS:
            via = b"" if target == "" else page.entry(target) if page.has(target) else page.stand_in(target)
            if via != page.stand_in(ch):
                raise ValueError("U+%04X falls back to %r, not %r, in %s" % (ord(ch), via, page.stand_in(ch), codec))


def describe(ch):
    """A character as the comments show it: itself where printable, and its name."""
    if 0x80 <= ord(ch) < 0xA0:
        return "U+%04X     a C1 control" % ord(ch)
    name = unicodedata.name(ch)
    shown = ch if unicodedata.category(ch)[0] in "LPSN" else " "  # no spaces, controls, soft hyphen
    return "U+%04X  %s  %s" % (ord(ch), shown, name.lower())


def int_item(data):
    """An Int-form item: the byte numbers joined by "."."""
    return ".".join(str(b) for b in data)


def symbol_lines(codec):
    """For a one-byte codepage or the transliteration: the comment lines naming its
    stand-ins, its SymbolInt line (empty items for what it lacks) and its StandInInt line."""
    page = Codepage(codec)
    entries, stand_ins, controls, named = [], [], [], []
    for k, ch in enumerate(SYMBOLS):
        if page.has(ch):
            entries.append(page.entry(ch))
            stand_ins.append(b"")
            continue
        data = page.stand_in(ch)
        if codec is not None and len(data) != 1:
            raise ValueError("stand-in of U+%04X in %s is not one byte" % (ord(ch), codec))
        entries.append(b"")
        stand_ins.append(b"" if data == UNKNOWN else data)  # the unknown character says as much
        if ord(ch) < 0xA0:
            controls.append(k)
        else:
            shown = ch if unicodedata.category(ch)[0] in "LPSN" else unicodedata.name(ch).lower()
            named.append("%d %s %s" % (k, shown, shown_bytes(codec, data)))
    lines = []
    if controls:
        lines.append("; Stand-ins: %s (C1 controls) ?" % spans(controls))
    if named:
        lines.append("; Stand-ins, as entry, character and what is written for it:")
        for i in range(0, len(named), 10):
            lines.append(";   " + ", ".join(named[i:i + 10]))
    lines.append("SymbolInt=" + ",".join(int_item(e) for e in entries))
    lines.append("StandInInt=" + ",".join(int_item(e) for e in stand_ins))
    return lines


def spans(numbers):
    """Ascending numbers as runs: "0 to 23, 25 to 31"."""
    runs, start = [], numbers[0]
    for a, b in zip(numbers, numbers[1:] + [None]):
        if b != a + 1:
            runs.append("%d to %d" % (start, a) if a > start else "%d" % a)
            start = b
    return ", ".join(runs)


def shown_bytes(codec, data):
    """A stand-in as the comments show it: the character it is in its own codepage."""
    if data == b" ":
        return "space"
    return data.decode("ascii") if codec is None else data.decode(codec)


def letter_lines(codec):
    if codec is None:
        return ["LowerCaseChar=" + ",".join(TRANSLIT_LOWER), "UpperCaseChar=" + ",".join(TRANSLIT_UPPER)]
    if codec == "utf-8":
        return ["LowerCaseChar=" + ",".join(LOWER), "UpperCaseChar=" + ",".join(UPPER)]
    return ["LowerCaseInt=" + ",".join(str(c.encode(codec)[0]) for c in LOWER),
            "UpperCaseInt=" + ",".join(str(c.encode(codec)[0]) for c in UPPER)]


def utf8_lines():
    return [
        "Encoding=UTF-8",
        "; What it writes for invalid UTF-8 and for a character of no list: U+FFFD.",
        "UnknownInt=" + int_item("\ufffd".encode("utf-8")),
        "SymbolInt=" + ",".join(int_item(ch.encode("utf-8")) for ch in SYMBOLS),
        "; Fallbacks: each item is a character no list names, then the character it",
        "; falls back to where the destination lacks it, as UTF-8 bytes joined by",
        '; ".": 195.169.101 is é falling back to e, 204.129 (U+0301, a combining',
        "; acute) falls back to nothing. The last items are a letter and a",
        "; combining mark, then the one character they spell: 208.184.204.134.208.185",
        "; is и and U+0306 (a breve), which is й.",
        "FallbackInt=" + ",".join(int_item((ch + target).encode("utf-8")) for ch, target in FALLBACKS + COMPOSITIONS),
    ]


def text():
    if len(SYMBOLS) > SYMBOL_SLOTS or len(FALLBACKS) + len(COMPOSITIONS) > FALLBACK_SLOTS:
        raise ValueError("more symbols or fallbacks than slots")
    check_fallbacks()
    names = ", ".join(name for name, _, _, codec in SECTIONS if codec is not None)
    out = [
        "; TaVO v1.11 Data File: every character of the Cyrillic codepages",
        "; " + names + ".",
        "; Made by scripts/make-unicode-ini.py from Python's codecs and Unicode's",
        "; character data; change the script rather than this file.",
        "",
        "[default]",
        "; Default Source CodePage Identifier",
        "SourceCodePage=cp1251",
        "; Default Destination CodePage Identifier",
        "DestinationCodePage=cp866",
        "",
        "; Each section: the codepage's name, its identifiers, its symbols (one",
        "; item per entry below: a byte, or the bytes of a sequence joined by \".\",",
        "; so 226.128.148 is the UTF-8 of an em dash; an empty item where the",
        "; codepage lacks the character), what it writes instead of each symbol",
        "; it lacks (StandInInt, item by item) and of any other character",
        "; (UnknownChar), then the letters а to я and ё, and the capitals А to Я",
        "; and Ё. A stand-in is the character's base letter (Г for Ѓ), a letter",
        "; of the same shape (i for і), the nearest Russian letter by sound (г for",
        "; ґ), a plain character (\" for «), else ?; it is written, never read.",
        ";",
        "; Symbol entries, the same character in every section:",
    ]
    for k, ch in enumerate(SYMBOLS):
        out.append(";  %3d  %s" % (k, describe(ch)))
    out.append(";  %d to %d are free." % (len(SYMBOLS), SYMBOL_SLOTS - 1))
    out.append("")
    for name, comment, ids, codec in SECTIONS:
        out.append(comment)
        out.append("[%s]" % name)
        out.append("CodePageId=" + ids)
        if codec == "utf-8":
            out += utf8_lines()
        else:
            out.append("UnknownChar=" + UNKNOWN.decode("ascii"))
            out += symbol_lines(codec)
        out += letter_lines(codec)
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
