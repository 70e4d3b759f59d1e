#!/usr/bin/env python3
"""Links between the documents: README.md and every page of docs/.

Every link to a file of the clone must name one that exists, and a link with
a #fragment must name a heading of its target page (the anchor a Markdown
renderer makes: lower case, punctuation other than '-' and '_' dropped,
spaces as '-'). Every page of docs/ must be linked from README.md, so none is
left where no reader finds it. Links in code blocks and code spans are not
links. Usage: check_links.py ROOT (the folder that holds README.md and docs/)
"""
import pathlib
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^\s*```")
CODE_SPAN = re.compile(r"`[^`]*`")


def prose_lines(text):
    """The lines outside fenced blocks, with code spans blanked."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, CODE_SPAN.sub("", line)


def anchor(heading):
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    for _, line in prose_lines(path.read_text(encoding="utf-8")):
        match = re.match(r"#{1,6} (.*)", line)
        if match:
            found.add(anchor(match.group(1)))
    return found


def problems(root):
    root = pathlib.Path(root).resolve()
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    errors, linked = [], set()
    for page in pages:
        if not page.exists():
            errors.append("%s does not exist" % page.relative_to(root))
            continue
        for number, line in prose_lines(page.read_text(encoding="utf-8")):
            for target in LINK.findall(line):
                if re.match(r"[a-z]+:", target):
                    continue  # an address outside the clone
                where = "%s:%d: %s" % (page.relative_to(root), number, target)
                name, _, fragment = target.partition("#")
                path = (page.parent / name).resolve() if name else page
                if not path.exists():
                    errors.append(where + ": no such file")
                    continue
                if page.name == "README.md":
                    linked.add(path)
                if fragment and path.suffix == ".md" and fragment not in anchors(path):
                    errors.append(where + ": no heading with that anchor")
    for page in pages[1:]:
        if page.resolve() not in linked:
            errors.append("%s: README.md does not link to it" % page.relative_to(root))
    return errors


def main():
    errors = problems(sys.argv[1])
    for error in errors:
        print("links: " + error)
    if not errors:
        print("links: every link between the documents leads somewhere")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
