"""The one sentence of what Shadelift does, said alike everywhere a user meets
it. Its source is the README's first sentence; to change what the product says
about itself, change that sentence, and this test names every place that still
says the old one.

Usage: summary_test.py SHADELIFT REPOSITORY
"""

import re
import subprocess
import sys
import unittest
from pathlib import Path


def words(text):
    """The text with its line breaks and runs of spaces as single spaces."""
    return " ".join(text.split())


def summary():
    """The README's first sentence: its first paragraph, up to the first full stop that ends a sentence."""
    paragraph = (REPOSITORY / "README.md").read_text().split("\n\n")[1]
    return re.match(r".*?\.(?=\s|$)", words(paragraph)).group(0)


def help_text():
    return subprocess.run([SHADELIFT, "--help"], check=True, capture_output=True, text=True).stdout


def file_text(path):
    return lambda: (REPOSITORY / path).read_text()


def man_text(path):
    """A man page as it reads: font changes dropped, escaped dashes as dashes."""
    return lambda: re.sub(r"\\f[BIRP]", "", (REPOSITORY / path).read_text()).replace("\\-", "-")


def cpp_strings(path):
    """The string literals of a C++ file, concatenated as the compiler joins adjacent ones."""
    return lambda: "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', (REPOSITORY / path).read_text()))


# Every place a user reads what the product does, and how to read its text.
PLACES = {
    "shadelift --help": help_text,
    "the man page docs/man/shadelift.1": man_text("docs/man/shadelift.1"),
    "the Debian package's description in scripts/package.sh": file_text("scripts/package.sh"),
    "Kdenlive's description, plugin/frei0r/editors/kdenlive/frei0r_shadelift.xml":
        file_text("plugin/frei0r/editors/kdenlive/frei0r_shadelift.xml"),
    "the frei0r effect's explanation in plugin/frei0r/Frei0rEntry.cpp": cpp_strings("plugin/frei0r/Frei0rEntry.cpp"),
    "docs/retouch.md": file_text("docs/retouch.md"),
}


class SaidAlike(unittest.TestCase):
    def test_every_place_carries_the_readmes_sentence(self):
        sentence = summary()
        self.assertTrue(sentence.startswith("Shadelift "), f"the README's first sentence: {sentence!r}")
        for place, read in PLACES.items():
            with self.subTest(place=place):
                self.assertTrue(sentence in words(read()), f"{place} does not say the README's first sentence:\n"
                                f"{sentence}")


if __name__ == "__main__":
    SHADELIFT, REPOSITORY = sys.argv[1], Path(sys.argv[2])
    unittest.main(argv=sys.argv[:1])
