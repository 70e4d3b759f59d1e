#!/usr/bin/env python3
"""Runs the GnuCOBOL block of docs/cobol.md exactly as the page has it.

    run_readme_block.py PAGE SOURCE_DIR BIN_DIR WORK_DIR

The block is the first fenced block after the heading below. It is meant to
be pasted at the top of a clone whose native tree is built; here it runs in a
stand-in clone under WORK_DIR whose entries link to SOURCE_DIR's and whose
build/native/bin links to BIN_DIR, the tree under test. It runs in a fresh
shell (a bare environment) that stops at the first failing command, so every
compile, create, run and dump must succeed; and each CUSTDEMO run must show
exit status 0.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys

HEADING = "## GnuCOBOL (3.1.2) on Linux"
SUCCESS = "CUSTDEMO: every call gave the expected status"


def readme_block(readme):
    lines = pathlib.Path(readme).read_text().splitlines()
    try:
        start = lines.index(HEADING)
    except ValueError:
        sys.exit(f"{readme}: no heading {HEADING!r}")
    block = None
    for number in range(start + 1, len(lines)):
        line = lines[number]
        if block is None and line.startswith("#"):
            break  # the next heading: the section has no block
        if line.startswith("```"):
            if block is None:
                block = []
            else:
                return "\n".join(block) + "\n"
        elif block is not None:
            block.append(line)
    sys.exit(f"{readme}: no complete fenced block under {HEADING!r}")


def main(readme, source_dir, bin_dir, work_dir):
    block = readme_block(readme)
    work = pathlib.Path(work_dir)
    shutil.rmtree(work, ignore_errors=True)
    clone = work / "clone"
    (clone / "build" / "native").mkdir(parents=True)
    (work / "tmp").mkdir()
    for entry in pathlib.Path(source_dir).iterdir():
        if entry.name not in ("build", ".git"):
            (clone / entry.name).symlink_to(entry.resolve())
    (clone / "build" / "native" / "bin").symlink_to(pathlib.Path(bin_dir).resolve())

    cobc = shutil.which("cobc")
    if not cobc:
        sys.exit("cobc is not on PATH")
    path = os.pathsep.join([os.path.dirname(cobc), "/usr/local/bin", "/usr/bin", "/bin"])
    environment = {"PATH": path, "HOME": str(work), "TMPDIR": str(work / "tmp"),
                   "LANG": "C.UTF-8"}
    result = subprocess.run(["bash", "-e"], input=block, cwd=clone, env=environment,
                            capture_output=True, text=True, timeout=600)
    print(result.stdout, end="")
    print(result.stderr, end="", file=sys.stderr)
    failures = []
    if result.returncode != 0:
        failures.append(f"the block stopped with status {result.returncode}")
    statuses = re.findall(r"^exit status (\d+)$", result.stdout, re.M)
    runs = result.stdout.count(SUCCESS)
    if len(statuses) < 3 or any(status != "0" for status in statuses):
        failures.append(f"exit statuses shown: {statuses}; expected 0 for each of the three ways")
    if runs != len(statuses):
        failures.append(f"{runs} CUSTDEMO run(s) succeeded, {len(statuses)} exit status(es) shown")
    for failure in failures:
        print(f"run_readme_block: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
