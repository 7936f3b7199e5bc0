#!/usr/bin/env python3
"""The complete data file, data/unicode.ini: the script in the repository
writes exactly the checked-in file, and the real program with it recodes
every byte and every character of each Cyrillic codepage as iconv does, and
a character the destination lacks as the stand-in the rules give.

    unicode_ini_test.py TAVO SOURCE_DIR
"""
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import unittest

TAVO, SOURCE = sys.argv[1], sys.argv[2]
INI = os.path.join(SOURCE, "data", "unicode.ini")
spec = importlib.util.spec_from_file_location("make_unicode_ini", os.path.join(SOURCE, "scripts", "make-unicode-ini.py"))
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)

# Option, iconv name and Python codec of each one-byte codepage.
ONE_BYTE = [("-w", "CP1251", "cp1251"), ("-d", "CP866", "cp866"), ("-k", "KOI8-R", "koi8_r"),
            ("-iso", "ISO-8859-5", "iso8859_5"), ("-koi8-u", "KOI8-U", "koi8_u"),
            ("-cp1125", "CP1125", "cp1125"), ("-maccyrillic", "MAC-CYRILLIC", "mac_cyrillic"),
            ("-cp855", "CP855", "cp855"), ("-pt154", "PT154", "ptcp154"), ("-kz1048", "RK1048", "kz1048")]
UTF8 = ("-utf-8", "UTF-8", "utf-8")
OPTION = {codec: option for option, _, codec in ONE_BYTE + [UTF8]}

# Where the file differs from iconv, on purpose: a byte iconv leaves
# undefined is the C1 control of its value, as Windows maps it, and Mac
# Cyrillic's 0xFF is the euro sign of Apple's table since Mac OS 9, where
# iconv keeps the currency sign of the older one.
NOT_ICONV = {("cp1251", 0x98): "\u0098", ("kz1048", 0x98): "\u0098", ("mac_cyrillic", 0xFF): "€"}


def iconv(src, dst, data):
    return subprocess.run(["iconv", "-f", src, "-t", dst], input=data, capture_output=True, check=True).stdout


def iconv_chars(name):
    """The character of every byte 0x80-0xFF by iconv; None where it has none."""
    chars = {}
    for b in range(0x80, 0x100):
        run = subprocess.run(["iconv", "-f", name, "-t", "UTF-8"], input=bytes([b]), capture_output=True)
        chars[b] = run.stdout.decode("utf-8") if run.returncode == 0 else None
    return chars


def invalid_utf8_parts():
    """Invalid UTF-8, and what it reads as: each maximal part one "?"."""
    return [
        (b"\xff", "?"), (b"\x80", "?"), (b"\xc0\xaf", "??"), (b"\xc1\xbf", "??"), (b"\xd0", "?"),
        (b"\xe2\x80", "?"), (b"\xe0\x80\x80", "???"), (b"\xed\xa0\x80", "???"), (b"\xf0\x9f\x98", "?"),
        (b"\xf4\x90\x80\x80", "????"), (b"\xf5\x80", "??"), (b"\xe2(\xa1", "?(?"), (b"\xd0\n\xb0", "?\n?"),
    ]


