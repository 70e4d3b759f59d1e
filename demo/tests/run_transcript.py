#!/usr/bin/env python3
"""Runs CUSTMENU on one dialogue transcript and compares what it writes.

A transcript is a set of files beside each other, named after the case:

  NAME.in      the input bytes, exactly as typed (Shift_JIS, LF line ends)
  NAME.out     the expected output bytes (Shift_JIS, LF line ends; a Windows
               run's CR LF is turned into LF before the comparison)
  NAME.setup   optional "key = value" lines:
                 fixture = FILE.tsv   data file made with recman create/load
                                      from this TSV (beside the case); "none"
                                      (the default) runs with no data file
                 exit = N             expected exit status (default 0)
                 exit.windows = N     ... under Windows, when it differs
                 engine = FILE        run against the scripted test engine
                                      instead of the real one: FILE (beside
                                      the case) lists the status of each
                                      engine call, one a line, then 0s
                 locale = C.UTF-8     run in this locale (default C); .in
                                      and .out are then in its encoding.
                                      Such cases are not registered in a
                                      Windows tree
                 dump = FILE.tsv      after the run, `recman dump` of the
                                      data file must print exactly FILE
                                      ("same": the fixture itself)

The data file lies at WORK/SAMPLEDATA/SAMPLEDATA.MKD and the program runs in
WORK/a/b/c/d, four levels below, where its relative path leads. With
--server DIR (a test server's folder, scripts/pg-cluster) the data file is
made on that server and WORK/SAMPLEDATA/SAMPLEDATA.MKD is the link to it:
the program runs unchanged against a server file.

To add a case: write NAME.in and NAME.out (e.g. draft the output in UTF-8 and
convert it with `iconv -f UTF-8 -t CP932`), add NAME.setup when needed; the
CMake function custmenu_add_transcripts() registers every NAME.in of a folder.
"""

import argparse
import difflib
import os
import shutil
import subprocess
import sys
import time


# The customer file's one definition, which recman create --layout takes and
# the file then keeps (so load and dump need no --fields). It is copied into
# the work folder and named relative to it, as recman under wine takes it.
LAYOUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample", "customers.layout")
CREATE = ["--layout", "customers.layout"]
DATA = os.path.join("SAMPLEDATA", "SAMPLEDATA.MKD")
RUN = os.path.join("a", "b", "c", "d")
SCRIPT_VARIABLE = "CUSTMENU_TEST_ENGINE_SCRIPT"


def read_setup(path):
    setup = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    key, _, value = line.partition("=")
                    setup[key.strip()] = value.strip()
    return setup


