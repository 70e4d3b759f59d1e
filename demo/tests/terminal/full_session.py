#!/usr/bin/env python3
"""A whole session in a real terminal, in a UTF-8 locale, over a copy of the
sample data: add a customer whose name is typed in Japanese, find it by its
reading, change its address, delete it and end the program. Every step is
checked on the screen as a person sees it (texts, answers on their prompt's
line, the colons of a record lined up), and afterwards the data file must be
exactly as it started.

Usage: full_session.py --program CUSTMENU --recman RECMAN --sample TSV --work DIR
"""

import os
import subprocess
import sys

from tmux_terminal import Terminal, columns, sample_data_folder

MENU_PROMPT = "番号を入力してください (1-5) :"
LABELS = ["顧客コード", "氏名", "フリガナ", "郵便番号", "住所１", "住所２", "生年月日"]

NEW = {"code": "200001", "name": "新井花子", "reading": "ｱﾗｲ ﾊﾅｺ", "postal": "105-0011",
       "address1": "東京都港区芝公園9-9", "birth": "1990.10.10"}
# The new address is typed longer than its 30 bytes: the field keeps the first
# 15 double-byte characters (30 CP932 bytes, though 45 bytes in UTF-8).
TYPED_ADDRESS = "大阪府大阪市北区中之島一丁目一番一号中央ビル"
MOVED = "大阪府大阪市北区中之島一丁目一"


def record_lines(shown, numbered):
    """The seven lines of a record display on the screen, checked for order
    and for the colon standing in one column (column 12, or 15 numbered)."""
    lines = shown.split("\n")
    first = "1. " + LABELS[0] if numbered else LABELS[0]
    starts = [i for i, l in enumerate(lines) if l.startswith(first)]
    assert starts, "no record display in:\n" + shown
    block = lines[starts[-1]:starts[-1] + 7]
    colon = 15 if numbered else 12
    for n, (line, label) in enumerate(zip(block, LABELS), 1):
        expected = ("%d. " % n if numbered else "") + label
        assert line.startswith(expected), "line %d of the record is %r" % (n, line)
        head = line.split(":", 1)[0] + ":"
        assert columns(head) == colon, "colon of %r in column %d, not %d" % (
            line, columns(head), colon)
    return block


def field(block, n):
    return block[n - 1].split(": ", 1)[1] if ": " in block[n - 1] else ""


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def session(t):
    t.expect("リターンキーを押してプログラムを開始して下さい。")
    t.type("")
    shown = t.expect(MENU_PROMPT)
    for line in ("<<< 顧客管理 デモ・プログラム >>>", "  1. 新しいレコードの追加",
                 "  4. レコードの検索", "  5. プログラム終了"):
        check(line in shown.split("\n"), "menu line %r missing:\n%s" % (line, shown))

    # Add: every answer typed as UTF-8 stands on its prompt's line.
    t.type("1")
    answers = (("顧客コード (6) :", NEW["code"]), ("氏名 (14) :", NEW["name"]),
               ("フリガナ (10) :", NEW["reading"]), ("郵便番号 (8) :", NEW["postal"]),
               ("住所１ (30) :", NEW["address1"]), ("住所２ (30) :", ""),
               ("生年月日 [西暦YYYY.MM.DD] (10) :", NEW["birth"]))
    nexts = [p for p, _ in answers[1:]] + ["登録を続けますか ? (Y/N)"]
    for (prompt, answer), following in zip(answers, nexts):
        t.expect(prompt)
        t.type(answer)
        shown = t.expect(following)
        check(t.typed_line() == prompt + answer,
              "answer not on its prompt's line: %r" % t.typed_line())
    check("登録されました" in shown, "no success message after the add:\n" + shown)
    t.type("n")
    t.expect(MENU_PROMPT)

    # Search by reading (key 1) from the start of the new reading.
    t.type("4")
    t.expect("検索するキーを指定してください (1-3) :")
    t.type("2")
    t.expect("検索を開始する値を入力してください :")
    t.type("ｱﾗｲ")
    block = record_lines(t.expect("[X] 検索終了"), numbered=False)
    check(field(block, 1) == NEW["code"] and field(block, 2) == NEW["name"]
          and field(block, 3) == NEW["reading"] and field(block, 5) == NEW["address1"]
          and field(block, 7) == NEW["birth"], "search shows another record:\n" + "\n".join(block))
    t.type("x")
    t.expect(MENU_PROMPT)

    # Modify the first address line, typing more than fits.
    t.type("2")
    t.expect("修正するレコードの顧客コード :")
    t.type(NEW["code"])
    block = record_lines(t.expect("修正する項目番号 (1-7, 0=修正終了) :"), numbered=True)
    check(field(block, 5) == NEW["address1"], "modify shows %r" % block[4])
    t.type("5")
    t.expect("住所１ (30) :")
    t.type(TYPED_ADDRESS)
    block = record_lines(t.expect("修正する項目番号 (1-7, 0=修正終了) :"), numbered=True)
    check(field(block, 5) == MOVED and field(block, 2) == NEW["name"],
          "the edit is not shown:\n" + "\n".join(block))
    t.type("0")
    shown = t.expect("修正を続けますか ? (Y/N)")
    check("変更されました" in shown, "no success message after the update:\n" + shown)
    t.type("n")
    t.expect(MENU_PROMPT)

    # Delete it; the record shown carries the changed address.
    t.type("3")
    t.expect("削除するレコードの顧客コード :")
    t.type(NEW["code"])
    block = record_lines(t.expect("削除しますか (Y/N)"), numbered=False)
    check(field(block, 5) == MOVED, "delete shows %r" % block[4])
    t.type("y")
    shown = t.expect("削除を続けますか ? (Y/N)")
    check("削除されました" in shown, "no success message after the delete:\n" + shown)
    t.type("n")
    t.expect(MENU_PROMPT)
    t.type("5")
    status = t.status()
    check(status == 0, "exit status %d, expected 0" % status)


def main():
    a, data, run_dir = sample_data_folder()
    recman = a.recman

    with Terminal([os.path.abspath(a.program)], cwd=run_dir) as t:
        try:
            session(t)
        except AssertionError as e:
            sys.exit("full session: %s" % e)

    dump = subprocess.run([recman, "dump", data], capture_output=True,
                          check=True).stdout.decode("utf-8")
    with open(a.sample, encoding="utf-8") as f:
        if dump != f.read():
            sys.exit("full session: the data file did not end as it started:\n" + dump)


if __name__ == "__main__":
    main()
