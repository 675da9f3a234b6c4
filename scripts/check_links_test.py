#!/usr/bin/env python3
"""The link check against small trees of Markdown: it must pass links that
resolve and fail each kind of link that does not, or it proves nothing."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parent / "check-links.py"

TARGET = """# Choosing the port

## Every wait has a bound

## Don't stop: `kvupdate-cli` now!

## Notes

## Notes
"""


def run(files):
    """Writes `files` (name: text) into a fresh tree and checks it."""
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(CHECK), "--root", str(root)],
                              capture_output=True, text=True)
        return done.returncode, done.stderr


def tree(readme):
    return {"README.md": readme, "docs/ports.md": TARGET, "docs/shot.png": "",
            "build/junk.md": "[nowhere](missing.md)"}


class LinkCheckTest(unittest.TestCase):
    def test_links_that_resolve_pass(self):
        code, errors = run(tree(
            "# Top\n\n"
            "[ports](docs/ports.md), [a wait](docs/ports.md#every-wait-has-a-bound),\n"
            "[punctuation](docs/ports.md#dont-stop-kvupdate-cli-now),\n"
            "[the second notes](docs/ports.md#notes-1), [here](#top), [folder](docs/),\n"
            "![shot](docs/shot.png \"a title\"), [split\nover lines](docs/ports.md),\n"
            "[web](https://example.org/x.md), [ref]\n\n"
            "`[in code](gone.md)`\n\n```\n[in a block](gone.md)\n```\n\n"
            "[ref]: docs/ports.md#choosing-the-port\n"))
        self.assertEqual(code, 0, errors)

    def test_each_broken_link_fails(self):
        cases = {
            "a missing file": "[x](docs/gone.md)",
            "a missing image": "![x](docs/gone.png)",
            "a missing heading": "[x](docs/ports.md#every-wait)",
            "a third notes heading": "[x](docs/ports.md#notes-2)",
            "a missing heading in the same file": "[x](#nowhere)",
            "a link split over lines": "[x\ny](docs/gone.md)",
            "a reference definition": "[x]: docs/gone.md",
            "a file outside the repository": "[x](../../etc/passwd)",
            "a name in the wrong case": "[x](docs/Ports.md)",
        }
        for name, link in cases.items():
            with self.subTest(name):
                code, errors = run(tree(f"# Top\n\n{link}\n"))
                self.assertEqual(code, 1, errors)
                self.assertIn("README.md:3:", errors)
                self.assertIn("1 of 1 links", errors)

    def test_build_folders_are_left_out(self):
        code, errors = run(tree("# Top\n"))
        self.assertEqual(code, 0, errors)


if __name__ == "__main__":
    unittest.main()
