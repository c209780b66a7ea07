"""The user's documentation against the programs' own --help: docs/usage.md
and the man page docs/man/shadelift.1 against `shadelift --help`, docs/farm.md
and docs/man/shadelift-farm.1 against `shadelift-farm --help`. Each must name
the same options with the same values, give each option its default, and list
the same exit statuses; each man page carries the program's version.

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


def unroff(text):
    """Man page source as it reads: font changes dropped, escaped dashes as dashes."""
    return re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-")


def man_options(page):
    """{option: (value, description)} from the .TP entries under OPTIONS: the
    tag line names the forms (`--name VALUE`, `-x VALUE`) separated by ", ",
    the lines after it describe the option."""
    lines = page.splitlines()
    options_start = lines.index(".SH OPTIONS")
    options_end = next(i for i in range(options_start + 1, len(lines)) if lines[i].startswith(".SH "))
    options = {}
    for i in range(options_start, options_end):
        if lines[i] != ".TP":
            continue
        tag = macro_text(lines[i + 1])
        description = " ".join(macro_text(line) for line in
                               lines[i + 2:next((j for j in range(i + 2, options_end) if lines[j] == ".TP"), options_end)])
        long_form = [form for form in tag.split(", ") if form.startswith("--")][0].split(" ")
        options[long_form[0]] = (" ".join(long_form[1:]), description)
    return options


def macro_text(line):
    """The words of a man page line, its font macro (.B, .BI, .BR, .IR, ...) joined as roff joins them:
    quoted arguments kept whole, alternating macros without spaces between arguments."""
    if not line.startswith("."):
        return unroff(line)
    macro, _, rest = line[1:].partition(" ")
    arguments = [unroff(argument.strip('"')) for argument in re.findall(r'"[^"]*"|\S+', rest)]
    return ("" if len(macro) == 2 else " ").join(arguments)


def man_statuses(page):
    """The exit statuses tagged under EXIT STATUS."""
    lines = page.splitlines()
    start = lines.index(".SH EXIT STATUS")
    end = next(i for i in range(start + 1, len(lines)) if lines[i].startswith(".SH "))
    return sorted(int(macro_text(lines[i + 1])) for i in range(start, end) if lines[i] == ".TP")


def helped_statuses(help_text):
    """The exit statuses of the "Exit status: ..." sentence of a --help."""
    exit_sentence = re.search(r"Exit status: ([^.]*)\.", " ".join(help_text.split())).group(1)
    return sorted(int(status) for status in re.findall(r"\b\d+\b", exit_sentence))


def default_word(description):
    """The first word of a "(default X ...)" in an option's help: the value
    itself, which the documentation must give too. Defaults in words
    ("default: ...") and paths of this machine are not compared."""
    match = re.search(r"\(default\s+([^\s,:;)]+)", description)
    return match.group(1) if match and "/" not in match.group(1) else None


class DocumentedAsHelped(unittest.TestCase):
    def check_options(self, page, documented, helped):
        self.assertEqual(sorted(documented), sorted(helped), f"the options of {page} and of --help")
        for option, (value, description) in helped.items():
            with self.subTest(page=page, option=option):
                self.assertEqual(documented[option][0], value, f"{option}'s value in {page}")
                default = default_word(description)
                if default is not None:
                    self.assertRegex(documented[option][1], rf"(?<![\w.-]){re.escape(default)}(?![\w-])",
                                     f"{option}'s default in {page}")

    def check(self, program, page, options_title):
        helped, help_text = help_options(program)
        markdown = (DOCS / page).read_text()
        self.check_options(page, documented_options(table_rows(section(markdown, options_title))), helped)
        documented_statuses = sorted(int(row[0]) for row in table_rows(section(markdown, "Exit statuses")))
        self.assertEqual(documented_statuses, helped_statuses(help_text), f"the exit statuses of {page} and of --help")

    def check_man_page(self, program, page):
        helped, help_text = help_options(program)
        source = (DOCS / "man" / page).read_text()
        self.check_options(page, man_options(source), helped)
        self.assertEqual(man_statuses(source), helped_statuses(help_text), f"the exit statuses of {page} and of --help")
        version = subprocess.run([SHADELIFT, "--version"], check=True, capture_output=True, text=True).stdout.split()[1]
        title = next(line for line in source.splitlines() if line.startswith(".TH "))
        self.assertIn(f'"shadelift {version}"', title, f"{page}'s version")

    def test_usage_page_is_the_commands_help(self):
        self.check(SHADELIFT, "usage.md", "Every option")

    def test_farm_page_is_the_farms_help(self):
        self.check(FARM, "farm.md", "Options")

    def test_man_pages_are_the_helps(self):
        for program, page in ((SHADELIFT, "shadelift.1"), (FARM, "shadelift-farm.1")):
            with self.subTest(page=page):
                self.check_man_page(program, page)


if __name__ == "__main__":
    SHADELIFT, FARM, DOCS = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    unittest.main(argv=sys.argv[:1])
