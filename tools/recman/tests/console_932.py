#!/usr/bin/env python3
"""recman.exe on a code-page-932 console (wine's console in a real terminal,
tmux): `dump` shows the Japanese text as it is in the file, an error on
standard error follows it in order, and the same dump redirected to a file
from that console writes the UTF-8 bytes of the source lines unchanged.

Usage: console_932.py --recman RECMAN.EXE --sample TSV --work DIR
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "demo", "tests", "terminal"))
from tmux_terminal import Terminal  # noqa: E402

# The customer file's one definition; the file keeps it, so load and dump need no --fields.
LAYOUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "demo", "sample",
                      "customers.layout")

LINES = 4  # the sample's first lines: names, readings and addresses in kanji and kana


def main():
    ap = argparse.ArgumentParser()
    for name in ("recman", "sample", "work"):
        ap.add_argument("--" + name, required=True)
    a = ap.parse_args()
    work = os.path.abspath(a.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(a.recman, os.path.join(work, "recman.exe"))
    with open(a.sample, "rb") as f:
        sample = b"".join(f.readlines()[:LINES])
    with open(os.path.join(work, "sample.tsv"), "wb") as f:
        f.write(sample)
    shutil.copy(LAYOUT, os.path.join(work, "customers.layout"))
    for step in (["create", "sample.mkd", "--layout", "customers.layout"],
                 ["load", "sample.mkd", "sample.tsv"]):
        subprocess.run(["wine", "recman.exe"] + step, cwd=work, check=True, capture_output=True,
                       stdin=subprocess.DEVNULL, timeout=120)

    dump = "recman.exe dump sample.mkd"
    script = "chcp 932 >nul & %s & recman.exe stat nosuch.mkd & %s >redirected.txt" % (dump, dump)
    # The pane stays open after the session until Return, for reading it.
    keep = 'wine cmd /c "$0"; status=$?; echo "session ended"; read answer; exit $status'
    with Terminal(["sh", "-c", keep, script], work, width=200, timeout=60) as t:
        shown = t.expect("session ended").split("\n")
        t.type("")
        assert t.status() == 0, "the console session failed:\n" + "\n".join(shown)

    # Tabs become spaces on the screen: compare the fields, not the spacing.
    def squeezed(line):
        return "".join(line.split())
    want = [squeezed(line) for line in sample.decode("utf-8").splitlines()]
    got = [squeezed(line) for line in shown if line.strip()][:-1]
    error = "recman:stat:nosuch.mkd:status12(filenotfound)"
    assert got[:len(want) + 1] == want + [error], \
        "the console shows:\n%s\nexpected the sample's lines, then the error" % "\n".join(shown)
    with open(os.path.join(work, "redirected.txt"), "rb") as f:
        redirected = f.read()
    assert redirected == sample, "redirected dump: %r, expected the sample's bytes %r" % (redirected, sample)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as e:
        sys.stderr.write("%s\n" % e)
        sys.exit(1)
