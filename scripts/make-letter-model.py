#!/usr/bin/env python3
"""Writes tavo/core/detect/letter_model.h and letter_model.cpp, the letter model
that tavo's detection scores readings of a text with, from the train part of
the corpus that scripts/make-corpus.py makes.

    scripts/make-letter-model.py [CORPUS [FOLDER]]
        (default: /tmp/tavo-corpus and tavo/core/detect)

The model is a chain over the letters of a text, each letter given the one
before it, with two more symbols: the gap, for a run of spaces, punctuation
and other characters that are no letters, and the word, for a run of ASCII
letters and digits (which stand beside Cyrillic letters only in wrong
readings, mostly). It knows the lower-case letters of Russian, Ukrainian,
Belarusian, Bulgarian, Serbian and Macedonian (MODEL_ALPHABET), capitals
folded onto them, and the letters of FOLD onto others. For each language it
holds the cost of every pair of its own letters, the gap and the word: -log2
of the chance of the second given the first, in eighths of a bit, with
add-ALPHA smoothing, at most MAX_COST. Beside the pairs, for all languages
together: the cost of a capital or a small letter after a gap, a small
letter and a capital, and the cost of each character that is neither a
letter nor ASCII (quotation marks, dashes...) per character of text; one
never seen costs UNSEEN_SYMBOL. The DOS pseudographics (box drawing, blocks),
which running text lacks, cost BOX_DRAWING each, and BOX_REPEAT where the
same one stands again (the lines of a frame): random bytes of another
codepage read as box drawing are seldom the same twice in a row.

The background is what text of other scripts looks like in their own
codepages (BACKGROUNDS, from the corpus's other-L.train.txt): a chain over
the bytes of the text, each byte above ASCII a symbol of its own (for a
codepage of two-byte characters, the first byte, with the second priced
given the first), beside the same gap and word. Its pairs are smoothed toward the
bytes' own frequencies (BACKOFF), and only those that differ from that by
a bit or more are written; each line of a one-byte codepage is counted in
capitals too. The gap and the word cost in the background what
they cost in the cheapest language of the model, so that ASCII, which both
read alike, never tips a text either way.

Everything the program needs of the model's shape (the alphabet, the
folding, the cost per bit, the counts) is written into letter_model.h here,
and nowhere else.
"""
import collections
import math
import os
import sys
import unicodedata

LANGUAGES = ["ru", "uk", "be", "bg", "sr", "mk"]
NAMES = {"ru": "Russian", "uk": "Ukrainian", "be": "Belarusian", "bg": "Bulgarian",
         "sr": "Serbian", "mk": "Macedonian"}
# The data file's own order first (а to я, then ё), so a data file without a
# UTF-8 section still names its letter slots 0 to 32.
MODEL_ALPHABET = "абвгдежзийклмнопрстуфхцчшщъыьэюяёґєіїўђјљњћџѓѕќ"
DEFAULT_FILE_LETTERS = 33
ALPHABETS = {
    "ru": "абвгдежзийклмнопрстуфхцчшщъыьэюяё",
    "uk": "абвгґдеєжзиіїйклмнопрстуфхцчшщьюя",
    "be": "абвгдеёжзійклмнопрстуўфхцчшыьэюя",
    "bg": "абвгдежзийклмнопрстуфхцчшщъьюя",
    "sr": "абвгдђежзијклљмнњопрстћуфхцчџш",
    "mk": "абвгдѓежзѕијклљмнњопрстќуфхцчџш",
}
FOLD = {"ѝ": "и", "ѐ": "е"}

# (name, codec, languages, two-byte): the background's codepages. ISO 8859-1
# text is windows-1252 text where letters stand.
BACKGROUNDS = [
    ("windows-1252", "cp1252", ["de", "fr"], False),
    ("windows-1250", "cp1250", ["pl", "cs"], False),
    ("iso-8859-2", "iso8859_2", ["pl", "cs"], False),
    ("windows-1253", "cp1253", ["el"], False),
    ("gbk", "gbk", ["zh"], True),
    ("shift_jis", "shift_jis", ["ja"], True),
    ("euc-kr", "euc_kr", ["ko"], True),
]

