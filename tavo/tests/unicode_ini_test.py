#!/usr/bin/env python3
"""The complete data file, data/unicode.ini: the script in the repository
writes exactly the checked-in file, and the real program with it recodes
every pair of Windows 1251, DOS 866, KOI8-R, ISO 8859-5 and UTF-8 as iconv
does, a character the destination lacks as its named stand-in.

    unicode_ini_test.py TAVO SOURCE_DIR
"""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TAVO, SOURCE = sys.argv[1], sys.argv[2]
INI = os.path.join(SOURCE, "data", "unicode.ini")
spec = importlib.util.spec_from_file_location("make_unicode_ini", os.path.join(SOURCE, "scripts", "make-unicode-ini.py"))
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)

# Option, iconv name and Python codec of each single-byte codepage.
SINGLE = [("-w", "CP1251", "cp1251"), ("-d", "CP866", "cp866"), ("-k", "KOI8-R", "koi8_r"),
          ("-iso", "ISO-8859-5", "iso8859_5")]
ALL = SINGLE + [("-u", "UTF-8", "utf-8")]


def iconv(src, dst, data):
    return subprocess.run(["iconv", "-f", src, "-t", dst], input=data, capture_output=True, check=True).stdout


def defined(codec):
    """Every byte 1 to 255 that the codepage defines, in order."""
    out = []
    for b in range(1, 256):
        try:
            bytes([b]).decode(codec)
            out.append(b)
        except UnicodeDecodeError:
            pass
    return out


class Recoding(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        shutil.copy(TAVO, os.path.join(cls.dir, "tavo"))
        shutil.copy(INI, os.path.join(cls.dir, "tavo.ini"))
        cls.pins, cls.others = gen.symbols()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def tavo(self, src, dst, data):
        src_path, dst_path = os.path.join(self.dir, "in"), os.path.join(self.dir, "out")
        with open(src_path, "wb") as f:
            f.write(data)
        # No user's own data file: the one beside the copy is the one read.
        env = dict(os.environ, HOME=self.dir, XDG_CONFIG_HOME=os.path.join(self.dir, "config"))
        run = subprocess.run(["./tavo", src, dst, "in", "out"], cwd=self.dir, capture_output=True,
                             stdin=subprocess.DEVNULL, env=env)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        with open(dst_path, "rb") as f:
            return f.read()

    def test_the_checked_in_file_is_what_the_script_writes(self):
        with open(INI, "rb") as f:
            self.assertEqual(gen.text(), f.read(), "run scripts/make-unicode-ini.py")

    def test_every_byte_a_codepage_defines_goes_to_utf8_as_iconv_writes_it(self):
        for option, name, codec in SINGLE:
            data = bytes(defined(codec))
            self.assertEqual(self.tavo(option, "-u", data), iconv(name, "UTF-8", data), name)

    def test_utf8_goes_to_each_codepage_as_iconv_writes_it_and_else_as_the_stand_in(self):
        chars = [chr(c) for c in range(1, 128)] + list(gen.LOWER + gen.UPPER) + self.others
        for option, name, codec in SINGLE:
            with self.subTest(codepage=name):
                shared = "".join(ch for ch in chars if ch.encode(codec, "ignore"))
                lacking = "".join(ch for ch in chars if not ch.encode(codec, "ignore"))
                self.assertEqual(self.tavo("-u", option, shared.encode("utf-8")),
                                 iconv("UTF-8", name, shared.encode("utf-8")))
                self.assertEqual(self.tavo("-u", option, lacking.encode("utf-8")),
                                 "".join(gen.stand_in(ch) for ch in lacking).encode("ascii"))

    def test_between_codepages_a_shared_character_is_iconvs_and_another_its_ascii_stand_in(self):
        for src_option, src_name, src_codec in ALL[:4]:
            for dst_option, dst_name, dst_codec in ALL:
                if src_option == dst_option:
                    continue
                with self.subTest(source=src_name, destination=dst_name):
                    shared, lacking = [], []
                    for b in defined(src_codec):
                        ch = bytes([b]).decode(src_codec)
                        try:
                            ch.encode(dst_codec)
                            shared.append(b)
                        except UnicodeEncodeError:
                            lacking.append(b)
                    self.assertEqual(self.tavo(src_option, dst_option, bytes(shared)),
                                     iconv(src_name, dst_name, bytes(shared)))
                    got = self.tavo(src_option, dst_option, bytes(lacking))
                    want = "".join(gen.stand_in(bytes([b]).decode(src_codec)) for b in lacking)
                    self.assertEqual(got, want.encode("ascii"))

    def test_every_byte_goes_to_utf8_and_back_unchanged(self):
        data = bytes(range(256))
        for option, name, _ in SINGLE:
            self.assertEqual(self.tavo("-u", option, self.tavo(option, "-u", data)), data, name)

    def test_reading_a_transliteration_leaves_every_other_ascii_character_as_it_is(self):
        letters = {s for s in gen.TRANSLIT_LOWER + gen.TRANSLIT_UPPER if len(s) == 1}
        data = b"\n".join(bytes([b]) for b in range(1, 128) if chr(b) not in letters)
        for ch in b'"-+|# cjCJ':
            self.assertIn(ch, data)
        for option, name, _ in ALL:
            self.assertEqual(self.tavo("-t", option, data), data, name)

    def test_punctuation_reaches_each_codepage_as_itself_or_its_stand_in(self):
        text = "«Вот» — №5".encode("cp1251")
        self.assertEqual(self.tavo("-w", "-d", text), '"Вот" - №5'.encode("cp866"))
        self.assertEqual(self.tavo("-w", "-k", text), '"Вот" - #5'.encode("koi8_r"))
        self.assertEqual(self.tavo("-w", "-t", text), b'"Vot" - #5')
        self.assertEqual(self.tavo("-d", "-w", "╔═╗│".encode("cp866")), b"+-+|")

    def test_undefined_bytes_and_utf8_without_an_entry_are_copied_unchanged(self):
        self.assertEqual(self.tavo("-w", "-u", b"\x98"), b"\x98")
        self.assertEqual(self.tavo("-u", "-w", "é".encode("utf-8")), "é".encode("utf-8"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
