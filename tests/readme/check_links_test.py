#!/usr/bin/env python3
"""check_links.py finds each kind of bad link, and none in good text.

Each case is a small set of pages written to a scratch folder and the exact
list of problems the check must report for it.
"""
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_links  # noqa: E402

GOOD_README = "# Front\n\n[COBOL](docs/a.md), [its call](docs/a.md#the-call-step-1)\n"
GOOD_A = "# Page A\n\n## The call: step 1\n\nBack to [the front](../README.md#front).\n"

CASES = [
    ("good links, code not taken for links",
     {"README.md": GOOD_README + "```\n[x](nowhere.md)\n```\n`[y](nowhere.md)`\n",
      "docs/a.md": GOOD_A},
     []),
    ("a missing page",
     {"README.md": GOOD_README + "[gone](docs/gone.md)\n", "docs/a.md": GOOD_A},
     ["README.md:4: docs/gone.md: no such file"]),
    ("a heading that is not there, in another page and in the same one",
     {"README.md": GOOD_README, "docs/a.md": GOOD_A + "[x](#the-call)\n[y](../README.md#back)\n"},
     ["docs/a.md:6: #the-call: no heading with that anchor",
      "docs/a.md:7: ../README.md#back: no heading with that anchor"]),
    ("a page the front door does not lead to",
     {"README.md": GOOD_README, "docs/a.md": GOOD_A + "[b](b.md)\n", "docs/b.md": "# B\n"},
     ["docs/b.md: README.md does not link to it"]),
]


def main():
    failures = 0
    for name, files, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                (pathlib.Path(root) / path).parent.mkdir(parents=True, exist_ok=True)
                (pathlib.Path(root) / path).write_text(text)
            got = check_links.problems(root)
        if got != expected:
            failures += 1
            print("%s:\n  expected %s\n  got      %s" % (name, expected, got))
    print("check_links: %s" % ("cases failed" if failures else "every case as expected"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