COST_PER_BIT = 8
MAX_COST = 255
ALPHA = 0.5
# A symbol is priced per character of the whole train text; one seen fewer
# than MIN_SYMBOL times is priced as never seen.
MIN_SYMBOL = 3
UNSEEN_SYMBOL = 20 * COST_PER_BIT
BOX_DRAWING = 12 * COST_PER_BIT
BOX_REPEAT = 1 * COST_PER_BIT
BOX_RANGES = [(0x2500, 0x25A0)]
# The weight of the bytes' own frequencies in a background pair.
BACKOFF = 4.0

GAP = len(MODEL_ALPHABET)
WORD = GAP + 1
BG_GAP, BG_WORD = 0, 1  # the background's symbols: these two, then 2 + byte - 0x80
BG_SYMBOLS = 130


def cost(p):
    return min(MAX_COST, max(0, round(-math.log2(p) * COST_PER_BIT)))


def letter(c):
    """(model letter, capital) of a character, or None for no letter of the model."""
    low = c.lower()
    low = FOLD.get(low, low)
    i = MODEL_ALPHABET.find(low)
    if i < 0 or len(low) != 1:
        return None
    return i, c != c.lower()


def symbol(c):
    return ord(c) >= 0x80 and not c.isalpha() and unicodedata.category(c)[0] not in "MC"


