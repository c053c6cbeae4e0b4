#!/usr/bin/env python3
"""The manual pages keep up with the programs: every option a program's
--help names is described in its manual page, the page has an EXIT STATUS
section, and --version prints the program's name and the project's version.

usage: manual_pages_test.py VERSION (PROGRAM PAGE)...
"""
import os
import re
import subprocess
import sys
import unittest

OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z-]*[a-z]|-[a-z])(?![\w-])")


def page_text(path):
    # roff writes a hyphen as "\-"; fonts and escapes do not split words.
    with open(path, encoding="utf-8") as page:
        text = page.read()
    return re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-")


class ManualPages(unittest.TestCase):
    version = ""
    programs = []

    def run_program(self, program, *args):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        return subprocess.run([program, *args], capture_output=True, text=True, timeout=30, env=env)

    def test_every_option_of_the_help_is_in_the_page(self):
        for program, page in self.programs:
            with self.subTest(program=os.path.basename(program)):
                shown = self.run_program(program, "--help")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                options = set(OPTION.findall(shown.stdout)) - {"-"}
                self.assertTrue(options, "the help names no option")
                text = page_text(page)
                missing = sorted(o for o in options if not re.search(r"(?<![\w-])" + re.escape(o) + r"(?![\w-])", text))
                self.assertEqual(missing, [], f"{page} does not describe them")
                self.assertIn(".SH EXIT STATUS", text)
                self.assertIn(".SH SYNOPSIS", text)

    def test_version_names_the_program_and_the_version(self):
        for program, _ in self.programs:
            name = os.path.basename(program)
            with self.subTest(program=name):
                shown = self.run_program(program, "--version")
                self.assertEqual((shown.returncode, shown.stdout), (0, f"{name} {self.version}\n"))


if __name__ == "__main__":
    ManualPages.version = sys.argv[1]
    rest = sys.argv[2:]
    ManualPages.programs = list(zip(rest[0::2], rest[1::2]))
    unittest.main(argv=sys.argv[:1], verbosity=2)
