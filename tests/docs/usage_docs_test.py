"""The user's documentation against the programs' own --help, of which the
package's man pages are made: docs/usage.md against `shadelift --help` and
docs/farm.md against `shadelift-farm --help`. Both must name the same options
with the same values, give each option its default, and list the same exit
statuses.

Usage: usage_docs_test.py SHADELIFT SHADELIFT_FARM DOCS_FOLDER
"""

import re
import subprocess
import sys
import unittest
from pathlib import Path


def help_options(program):
    """{option: (value, help text)} from a --help: an entry starts at a line
    indented by two spaces with a dash, and goes on over the lines indented
    further."""
    text = subprocess.run([program, "--help"], check=True, capture_output=True, text=True).stdout
    entries = []
    for line in text.splitlines():
        if line.startswith("  -"):
            entries.append(line.strip())
        elif line.startswith("   ") and entries and entries[-1] is not None:
            entries[-1] += "  " + line.strip()
        else:
            entries.append(None)
    options = {}
    for entry in filter(None, entries):
        forms, _, description = entry.partition("  ")
        long_form = [part for part in forms.split(", ") if part.startswith("--")][0].split(" ")
        options[long_form[0]] = (" ".join(long_form[1:]), description)
    return options, text


def section(markdown, title):
    """The lines under the heading `## title`, up to the next heading of that level."""
    lines = markdown.splitlines()
    start = lines.index("## " + title) + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("## ")), len(lines))
    return lines[start:end]


def table_rows(lines):
    """The cells of each row of the Markdown tables in `lines`, header and rule left out."""
    rows = [[cell.strip() for cell in line.strip().strip("|").split("|")] for line in lines if line.startswith("|")]
    return [row for row in rows if not set(row[0]) <= set("-:") and row[0] not in ("Option", "Status")]


def documented_options(rows):
    """{option: (value, the row's second cell)} from rows whose first cell is
    `--name VALUE`: the second cell gives the default, in a column of its own
    or in the option's description."""
    options = {}
    for row in rows:
        match = re.fullmatch(r"`(--[a-z][\w-]*)(?: ([^`]+))?`", row[0])
        if match:
            options[match.group(1)] = (match.group(2) or "", row[1])
    return options


def default_word(description):
    """The first word of a "(default X ...)" in an option's help: the value
    itself, which the documentation must give too. Defaults in words
    ("default: ...") and paths of this machine are not compared."""
    match = re.search(r"\(default\s+([^\s,:;)]+)", description)
    return match.group(1) if match and "/" not in match.group(1) else None


class DocumentedAsHelped(unittest.TestCase):
    def check(self, program, page, options_title):
        helped, help_text = help_options(program)
        markdown = (DOCS / page).read_text()
        documented = documented_options(table_rows(section(markdown, options_title)))
        self.assertEqual(sorted(documented), sorted(helped), f"the options of {page} and of {program} --help")
        for option, (value, description) in helped.items():
            with self.subTest(page=page, option=option):
                self.assertEqual(documented[option][0], value, f"{option}'s value in {page}")
                default = default_word(description)
                if default is not None:
                    self.assertRegex(documented[option][1], rf"(?<![\w.-]){re.escape(default)}(?![\w-])",
                                     f"{option}'s default in {page}")
        exit_sentence = re.search(r"Exit status: ([^.]*)\.", " ".join(help_text.split())).group(1)
        helped_statuses = sorted(int(status) for status in re.findall(r"\b\d+\b", exit_sentence))
        documented_statuses = sorted(int(row[0]) for row in table_rows(section(markdown, "Exit statuses")))
        self.assertEqual(documented_statuses, helped_statuses, f"the exit statuses of {page} and of --help")

    def test_usage_page_is_the_commands_help(self):
        self.check(SHADELIFT, "usage.md", "Every option")

    def test_farm_page_is_the_farms_help(self):
        self.check(FARM, "farm.md", "Options")


if __name__ == "__main__":
    SHADELIFT, FARM, DOCS = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    unittest.main(argv=sys.argv[:1])