def lines_of(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            yield unicodedata.normalize("NFC", line.rstrip("\n"))


def count(corpus):
    pairs = {l: collections.Counter() for l in LANGUAGES}
    cases = collections.Counter()  # (state before, capital): 0 gap, 1 small, 2 capital
    symbols = collections.Counter()
    chars = 0
    for lang in LANGUAGES:
        for line in lines_of(os.path.join(corpus, lang + ".train.txt")):
            prev, state = GAP, 0
            for c in line:
                if unicodedata.category(c) == "Mn":
                    continue  # stress marks: not in the codepages
                chars += 1
                got = letter(c)
                if got is None:
                    if symbol(c):
                        symbols[c] += 1
                    token = WORD if c.isascii() and c.isalnum() else GAP
                    if prev != token:
                        pairs[lang][prev, token] += 1
                    prev, state = token, 0
                    continue
                pairs[lang][prev, got[0]] += 1
                cases[state, got[1]] += 1
                prev, state = got[0], 2 if got[1] else 1
            if prev != GAP:
                pairs[lang][prev, GAP] += 1
    return pairs, cases, symbols, chars


def pair_costs(counts, alphabet):
    """The cost rows of one language: its letters, then the gap and the word, both ways."""
    index = [MODEL_ALPHABET.index(c) for c in alphabet] + [GAP, WORD]
    rows = []
    for a in index:
        total = sum(counts[a, b] for b in index)
        # Neither the gap nor the word follows itself: a run of either is one.
        n = len(index) - (a in (GAP, WORD))
        rows.append([0 if a == b and a in (GAP, WORD) else cost((counts[a, b] + ALPHA) / (total + ALPHA * n))
                     for b in index])
    return rows


# --- the background ----------------------------------------------------------

def byte_kinds(codec, two_byte):
    """For each byte 0x80 to 0xFF: 'l' the first of a two-byte character, 's' a
    letter alone, 'p' a character alone that is no letter, '-' none; and the
    bytes that may stand second."""
    kinds, trails = [], set()
    for b in range(0x80, 0x100):
        kind = "-"
        try:
            c = bytes([b]).decode(codec)
            if unicodedata.category(c) != "Cc":
                kind = "s" if c.isalpha() else "p"
        except UnicodeDecodeError:
            pass
        if two_byte and kind == "-":
            for t in range(0x40, 0x100):
                try:
                    if len(bytes([b, t]).decode(codec)) == 1:
                        kind = "l"
                        trails.add(t)
                except UnicodeDecodeError:
                    pass
        kinds.append(kind)
    return "".join(kinds), trails


def background_symbols(data, kinds, trails):
    """The chain of a line's bytes: (symbol, second byte or None), runs of gaps and of words as one."""
    out, i, prev = [], 0, BG_GAP
    while i < len(data):
        b = data[i]
        if b < 0x80:
            s = BG_WORD if chr(b).isalnum() else BG_GAP
            if s != prev:
                out.append((s, None))
            prev = s
            i += 1
            continue
        kind = kinds[b - 0x80]
        if kind == "p":  # read as the model reads it: a gap
            if prev != BG_GAP:
                out.append((BG_GAP, None))
            prev = BG_GAP
            i += 1
            continue
        if kind == "l" and i + 1 < len(data) and data[i + 1] in trails:
            out.append((2 + b - 0x80, data[i + 1]))
            i += 2
        else:
            out.append((2 + b - 0x80, None))
            i += 1
        prev = out[-1][0]
    if prev != BG_GAP:
        out.append((BG_GAP, None))
    return out


def count_background(data, kinds, trails, two_byte, pairs, unigram, seconds):
    prev = BG_GAP
    for s, second in background_symbols(data, kinds, trails):
        # A two-byte codepage's chain knows only what class came before.
        pairs[min(prev, 2) if two_byte else prev, s] += 1
        unigram[s] += 1
        if second is not None:
            seconds[second] += 1
            seconds[s, second] += 1
        prev = s


def background_model(corpus, codec, langs, two_byte, ascii_costs, symbol_costs):
    kinds, trails = byte_kinds(codec, two_byte)
    pairs, unigram, seconds = collections.Counter(), collections.Counter(), collections.Counter()
    for lang in langs:
        for line in lines_of(os.path.join(corpus, "other-%s.train.txt" % lang)):
            # Each line in capitals too: headings, names and options are written so.
            for text in (line, line.upper()) if not two_byte else (line,):
                try:
                    data = text.encode(codec)
                except UnicodeEncodeError:
                    continue
                count_background(data, kinds, trails, two_byte, pairs, unigram, seconds)
    total = sum(unigram.values())

    allowed = [BG_GAP, BG_WORD] + [2 + i for i, k in enumerate(kinds) if k in "ls"]
    own = {s: (unigram[s] + ALPHA) / (total + ALPHA * len(allowed)) for s in allowed}
    rows = 3 if two_byte else BG_SYMBOLS
    backoff, seen = [], []
    for a in range(rows):
        row_total = sum(pairs[a, b] for b in allowed)
        backoff.append(cost(BACKOFF / (row_total + BACKOFF)))
        for b in allowed:
            if a == b and a in (BG_GAP, BG_WORD):
                continue
            c = cost((pairs[a, b] + BACKOFF * own[b]) / (row_total + BACKOFF))
            plain = min(MAX_COST, backoff[a] + cost(own[b]))
            if pairs[a, b] and abs(c - plain) >= COST_PER_BIT:
                seen.append((a, b, c))
    # ASCII is read alike by every reading: priced as by the model's cheapest language.
    seen = [p for p in seen if (p[0], p[1]) not in ascii_costs]
    seen += [(a, b, c) for (a, b), c in ascii_costs.items()]
    second_total = sum(v for k, v in seconds.items() if isinstance(k, int))
    second_own = [(seconds[t] + ALPHA) / (second_total + ALPHA * len(trails)) for t in range(256)] if two_byte else []
    second_costs = [cost(second_own[t]) if t in trails else MAX_COST for t in range(256)] if two_byte else []
    # The second byte given the first: smoothed toward its own frequency.
    second_backoff, second_seen = [], []
    for lead in range(2, BG_SYMBOLS) if two_byte else []:
        lead_total = sum(v for k, v in seconds.items() if isinstance(k, tuple) and k[0] == lead)
        second_backoff.append(cost(BACKOFF / (lead_total + BACKOFF)))
        for t in sorted(t for (a, t) in (k for k in seconds if isinstance(k, tuple)) if a == lead):
            c = cost((seconds[lead, t] + BACKOFF * second_own[t]) / (lead_total + BACKOFF))
            if seconds[lead, t] >= MIN_SYMBOL and abs(c - min(MAX_COST, second_backoff[-1] + second_costs[t])) >= COST_PER_BIT:
                second_seen.append((lead - 2, t, c))
    own_costs = [cost(own.get(s, 0) or 1e-9) for s in range(BG_SYMBOLS)]
    for i, kind in enumerate(kinds):
        if kind == "p":  # what the model's readings pay for the same character
            c = bytes([0x80 + i]).decode(codec)
            own_costs[2 + i] = symbol_costs.get(c, UNSEEN_SYMBOL)
    return kinds, backoff, own_costs, sorted(seen), (second_costs, second_backoff, second_seen)


# --- the files written ---------------------------------------------------------

def symbol_costs(symbols, chars):
    """The cost of each character that is neither a letter nor ASCII, where it is not UNSEEN_SYMBOL."""
    costs = {c: cost(symbols[c] / chars) for c in symbols
             if symbols[c] >= MIN_SYMBOL and cost(symbols[c] / chars) < UNSEEN_SYMBOL}
    for first, last in BOX_RANGES:
        for code in range(first, last + 1):
            costs[chr(code)] = min(costs.get(chr(code), BOX_DRAWING), BOX_DRAWING)
    return costs


def wrapped(head, items, width=112):
    """Lines of `items` joined by ", ", the first behind `head`, the others
    indented as far, none wider than `width`."""
    lines, line = [], head
    for item in items:
        if len(line) + len(item) + 1 > width:
            lines.append(line.rstrip())
            line = " " * len(head)
        line += item + ", "
    lines.append(line.rstrip())
    return lines


def array(head, items):
    out = wrapped(head, items)
    out[-1] = out[-1].rstrip(",") + "};"
    return out


def shown(c):
    name = unicodedata.name(c, "U+%04X" % ord(c)).lower()
    return name if unicodedata.category(c)[0] in "Z" else "%s %s" % (c, name)


def header():
    letters = len(MODEL_ALPHABET)
    table = []
    for code in range(0x400, 0x500):
        got = letter(chr(code))
        table.append("0xFF" if got is None else "%d" % (got[0] | 0x80 * got[1]))
    capitals = "".join(c.upper() for c in MODEL_ALPHABET)
    return "\n".join([
        "// The letter model of detection, as scripts/make-letter-model.py writes it",
        "// beside letter_model.cpp: for each of %d languages, the cost of every" % len(LANGUAGES),
        "// letter given the letter before it, and for all of them the cost of",
        "// letter case and of characters that are neither letters nor ASCII; and",
        "// the background, what text of other scripts looks like byte by byte in",
        "// %d codepages of its own. Costs are -log2 of a chance, in eighths of a" % len(BACKGROUNDS),
        "// bit: the cheaper a reading of a text, the likelier it is real text.",
        "// Change the script rather than this file.",
        "#pragma once",
        "",
        "#include <cstddef>",
        "#include <cstdint>",
        "",
        "namespace tavo {",
        "",
        "constexpr unsigned COST_PER_BIT = %d;" % COST_PER_BIT,
        "",
        "// The model's letters, lower case, and their capitals. The first %d are the" % DEFAULT_FILE_LETTERS,
        "// data file's letter slots 0 to %d (а to я, then ё), so a data file without" % (DEFAULT_FILE_LETTERS - 1),
        "// a UTF-8 section still names them.",
        "constexpr std::size_t MODEL_LETTERS = %d;" % letters,
        "inline constexpr char32_t MODEL_ALPHABET[] = U\"%s\";" % MODEL_ALPHABET,
        "inline constexpr char32_t MODEL_CAPITALS[] = U\"%s\";" % capitals,
        "constexpr std::size_t DEFAULT_FILE_LETTERS = %d;" % DEFAULT_FILE_LETTERS,
        "",
        "// Each character of the Cyrillic block U+0400 to U+04FF as a model letter,",
        "// bit 0x80 for a capital, or 0xFF for none; %s fold onto %s." % (
            " and ".join(FOLD), " and ".join(FOLD.values())),
        "// clang-format off",
    ] + array("inline constexpr std::uint8_t CYRILLIC_MODEL_LETTERS[256] = {", table) + [
        "// clang-format on",
        "",
        "// One language: its letters as model letters, and the cost of the pair",
        "// (a, b) at pairs[a * (letters + 2) + b], with a and b indexes into its",
        "// letters, index `letters` the gap (a run of characters that are no",
        "// letters) and `letters` + 1 the word (a run of ASCII letters and digits).",
        "struct LANGUAGE_MODEL {",
        "    const char* code;",
        "    std::size_t letters;",
        "    const std::uint8_t* alphabet;",
        "    const std::uint8_t* pairs;",
        "};",
        "",
        "constexpr std::size_t LANGUAGE_COUNT = %d;" % len(LANGUAGES),
        "extern const LANGUAGE_MODEL LANGUAGE_MODELS[LANGUAGE_COUNT];",
        "",
        "// [state before][capital]: the state is 0 after a gap, 1 after a small",
        "// letter, 2 after a capital.",
        "extern const std::uint8_t CASE_COSTS[3][2];",
        "",
        "struct SYMBOL_COST {",
        "    char32_t code;",
        "    std::uint8_t cost;",
        "};",
        "// By code point; a character that is not listed costs UNSEEN_SYMBOL_COST.",
        "extern const SYMBOL_COST SYMBOL_COSTS[];",
        "extern const std::size_t SYMBOL_COST_COUNT;",
        "extern const std::uint8_t UNSEEN_SYMBOL_COST;",
        "// The DOS pseudographics: the same one again costs BOX_REPEAT_COST.",
        "constexpr char32_t BOX_DRAWING_FIRST = 0x%04X, BOX_DRAWING_LAST = 0x%04X;" % BOX_RANGES[0],
        "constexpr std::uint8_t BOX_REPEAT_COST = %d;" % BOX_REPEAT,
        "",
        "// The background's chain: the gap, the word, then one symbol per byte",
        "// 0x80 to 0xFF.",
        "constexpr std::size_t BACKGROUND_SYMBOLS = %d;" % BG_SYMBOLS,
        "struct BACKGROUND_PAIR {",
        "    std::uint8_t before, after, cost;",
        "};",
        "// One codepage of other scripts. `kinds` tells each byte 0x80 to 0xFF: 'l'",
        "// the first of a two-byte character, 's' a letter alone, 'p' a character",
        "// that is no letter, read as a gap that costs own[symbol], '-' none. The",
        "// cost of symbol b after a is backoff[a] + own[b], but for the pairs",
        "// listed; in a codepage of two-byte characters the rows are only the gap,",
        "// the word and any character (row 2), and the second byte of a character",
        "// costs second_backoff[first - 0x80] + second[byte] (MAX for a byte that",
        "// cannot be second), but for the pairs of first and second listed.",
        "struct BACKGROUND_MODEL {",
        "    const char* name;",
        "    bool two_byte;",
        "    const char* kinds;",
        "    const std::uint8_t* backoff;",
        "    const std::uint8_t* own;",
        "    const BACKGROUND_PAIR* pairs;",
        "    std::size_t pair_count;",
        "    const std::uint8_t* second;",
        "    const std::uint8_t* second_backoff;",
        "    const BACKGROUND_PAIR* second_pairs;",
        "    std::size_t second_pair_count;",
        "};",
        "constexpr std::size_t BACKGROUND_COUNT = %d;" % len(BACKGROUNDS),
        "extern const BACKGROUND_MODEL BACKGROUND_MODELS[BACKGROUND_COUNT];",
        "",
        "}  // namespace tavo",
        "",
    ])


def source(corpus, pairs, cases, symbols, chars):
    out = [
        "// The letter model of tavo's detection. Written by scripts/make-letter-model.py",
        "// from the train part of the corpus of scripts/make-corpus.py; change the",
        "// script rather than this file.",
        "#include \"letter_model.h\"",
        "",
        "namespace tavo {",
        "",
        "// Each table row stays one letter's row, as written here.",
        "// clang-format off",
        "",
        "namespace {",
        "",
    ]
    ascii_costs = {}
    for lang in LANGUAGES:
        alphabet = ALPHABETS[lang]
        rows = pair_costs(pairs[lang], alphabet)
        for a, b, at in ((BG_GAP, BG_WORD, (-2, -1)), (BG_WORD, BG_GAP, (-1, -2))):
            ascii_costs[a, b] = min(ascii_costs.get((a, b), MAX_COST), rows[at[0]][at[1]])
        n = sum(pairs[lang].values())
        out.append("// %s, from %d pairs: the cost of each letter (column) after each" % (NAMES[lang], n))
        out.append("// letter (row), the gap (_) and the word (w) last; letters in: %s." % alphabet)
        out.append("constexpr std::uint8_t PAIRS_%s[] = {" % lang.upper())
        heads = list(alphabet) + ["_", "w"]
        for head, row in zip(heads, rows):
            out += wrapped("    /* %s */ " % head, [str(v) for v in row])
        out.append("};")
        out += array("constexpr std::uint8_t LETTERS_%s[] = {" % lang.upper(),
                     [str(MODEL_ALPHABET.index(c)) for c in alphabet])
        out.append("")
    costs = symbol_costs(symbols, chars)
    models = []
    for name, codec, langs, two_byte in BACKGROUNDS:
        kinds, backoff, own, seen, second = background_model(corpus, codec, langs, two_byte, ascii_costs, costs)
        tag = codec.upper()
        out.append("// %s (%s): %d pairs apart from their backoff." % (name, " ".join(langs), len(seen)))
        out += array("constexpr std::uint8_t BACKOFF_%s[] = {" % tag, [str(v) for v in backoff])
        out += array("constexpr std::uint8_t OWN_%s[] = {" % tag, [str(v) for v in own])
        out += array("constexpr BACKGROUND_PAIR PAIRS_%s[] = {" % tag, ["{%d,%d,%d}" % p for p in seen])
        if two_byte:
            out += array("constexpr std::uint8_t SECOND_%s[] = {" % tag, [str(v) for v in second[0]])
            out += array("constexpr std::uint8_t SECOND_BACKOFF_%s[] = {" % tag, [str(v) for v in second[1]])
            out += array("constexpr BACKGROUND_PAIR SECOND_PAIRS_%s[] = {" % tag, ["{%d,%d,%d}" % p for p in second[2]])
        out.append("")
        seconds = ("SECOND_%s, SECOND_BACKOFF_%s, SECOND_PAIRS_%s, sizeof SECOND_PAIRS_%s / sizeof SECOND_PAIRS_%s[0]"
                   % ((tag,) * 5) if two_byte else "nullptr, nullptr, nullptr, 0")
        models.append("    {\"%s\", %s, \"%s\", BACKOFF_%s, OWN_%s, PAIRS_%s, sizeof PAIRS_%s / sizeof PAIRS_%s[0], %s},"
                      % (name, "true" if two_byte else "false", kinds, tag, tag, tag, tag, tag, seconds))
    out.append("}  // namespace")
    out.append("")
    out.append("const LANGUAGE_MODEL LANGUAGE_MODELS[LANGUAGE_COUNT] = {")
    for lang in LANGUAGES:
        out.append("    {\"%s\", sizeof LETTERS_%s, LETTERS_%s, PAIRS_%s}," % (lang, lang.upper(), lang.upper(),
                                                                          lang.upper()))
    out.append("};")
    out.append("")
    out.append("const BACKGROUND_MODEL BACKGROUND_MODELS[BACKGROUND_COUNT] = {")
    out += models
    out.append("};")
    out.append("")
    states = ["a gap", "a small letter", "a capital"]
    out.append("// A small letter, then a capital, after: %s." % ", ".join(states))
    out.append("const std::uint8_t CASE_COSTS[3][2] = {")
    for s in range(3):
        total = cases[s, False] + cases[s, True]
        out.append("    {%d, %d},  // after %s" % (cost((cases[s, False] + ALPHA) / (total + 2 * ALPHA)),
                                                  cost((cases[s, True] + ALPHA) / (total + 2 * ALPHA)), states[s]))
    out.append("};")
    out.append("")
    out.append("// Characters that are neither letters nor ASCII, by code point, and the")
    out.append("// cost of each where it stands, from %d characters of text; the DOS" % chars)
    out.append("// pseudographics, which running text lacks, at %d." % BOX_DRAWING)
    out.append("const SYMBOL_COST SYMBOL_COSTS[] = {")
    for c in sorted(costs):
        out.append("    {0x%04X, %d},  // %s" % (ord(c), costs[c], shown(c)))
    out.append("};")
    out.append("const std::size_t SYMBOL_COST_COUNT = sizeof SYMBOL_COSTS / sizeof SYMBOL_COSTS[0];")
    out.append("const std::uint8_t UNSEEN_SYMBOL_COST = %d;" % UNSEEN_SYMBOL)
    out.append("")
    out.append("// clang-format on")
    out.append("")
    out.append("}  // namespace tavo")
    return "\n".join(out) + "\n"


def main():
    corpus = sys.argv[1] if len(sys.argv) > 1 else "/tmp/tavo-corpus"
    folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tavo", "core", "detect")
    for lang in LANGUAGES:
        assert all(c in MODEL_ALPHABET for c in ALPHABETS[lang])
    for name, text in (("letter_model.h", header()), ("letter_model.cpp", source(corpus, *count(corpus)))):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