class Recoding(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        shutil.copy(TAVO, os.path.join(cls.dir, "tavo"))
        shutil.copy(INI, os.path.join(cls.dir, "tavo.ini"))
        cls.iconv = {codec: iconv_chars(name) for _, name, codec in ONE_BYTE}
        # The file's characters: iconv's, but where they differ on purpose.
        cls.chars = {codec: {b: NOT_ICONV.get((codec, b), ch) for b, ch in chars.items()}
                     for codec, chars in cls.iconv.items()}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def run_tavo(self, args, data):
        with open(os.path.join(self.dir, "in"), "wb") as f:
            f.write(data)
        if os.path.exists(os.path.join(self.dir, "out")):
            os.remove(os.path.join(self.dir, "out"))
        # No user's own data file: the one beside the copy is the one read.
        env = dict(os.environ, HOME=self.dir, XDG_CONFIG_HOME=os.path.join(self.dir, "config"))
        return subprocess.run(["./tavo"] + args, cwd=self.dir, capture_output=True, stdin=subprocess.DEVNULL, env=env)

    def tavo(self, src, dst, data):
        run = self.run_tavo([src, dst, "in", "out"], data)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        with open(os.path.join(self.dir, "out"), "rb") as f:
            return f.read()

    def test_the_checked_in_file_is_what_the_script_writes(self):
        with open(INI, "rb") as f:
            self.assertEqual(gen.text(), f.read(), "run scripts/make-unicode-ini.py")

    def test_every_byte_of_a_codepage_goes_to_utf8_as_iconv_writes_it(self):
        for option, name, codec in ONE_BYTE:
            with self.subTest(codepage=name):
                chars = self.chars[codec]
                self.assertNotIn(None, chars.values(), "a byte without a character")
                data = bytes(range(1, 256))
                want = iconv(name, "UTF-8", bytes(range(1, 128))) + "".join(chars[b] for b in range(0x80, 0x100)).encode()
                self.assertEqual(self.tavo(option, UTF8[0], data), want)

    def test_every_byte_goes_to_utf8_and_back_unchanged(self):
        data = bytes(range(256))
        for option, name, _ in ONE_BYTE:
            self.assertEqual(self.tavo(UTF8[0], option, self.tavo(option, UTF8[0], data)), data, name)

    def test_every_character_a_codepage_has_comes_from_utf8_as_iconv_writes_it(self):
        for option, name, codec in ONE_BYTE:
            with self.subTest(codepage=name):
                chars = self.chars[codec]
                text = "".join(chars[b] for b in range(0x80, 0x100)) + "".join(map(chr, range(1, 128)))
                self.assertEqual(self.tavo(UTF8[0], option, text.encode()), bytes(range(0x80, 0x100)) + bytes(range(1, 128)))
                shared = "".join(ch for b, ch in chars.items() if (codec, b) not in NOT_ICONV)
                self.assertEqual(self.tavo(UTF8[0], option, shared.encode()), iconv("UTF-8", name, shared.encode()))

    def test_every_other_character_comes_from_utf8_as_one_stand_in(self):
        # Every symbol and every fallback of the file, and characters of no
        # list at all (CJK, emoji, Greek), which are "?".
        lacking = list(gen.SYMBOLS) + [ch for ch, _ in gen.FALLBACKS] + list("中😀Ωλ")
        for option, name, codec in ONE_BYTE:
            with self.subTest(codepage=name):
                page = gen.Codepage(codec)
                text = "".join(ch for ch in lacking if not page.has(ch))
                want = b"".join(page.stand_in(ch) for ch in text)
                got = self.tavo(UTF8[0], option, text.encode())
                self.assertEqual(got, want)
                marks = sum(1 for ch in text if gen.is_dropped(ch))
                self.assertEqual(len(got), len(text) - marks, "one byte per character, none per mark")

    def test_the_stand_in_rules_on_examples(self):
        # Character, then what 1251, KOI8-R, 866, PT 154 and the
        # transliteration write for it.
        cases = [
            ("é", "e", "e", "e", "e", "e"), ("ñ", "n", "n", "n", "n", "n"), ("Ø", "O", "O", "O", "O", "O"),
            ("Ѓ", "Ѓ", "Г", "Г", "Г", "G"), ("Ќ", "Ќ", "К", "К", "К", "K"), ("Ў", "Ў", "У", "Ў", "Ў", "U"),
            ("Ї", "Ї", "I", "Ї", "І", "I"), ("ґ", "ґ", "г", "г", "г", "g"), ("ѝ", "и", "и", "и", "и", "i"),
            ("ʼ", "’", "'", "'", "’", "'"), ("×", "x", "x", "x", "x", "x"), ("«", "«", '"', '"', "«", '"'),
            ("—", "—", "-", "-", "—", "-"), ("😀", "?", "?", "?", "?", "?"), ("\u0301", "", "", "", "", ""),
            ("\ufeff", "", "", "", "", ""), ("Ӂ", "Ж", "Ж", "Ж", "Ж", "ZH"), ("Ә", "А", "А", "А", "Ә", "A"),
        ]
        for ch, *wants in cases:
            for codec, want in zip(["cp1251", "koi8_r", "cp866", "ptcp154", None], wants):
                with self.subTest(character=ch, codepage=codec):
                    option = OPTION.get(codec, "-t")
                    self.assertEqual(self.tavo(UTF8[0], option, ch.encode()), want.encode(codec or "ascii"))

    def test_a_real_sentence_into_1251_and_866(self):
        text = "за́мок мʼясо ѝ 2×3 ґанок".encode()
        self.assertEqual(self.tavo("-u8", "-w", b"\xef\xbb\xbf" + text), "замок м’ясо и 2x3 ґанок".encode("cp1251"))
        self.assertEqual(self.tavo("-u8", "-d", text), "замок м'ясо и 2x3 ганок".encode("cp866"))

    def recode_each(self, cases, codecs):
        """Each case is a text, then what it becomes in each of `codecs` (None for the
        transliteration)."""
        for text, *wants in cases:
            for codec, want in zip(codecs, wants):
                with self.subTest(text=text, codepage=codec):
                    got = self.tavo(UTF8[0], OPTION.get(codec, "-t"), text.encode())
                    self.assertEqual(got.decode(codec or "ascii"), want)

    def test_a_letter_and_its_marks_are_the_character_they_spell(self):
        # Decomposed text is written as the same text composed, in every
        # codepage, for every letter the lists hold composed.
        composed = "Зойка, ёлка. Їжак, Ўладзімір, Ѓорѓи, Ќеќа, ӣ ӯ. " + "".join(ch for _, ch in gen.COMPOSITIONS)
        decomposed = unicodedata.normalize("NFD", composed)
        self.assertNotEqual(decomposed, composed)
        for option, name, _ in ONE_BYTE + [("-t", "Translit", None)]:
            with self.subTest(codepage=name):
                self.assertEqual(self.tavo("-u8", option, decomposed.encode()), self.tavo("-u8", option, composed.encode()))
        # Text, then 1251, 866, KOI8-R and the transliteration.
        self.recode_each([
            ("Зои\u0306ка, е\u0308лка", "Зойка, ёлка", "Зойка, ёлка", "Зойка, ёлка", "Zoyka, elka"),
            ("І\u0308жак", "Їжак", "Їжак", "Iжак", "Izhak"),  # Ї, then in KOI8-R its base's shape
            ("у\u0306", "ў", "ў", "у", "u"), ("г\u0301", "ѓ", "г", "г", "g"),
            ("и\u0306\u0301", "й", "й", "й", "y"),  # the letter spelled, the mark left
            ("мо\u0301локо", "молоко", "молоко", "молоко", "moloko"),  # a stress mark spells nothing
            ("\u0306и", "и", "и", "и", "i"), ("e\u0301", "e", "e", "e", "e"),
        ], ["cp1251", "cp866", "koi8_r", None])

    def test_a_letter_a_codepage_lacks_becomes_the_letter_of_its_shape_where_there_is_one(self):
        # Never a letter of another sound: Ukrainian і is never и (кіт, cat, and кит, whale).
        # Text, then 1251, 866 and KOI8-R.
        self.recode_each([
            ("кіт і кит", "кіт і кит", "кiт i кит", "кiт i кит"), ("І", "І", "I", "I"),
            ("ї", "ї", "ї", "i"), ("Ј ј", "Ј ј", "J j", "J j"), ("Ѕ ѕ", "Ѕ ѕ", "S s", "S s"),
        ], ["cp1251", "cp866", "koi8_r"])

    def test_a_letter_of_no_such_shape_becomes_the_nearest_by_sound(self):
        # Text, then 866, KOI8-R and ISO 8859-5.
        self.recode_each([
            ("Ґ ґ", "Г г", "Г г", "Г г"), ("Є є", "Є є", "Е е", "Є є"), ("Љ Њ", "Л Н", "Л Н", "Љ Њ"),
            ("Ђ Ћ Џ", "Д Ч Ц", "Д Ч Ц", "Ђ Ћ Џ"), ("ђ ћ џ", "д ч ц", "д ч ц", "ђ ћ џ"),
        ], ["cp866", "koi8_r", "iso8859_5"])

    def test_another_symbol_becomes_its_plain_look_alike_else_a_question_mark(self):
        # Text, then 1251, KOI8-R and the transliteration.
        self.recode_each([
            ("«а»", "«а»", '"а"', '"a"'), ("мʼя", "м’я", "м'я", "m'ya"), ("£", "L", "L", "L"),
            ("░▒▓", "###", "░▒▓", "###"), ("а—б", "а—б", "а-б", "a-b"), ("😀 中", "? ?", "? ?", "? ?"),
        ], ["cp1251", "koi8_r", None])

    def test_strict_refuses_every_character_not_written_as_its_own_entry(self):
        # Options, text, and where the first one stands and why; None where
        # nothing is lost.
        cases = [
            ("-w", "-t", "объём".encode("cp1251"), "line 1, column 3: not in Translit"),
            ("-u8", "-t", "объём".encode(), "line 1, column 3: not in Translit"),
            ("-u8", "-k", "кот\nкіт".encode(), "line 2, column 2: not in Unix Koi-8"),
            ("-u8", "-w", "мо\u0301локо".encode(), "line 1, column 3: not in Windows 1251"),
            ("-u8", "-d", "«а»".encode(), "line 1, column 1: not in Dos,Os/2 866"),
            ("-u8", "-w", "а😀".encode(), "line 1, column 2: not in Windows 1251"),
            ("-u8", "-w", b"\xd0\xb0\xc0", "line 1, column 2: invalid UTF-8"),
            ("-u8", "-w", unicodedata.normalize("NFD", "Зойка, ёлка").encode(), None),
            ("-u8", "-w", "\ufeffкіт".encode(), "line 1, column 1: not in Windows 1251"),
            ("-u8", "-w", "кіт «ї»".encode(), None),
            ("-w", "-d", "объём".encode("cp1251"), None),
        ]
        for src, dst, data, cause in cases:
            with self.subTest(source=src, destination=dst, text=data):
                run = self.run_tavo(["--strict", src, dst, "in", "out"], data)
                if cause is None:
                    self.assertEqual(run.returncode, 0, run.stderr)
                    with open(os.path.join(self.dir, "out"), "rb") as f:
                        self.assertEqual(f.read(), self.tavo(src, dst, data))
                    continue
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertEqual(run.stderr.decode(), "Error: can't recode source file.\ntavo: in: %s\n" % cause)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "out")))

    def test_invalid_utf8_is_one_stand_in_per_maximal_part(self):
        for data, reads in invalid_utf8_parts():
            with self.subTest(data=data):
                self.assertEqual(self.tavo("-utf8", "-w", b"a" + data + b"b"), ("a" + reads + "b").encode())
                self.assertEqual(self.tavo("-utf8", "-utf8", b"a" + data + b"b"),
                                 ("a" + reads.replace("?", "\ufffd") + "b").encode())

    def test_valid_utf8_goes_to_utf8_unchanged(self):
        text = "\ufeffпривіт, ґанок, é, ñ, ∑, 中文, 😀, ʼ, \u0301, \U0010FFFF, ".encode() + bytes(range(1, 128))
        self.assertEqual(self.tavo("-8", "-utf-8", text), text)

    def test_between_codepages_a_shared_character_is_iconvs_and_another_its_stand_in(self):
        for src_option, src_name, src_codec in ONE_BYTE:
            for dst_option, dst_name, dst_codec in ONE_BYTE:
                if src_codec == dst_codec:
                    continue
                with self.subTest(source=src_name, destination=dst_name):
                    src_chars, dst_chars = self.chars[src_codec], set(self.chars[dst_codec].values())
                    # What iconv has in both is iconv's; what the file has in both is there.
                    iconv_dst = set(self.iconv[dst_codec].values())
                    plain = bytes(b for b, ch in self.iconv[src_codec].items()
                                  if ch is not None and ch == src_chars[b] and ch in iconv_dst and ch in dst_chars)
                    self.assertEqual(self.tavo(src_option, dst_option, plain), iconv(src_name, dst_name, plain))
                    shared = bytes(b for b, ch in src_chars.items() if ch in dst_chars)
                    want = bytes(next(d for d, c in self.chars[dst_codec].items() if c == src_chars[b]) for b in shared)
                    self.assertEqual(self.tavo(src_option, dst_option, shared), want)
                    lacking = bytes(b for b, ch in src_chars.items() if ch not in dst_chars)
                    page = gen.Codepage(dst_codec)
                    want = b"".join(page.stand_in(src_chars[b]) for b in lacking)
                    self.assertEqual(self.tavo(src_option, dst_option, lacking), want)

    def test_reading_a_transliteration_leaves_every_other_ascii_character_as_it_is(self):
        letters = {s for s in gen.TRANSLIT_LOWER + gen.TRANSLIT_UPPER if len(s) == 1}
        data = b"\n".join(bytes([b]) for b in range(1, 128) if chr(b) not in letters)
        for ch in b'"-+|# cjCJ?':
            self.assertIn(ch, data)
        for option, name, _ in ONE_BYTE + [UTF8]:
            self.assertEqual(self.tavo("-t", option, data), data, name)

    def test_punctuation_reaches_each_codepage_as_itself_or_its_stand_in(self):
        text = "«Вот» — №5".encode("cp1251")
        self.assertEqual(self.tavo("-w", "-d", text), '"Вот" - №5'.encode("cp866"))
        self.assertEqual(self.tavo("-w", "-k", text), '"Вот" - #5'.encode("koi8_r"))
        self.assertEqual(self.tavo("-w", "-t", text), b'"Vot" - #5')
        self.assertEqual(self.tavo("-d", "-w", "╔═╗│".encode("cp866")), b"+-+|")

    def test_a_transliteration_byte_without_an_entry_is_the_destinations_unknown_character(self):
        self.assertEqual(self.tavo("-t", "-w", b"ya\xe9"), "я?".encode("cp1251"))
        self.assertEqual(self.tavo("-t", "-u8", b"ya\xe9"), "я\ufffd".encode())


