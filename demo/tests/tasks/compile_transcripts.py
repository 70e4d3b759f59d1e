#!/usr/bin/env python3
"""Turns the readable dialogue transcripts of cases/*.txt into the cases that
demo/tests/run_transcript.py runs: NAME.in (the typed lines), NAME.out (the
expected output bytes) and NAME.setup, all in OUTDIR, with the fixture and the
expected dumps copied beside them.

A transcript is UTF-8 text; .in and .out are converted to Shift_JIS with
iconv's CP932, the bytes the program reads and writes in the C locale.

  #! exit N          expected exit status
  #! dump same       after the run the data file holds exactly the fixture
  #! dump FILE       ... or exactly FILE (beside the transcript; UTF-8 TSV,
                     as recman dump prints it, in customer-code order)
  #! engine FILE     run against the scripted test engine, which answers the
                     calls with the statuses listed in FILE (beside the
                     transcript), for failures the real engine cannot give
  everything else    the console as a person sees it with echo on:
    text«typed»      the output "text", then the line "typed" is typed and
                     Return pressed; the line end after it is not output
                     (redirected input is not echoed); «» is Return alone
    «^D»             console input ends here
    text|            "text" and its trailing blanks; the | is not output
    {{START}} {{MENU}} {{SEARCH}} {{NAV}}   screens that every run repeats

Usage: compile_transcripts.py OUTDIR FIXTURE TRANSCRIPT...
"""

import os
import re
import shutil
import subprocess
import sys

SCREENS = {
    "{{START}}": "リターンキーを押してプログラムを開始して下さい。  |\n",
    "{{MENU}}": (" |\n"
                 "CUSTMENU - Japanese customer file demo over RECLINK64\n |\n"
                 "<<< 顧客管理 デモ・プログラム >>>\n |\n"
                 "  1. 新しいレコードの追加\n"
                 "  2. 既存レコードの修正（コード指定）\n"
                 "  3. 既存レコードの削除（コード指定）\n"
                 "  4. レコードの検索\n"
                 "  5. プログラム終了\n |\n"
                 "番号を入力してください (1-5) :"),
    "{{SEARCH}}": ("データをキー順に検索します\n |\n"
                   "1. 顧客コード\n2. フリガナ\n3. 生年月日\n |\n"
                   "検索するキーを指定してください (1-3) :"),
    "{{NAV}}": "[N] 次ﾚｺｰﾄﾞ [P] 前ﾚｺｰﾄﾞ [F] 先頭ﾚｺｰﾄﾞ [L] 最終ﾚｺｰﾄﾞ [X] 検索終了",
}
INPUT = re.compile(r"^(.*)«(.*)»$")


def cp932(text, where):
    """Converts with iconv's CP932, the table the program and recman use."""
    done = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP932"], input=text.encode(),
                          capture_output=True)
    if done.returncode != 0:
        sys.exit("%s: text does not convert to CP932" % where)
    return done.stdout


def compile_one(path, outdir):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    setup = ["fixture = fixture.tsv"]
    while lines and lines[0].startswith("#! "):
        key, _, value = lines.pop(0)[3:].partition(" ")
        setup.append("%s = %s" % (key, value.strip()))
        if key in ("dump", "engine") and value.strip() != "same":
            shutil.copy(os.path.join(os.path.dirname(path), value.strip()), outdir)
    body = "\n".join(lines)
    for name, screen in SCREENS.items():
        body = body.replace(name, screen)
    lines = body.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    out, typed, ended = [], [], False
    for n, line in enumerate(lines, 1):
        m = INPUT.match(line)
        if m:
            if ended:
                sys.exit("%s: input after «^D»" % path)
            out.append(m.group(1))
            if m.group(2) == "^D":
                ended = True
            else:
                typed.append(m.group(2) + "\n")
        else:
            out.append((line[:-1] if line.endswith("|") else line) + "\n")
    name = os.path.splitext(os.path.basename(path))[0]
    base = os.path.join(outdir, name)
    for ext, data in ((".in", cp932("".join(typed), path)), (".out", cp932("".join(out), path)),
                      (".setup", "\n".join(setup + [""]).encode())):
        with open(base + ext, "wb") as f:
            f.write(data)


def main():
    outdir, fixture, transcripts = sys.argv[1], sys.argv[2], sys.argv[3:]
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    shutil.copy(fixture, os.path.join(outdir, "fixture.tsv"))
    for path in transcripts:
        compile_one(path, outdir)


if __name__ == "__main__":
    main()
