#!/usr/bin/env python3
"""CUSTMENU in a real terminal (tmux, UTF-8 locale) over a copy of the sample
data: Return at the start message, the main menu read off the screen as a
person sees it, the cursor right after the menu prompt, then choice 5 and exit
status 0.

Usage: menu_terminal.py --program CUSTMENU --recman RECMAN --sample TSV --work DIR
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "terminal"))
from tmux_terminal import Terminal, columns, sample_data_folder  # noqa: E402

MENU = ["<<< 顧客管理 デモ・プログラム >>>",
        "",
        "  1. 新しいレコードの追加",
        "  2. 既存レコードの修正（コード指定）",
        "  3. 既存レコードの削除（コード指定）",
        "  4. レコードの検索",
        "  5. プログラム終了",
        "",
        "番号を入力してください (1-5) :"]


def main():
    a, data, run_dir = sample_data_folder()

    with Terminal([os.path.abspath(a.program)], run_dir, locale="C.UTF-8") as t:
        t.expect("リターンキーを押してプログラムを開始して下さい。")
        t.type("")
        shown = t.expect(MENU[-1]).split("\n")
        start = shown.index(MENU[0])
        assert shown[start:start + len(MENU)] == MENU, \
            "the menu on the screen:\n" + "\n".join(shown)
        banner = shown[start - 2]
        assert banner.strip() and shown[start - 1] == "" and shown[start - 3] == "", \
            "no banner between empty lines above the title:\n" + "\n".join(shown)
        # The prompt's 30 Shift_JIS bytes are 30 columns: the cursor waits
        # right after its colon, on the prompt's line.
        x = int(t._tmux("display-message", "-p", "#{cursor_x}").strip())
        assert x == columns(MENU[-1]) == 30, "cursor in column %d after the prompt" % x
        t.type("5")
        status = t.status()
        assert status == 0, "exit status %d" % status
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as e:
        sys.stderr.write("%s\n" % e)
        sys.exit(1)