def shown(data, encoding):
    return data.decode(encoding, errors="backslashreplace").replace("\r", "\\r")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--case", required=True, help="path of the case without extension")
    ap.add_argument("--program", required=True)
    ap.add_argument("--libraries", default="", help="the interface library (';'-separated)")
    ap.add_argument("--scripted-engine", default="")
    ap.add_argument("--recman", default="")
    ap.add_argument("--emulator", default="")
    ap.add_argument("--launcher", default="", help="Windows: reports the full exit status")
    ap.add_argument("--work", required=True)
    ap.add_argument("--server", default="", help="a test server's folder: the data file goes there")
    a = ap.parse_args()

    windows = a.program.lower().endswith(".exe")
    emulator = a.emulator.split() if a.emulator else []
    case_dir = os.path.dirname(os.path.abspath(a.case))
    setup = read_setup(a.case + ".setup")
    locale = setup.get("locale", "C")

    work = os.path.abspath(a.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "SAMPLEDATA"))
    run_dir = os.path.join(work, RUN)
    os.makedirs(run_dir)

    env = dict(os.environ, LC_ALL=locale, LANG=locale)
    create = ["create", DATA] + CREATE
    if a.server:
        with open(os.path.join(a.server, "conninfo"), encoding="utf-8") as f:
            conninfo = f.read().strip()
        pgpass = os.path.join(os.path.abspath(a.server), "pgpass")
        # A Windows program is told where the file is as a Windows user would
        # write it: wine's drive Z: is the Linux root.
        env["PGPASSFILE"] = "Z:" + pgpass.replace("/", "\\") if windows else pgpass
        # A name of the run's own: the server lives as long as the test run.
        name = ("cm_%s_%d_%d" % (os.path.basename(a.case), os.getpid(), int(time.time())))[:48].lower()
        create = ["create", DATA, "--server", conninfo, "--name", name] + CREATE

    fixture = setup.get("fixture", "none")
    if fixture != "none":
        shutil.copy(os.path.join(case_dir, fixture), os.path.join(work, "fixture.tsv"))
        shutil.copy(LAYOUT, os.path.join(work, "customers.layout"))
        recman = emulator + [os.path.abspath(a.recman)]
        for step in (create, ["load", DATA, "fixture.tsv"]):
            done = subprocess.run(recman + step, cwd=work, capture_output=True, timeout=120, env=env)
            if done.returncode != 0:
                sys.exit("recman %s failed with exit status %d: %s%s" % (
                    step[0], done.returncode, done.stdout.decode(errors="replace"),
                    done.stderr.decode(errors="replace")))

    program = os.path.abspath(a.program)
    env.pop(SCRIPT_VARIABLE, None)
    if "engine" in setup:
        # A private bin folder: the program, the interface library and the
        # scripted engine under the real engine's name.
        bin_dir = os.path.join(work, "bin")
        os.makedirs(bin_dir)
        for f in [a.program] + [l for l in a.libraries.split(";") if l]:
            shutil.copy(f, bin_dir)
        engine_dir, engine_file = os.path.split(a.scripted_engine)
        shutil.copy(a.scripted_engine, os.path.join(bin_dir, engine_file))
        program = os.path.join(bin_dir, os.path.basename(a.program))
        shutil.copy(os.path.join(case_dir, setup["engine"]), os.path.join(run_dir, "engine-script"))
        env[SCRIPT_VARIABLE] = "engine-script"  # relative: the same path under wine

    with open(a.case + ".in", "rb") as f:
        stdin = f.read()
    if windows:
        stdin = stdin.replace(b"\n", b"\r\n")
    command = emulator + ([os.path.abspath(a.launcher)] if windows and a.launcher else []) + [program]
    done = subprocess.run(command, cwd=run_dir, input=stdin, capture_output=True, timeout=120,
                          env=env)
    out = done.stdout.replace(b"\r\n", b"\n") if windows else done.stdout
    status = done.returncode
    if windows and a.launcher:
        with open(os.path.join(run_dir, "exit-status"), encoding="ascii") as f:
            status = int(f.read())

    encoding = "utf-8" if "UTF-8" in locale.upper().replace("UTF8", "UTF-8") else "cp932"
    failed = []
    with open(a.case + ".out", "rb") as f:
        expected = f.read()
    if out != expected:
        diff = difflib.unified_diff(shown(expected, encoding).splitlines(keepends=True),
                                    shown(out, encoding).splitlines(keepends=True),
                                    "expected", "actual")
        failed.append("output differs:\n" + "".join(diff))
    want = int(setup.get("exit.windows" if windows else "exit", setup.get("exit", "0")))
    if status != want:
        failed.append("exit status %d, expected %d" % (status, want))

    if "dump" in setup:
        dump = subprocess.run(emulator + [os.path.abspath(a.recman), "dump", DATA],
                              cwd=work, capture_output=True, timeout=120, env=env)
        got = dump.stdout.decode("utf-8", errors="backslashreplace").replace("\r\n", "\n")
        source = os.path.join(case_dir, fixture if setup["dump"] == "same" else setup["dump"])
        with open(source, encoding="utf-8") as f:
            want_dump = f.read()
        if dump.returncode != 0 or got != want_dump:
            diff = difflib.unified_diff(want_dump.splitlines(keepends=True),
                                        got.splitlines(keepends=True), source, "recman dump")
            failed.append("data file afterwards differs:\n" + "".join(diff)
                          + dump.stderr.decode(errors="replace"))

    if failed:
        sys.stderr.write("\n".join(failed) + "\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
