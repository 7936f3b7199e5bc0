#!/usr/bin/env python3
"""The letter model's generator, scripts/make-letter-model.py, on the small
corpus in letter_model/corpus: it writes exactly letter_model/expected, so a
change to the generator or to what it is given shows here; and the header
the program is built with is the one it writes (the model's alphabet,
folding, cost per bit and counts stand nowhere else).

    letter_model_test.py SOURCE_DIR
"""
import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv[1]
HERE = os.path.join(SOURCE, "tavo", "tests", "letter_model")
SCRIPT = os.path.join(SOURCE, "scripts", "make-letter-model.py")


class Generator(unittest.TestCase):
    def test_writes_the_expected_files_from_the_fixture_corpus(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, SCRIPT, os.path.join(HERE, "corpus"), out], check=True)
            for name in ("letter_model.h", "letter_model.cpp"):
                with self.subTest(name=name):
                    with open(os.path.join(out, name), encoding="utf-8") as got, \
                            open(os.path.join(HERE, "expected", name), encoding="utf-8") as want:
                        self.assertEqual(got.read(), want.read())

    def test_the_program_is_built_with_the_header_it_writes(self):
        self.assertTrue(filecmp.cmp(os.path.join(HERE, "expected", "letter_model.h"),
                                    os.path.join(SOURCE, "tavo", "core", "detect", "letter_model.h"), shallow=False))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
