#!/usr/bin/env python3
"""Writes tavo/core/detect/letter_model.cpp, the letter model that tavo's detection
scores readings of a text with, from the train part of the corpus that
scripts/make-corpus.py makes.

    scripts/make-letter-model.py [CORPUS [OUTPUT]]
        (default: /tmp/tavo-corpus and tavo/core/detect/letter_model.cpp)

The model is a chain over the letters of a text, each letter given the one
before it, with two more symbols: the gap, for a run of spaces, punctuation
and other characters that are no letters, and the word, for a run of ASCII
letters and digits (which stand beside Cyrillic letters only in wrong
readings, mostly). It knows the 47 lower-case
letters of Russian, Ukrainian, Belarusian, Bulgarian, Serbian and
Macedonian (MODEL_ALPHABET in letter_model.h, whose order this script
repeats), capitals folded onto them, ѝ and ѐ onto и and е. For each language
it holds the cost of every pair of its own letters, the gap and the word: -log2 of the
chance of the second given the first, in eighths of a bit, with add-ALPHA
smoothing, at most MAX_COST. Beside the pairs, for all languages together:
the cost of a capital or a small letter after a gap, a small letter and a
capital, and the cost of each character that is neither a letter nor ASCII
(quotation marks, dashes...) per character of text; one never seen costs
UNSEEN_SYMBOL.
"""
import collections
import math
import os
import sys
import unicodedata

LANGUAGES = ["ru", "uk", "be", "bg", "sr", "mk"]
NAMES = {"ru": "Russian", "uk": "Ukrainian", "be": "Belarusian", "bg": "Bulgarian",
         "sr": "Serbian", "mk": "Macedonian"}
# The letters of letter_model.h's MODEL_ALPHABET, in its order: the data
# file's own order first (а to я, then ё), so a data file without a UTF-8
# section still names its letter slots 0 to 32.
MODEL_ALPHABET = "абвгдежзийклмнопрстуфхцчшщъыьэюяёґєіїўђјљњћџѓѕќ"
ALPHABETS = {
    "ru": "абвгдежзийклмнопрстуфхцчшщъыьэюяё",
    "uk": "абвгґдеєжзиіїйклмнопрстуфхцчшщьюя",
    "be": "абвгдеёжзійклмнопрстуўфхцчшыьэюя",
    "bg": "абвгдежзийклмнопрстуфхцчшщъьюя",
    "sr": "абвгдђежзијклљмнњопрстћуфхцчџш",
    "mk": "абвгдѓежзѕијклљмнњопрстќуфхцчџш",
}
FOLD = {"ѝ": "и", "ѐ": "е"}

COST_PER_BIT = 8
MAX_COST = 255
ALPHA = 0.5
# A symbol is priced per character of the whole train text; one seen fewer
# than MIN_SYMBOL times is priced as never seen.
MIN_SYMBOL = 3
UNSEEN_SYMBOL = 20 * COST_PER_BIT

GAP = len(MODEL_ALPHABET)
WORD = GAP + 1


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


def count(corpus):
    pairs = {l: collections.Counter() for l in LANGUAGES}
    cases = collections.Counter()  # (state before, capital): 0 gap, 1 small, 2 capital
    symbols = collections.Counter()
    chars = 0
    for lang in LANGUAGES:
        with open(os.path.join(corpus, lang + ".train.txt"), encoding="utf-8") as f:
            for line in f:
                line = unicodedata.normalize("NFC", line.rstrip("\n"))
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


def shown(c):
    name = unicodedata.name(c, "U+%04X" % ord(c)).lower()
    return name if unicodedata.category(c)[0] in "Z" else "%s %s" % (c, name)


def source(pairs, cases, symbols, chars):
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
    for lang in LANGUAGES:
        alphabet = ALPHABETS[lang]
        rows = pair_costs(pairs[lang], alphabet)
        n = sum(pairs[lang].values())
        out.append("// %s, from %d pairs: the cost of each letter (column) after each" % (NAMES[lang], n))
        out.append("// letter (row), the gap (_) and the word (w) last; letters in: %s." % alphabet)
        out.append("constexpr std::uint8_t PAIRS_%s[] = {" % lang.upper())
        heads = list(alphabet) + ["_", "w"]
        for head, row in zip(heads, rows):
            out += wrapped("    /* %s */ " % head, [str(v) for v in row])
        out.append("};")
        out += wrapped("constexpr std::uint8_t LETTERS_%s[] = {" % lang.upper(),
                       [str(MODEL_ALPHABET.index(c)) for c in alphabet])
        out[-1] = out[-1].rstrip(",") + "};"
        out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const LANGUAGE_MODEL LANGUAGE_MODELS[LANGUAGE_COUNT] = {")
    for lang in LANGUAGES:
        out.append("    {\"%s\", sizeof LETTERS_%s, LETTERS_%s, PAIRS_%s}," % (lang, lang.upper(), lang.upper(),
                                                                          lang.upper()))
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
    out.append("// cost of each where it stands, from %d characters of text." % chars)
    out.append("const SYMBOL_COST SYMBOL_COSTS[] = {")
    for c in sorted(symbols):
        if symbols[c] >= MIN_SYMBOL and cost(symbols[c] / chars) < UNSEEN_SYMBOL:
            out.append("    {0x%04X, %d},  // %s" % (ord(c), cost(symbols[c] / chars), shown(c)))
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
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tavo", "core", "letter_model.cpp")
    for lang in LANGUAGES:
        assert all(c in MODEL_ALPHABET for c in ALPHABETS[lang])
    text = source(*count(corpus))
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
