#!/usr/bin/env python3
"""The terminal closes under a running CUSTMENU: its input has ended, so the
program must end the run as choice 5 does (close the data file, exit with the
status of the close), not die of the hangup signal.

The program runs in a tmux pane under a small wrapper that stands for the
user's shell: like an interactive shell whose terminal goes away, it passes
the hangup signal on to the program, outlives it and writes down how it
ended. At one prompt of each kind the test hangs the wrapper up and then
kills the pane; the signal goes first, so that a program that dies of it
cannot slip out through the end of its input instead.

Usage: hangup.py --program CUSTMENU --recman RECMAN --sample TSV --work DIR
       hangup.py --wrap STATUS_FILE PROGRAM   (run by the test inside the pane)
"""

import os
import signal
import subprocess
import sys
import time

from tmux_terminal import Terminal, sample_data_folder

MENU_PROMPT = "番号を入力してください (1-5) :"

# Where the terminal is closed: the lines typed before, then the text that
# shows the program is waiting at that prompt.
CASES = [
    ("menu prompt", [], MENU_PROMPT),
    ("field of a new record", ["1", "300001"], "氏名 (14) :"),
    ("navigation key", ["4", "1", ""], "[X] 検索終了"),
]


def wrap(status_file, program):
    child = subprocess.Popen([program])
    with open(status_file + ".pid", "w") as f:
        f.write(str(os.getpid()))
    signal.signal(signal.SIGHUP, lambda *_: child.send_signal(signal.SIGHUP))
    code = child.wait()
    with open(status_file, "w") as f:
        f.write("exit %d" % code if code >= 0 else "signal %d" % -code)


def hang_up_at(program, run_dir, typed, waiting_text):
    status_file = os.path.join(run_dir, "ended")
    for f in (status_file, status_file + ".pid"):
        if os.path.exists(f):
            os.remove(f)
    with Terminal([sys.executable, os.path.abspath(__file__), "--wrap", status_file, program],
                  cwd=run_dir) as t:
        t.expect("リターンキーを押してプログラムを開始して下さい。")
        t.type("")
        t.expect(MENU_PROMPT)
        for line in typed:
            t.type(line)
        t.expect(waiting_text)
        with open(status_file + ".pid") as f:
            os.kill(int(f.read()), signal.SIGHUP)
        time.sleep(0.3)
    # Leaving the block kills the tmux server, and with it the terminal.
    deadline = time.time() + 20
    while not os.path.exists(status_file) or not open(status_file).read():
        if time.time() > deadline:
            return "still running 20 s after the hangup"
        time.sleep(0.05)
    return open(status_file).read()


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--wrap":
        wrap(sys.argv[2], sys.argv[3])
        return
    a, data, run_dir = sample_data_folder()
    recman = a.recman

    failures = []
    for name, typed, waiting_text in CASES:
        ended = hang_up_at(os.path.abspath(a.program), run_dir, typed, waiting_text)
        if ended != "exit 0":
            failures.append("hangup at the %s: %s, expected exit 0 after the close" % (name, ended))
    if subprocess.run([recman, "check", data], capture_output=True).returncode != 0:
        failures.append("recman check finds the data file damaged after the hangups")
    if failures:
        sys.exit("hangup: " + "; ".join(failures))


if __name__ == "__main__":
    main()