def list_sections(run):
    """Identifier to section name, from the screen of tavo --list."""
    ids = {}
    for line in run.stdout.decode("utf-8").splitlines():
        m = re.match(r"(.*?) \.+ (\S+)$", line)
        if m:
            for ident in m.group(2).split(","):
                ids.setdefault(ident, m.group(1))
    return ids


class Identifiers(unittest.TestCase):
    def sections(self, ini):
        with tempfile.TemporaryDirectory() as d:
            shutil.copy(TAVO, os.path.join(d, "tavo"))
            if ini:
                shutil.copy(ini, os.path.join(d, "tavo.ini"))
            env = dict(os.environ, HOME=d, XDG_CONFIG_HOME=os.path.join(d, "config"))
            return list_sections(subprocess.run([os.path.join(d, "tavo"), "--list"], capture_output=True, env=env))

    def test_every_identifier_of_the_default_file_names_the_same_section(self):
        default, complete = self.sections(None), self.sections(INI)
        self.assertIn("u", default)
        for ident, name in default.items():
            self.assertEqual(complete.get(ident), name, ident)

    def test_the_names_users_type_name_their_codepages(self):
        complete = self.sections(INI)
        names = {
            "Windows 1251": "windows-1251 cp1251", "Dos,Os/2 866": "ibm866 cp866", "Unix Koi-8": "koi8-r u",
            "KOI8-U": "koi8-u", "ISO 8859-5": "iso-8859-5", "UTF-8": "utf-8 utf8 u8 8", "DOS 1125": "cp1125",
            "Mac Cyrillic": "x-mac-cyrillic maccyrillic", "DOS 855": "cp855 ibm855",
        }
        for name, idents in names.items():
            for ident in idents.split():
                self.assertEqual(complete.get(ident), name, ident)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
