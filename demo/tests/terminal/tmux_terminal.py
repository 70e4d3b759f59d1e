"""A real terminal for tests: one program in a tmux pane of a private tmux
server, typed at with send-keys and read with capture-pane, as a person would
see it. The program's exit status is written to a file when it ends.

  with Terminal(command, cwd, locale="C.UTF-8") as t:
      t.expect("番号を入力してください")   # waits until the text is on screen
      t.type("1")                          # the text, then Return
      t.status()                           # waits for the end, the exit status

expect() looks only at what appeared since the last type(), so a text that
was on the screen before a key press never satisfies a wait after it.
"""

import argparse
import os
import shlex
import shutil
import subprocess
import tempfile
import time
import unicodedata


def customer_layout():
    """recman create's arguments for the customer file: its one definition,
    demo/sample/customers.layout, which the file then keeps (so load and
    dump need no --fields)."""
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
    return ["--layout", os.path.join(os.path.abspath(root), "demo", "sample", "customers.layout")]


CREATE = customer_layout()


def sample_data_folder():
    """Reads --program, --recman, --sample and --work, and lays WORK out as the
    program expects it: WORK/SAMPLEDATA/SAMPLEDATA.MKD made from the sample
    with recman, and WORK/run/x64/Release/bin, four levels below, to run it
    from. Returns the arguments (program and recman made absolute), the data
    file and the folder to run in."""
    ap = argparse.ArgumentParser()
    for name in ("program", "recman", "sample", "work"):
        ap.add_argument("--" + name, required=True)
    a = ap.parse_args()
    a.program, a.recman = os.path.abspath(a.program), os.path.abspath(a.recman)
    work = os.path.abspath(a.work)
    shutil.rmtree(work, ignore_errors=True)
    data = os.path.join(work, "SAMPLEDATA", "SAMPLEDATA.MKD")
    run_dir = os.path.join(work, "run", "x64", "Release", "bin")
    os.makedirs(os.path.dirname(data))
    os.makedirs(run_dir)
    for step in (["create", data] + CREATE, ["load", data, a.sample]):
        subprocess.run([a.recman] + step, check=True, capture_output=True, timeout=60)
    return a, data, run_dir


def columns(text):
    """Terminal columns of text: wide and full-width characters take two."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


class Terminal:
    def __init__(self, command, cwd, locale="C.UTF-8", width=100, height=50, timeout=20):
        # A short folder of its own: a socket path has a small length limit.
        self.private = tempfile.mkdtemp(prefix="term.")
        self.socket = os.path.join(self.private, "sock")
        self.status_file = os.path.join(self.private, "exit-status")
        self.timeout = timeout
        self.mark = 0
        self.env = dict(os.environ, LANG=locale, LC_ALL=locale)
        self.env.pop("TMUX", None)
        conf = os.path.join(self.private, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g history-limit 50000\nset -g status off\n")
        shell = "%s; echo $? >%s" % (" ".join(shlex.quote(c) for c in command),
                                      shlex.quote(self.status_file))
        self._tmux("-f", conf, "new-session", "-d", "-x", str(width), "-y", str(height),
                   "-c", os.path.abspath(cwd), "sh", "-c", shell)

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket] + list(args), env=self.env,
                              check=True, capture_output=True, timeout=30).stdout.decode("utf-8")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=self.env,
                       capture_output=True, timeout=30)
        shutil.rmtree(self.private, ignore_errors=True)

    def _cursor_line(self):
        history, y = self._tmux("display-message", "-p", "#{history_size} #{cursor_y}").split()
        return int(history) + int(y)

    def lines(self):
        """Every line written so far, scrollback included, trailing blanks cut."""
        text = self._tmux("capture-pane", "-p", "-J", "-S", "-", "-E", "-")
        return [line.rstrip() for line in text.split("\n")]

    def typed_line(self):
        """The line on which the last type() was typed: its prompt and answer."""
        return self.lines()[self.mark]

    def since_mark(self):
        return self.lines()[self.mark:]

    def expect(self, text):
        """Waits until text shows in what appeared since the last type()."""
        deadline = time.time() + self.timeout
        while True:
            shown = "\n".join(self.since_mark())
            if text in shown:
                return shown
            if time.time() > deadline:
                raise AssertionError("never shown: %r\n--- screen since the last key press:\n%s"
                                     % (text, shown))
            time.sleep(0.05)

    def type(self, text):
        """Types text (UTF-8, as the terminal delivers it) and presses Return."""
        self.mark = self._cursor_line()
        if text:
            self._tmux("send-keys", "-l", text)
        self._tmux("send-keys", "Enter")

    def status(self):
        """Waits for the program to end and gives its exit status."""
        deadline = time.time() + self.timeout
        while not os.path.exists(self.status_file) or not open(self.status_file).read().strip():
            if time.time() > deadline:
                raise AssertionError("the program did not end:\n" + "\n".join(self.since_mark()))
            time.sleep(0.05)
        return int(open(self.status_file).read())
