#!/usr/bin/env python3
"""The order bench: ORDRL (the interface library) against ORDIX (GnuCOBOL's
indexed files), the same work on the same records, side by side.

Each operation runs on both sides back to back, the side that goes first
alternating from round to round; each time is a whole process's wall time and
the median round counts. A write (load, update) is timed until its changes are
durable: ORDRL's End Transaction syncs; for ORDIX, whose writes reach the file
at CLOSE, the clock stops after the runner has fsynced each of the file's parts.
N readers: the wall time from the start of the first until the last one ends.

Both programs print a checksum line per run; the run fails (exit 1) when a
program fails or the two sides' checksums differ, smoke runs included. A ratio
that misses its goal is printed, never failed.

--fault checksum|call makes one side go wrong on purpose (its own test).
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

FULL = {"records": 100_000, "calls": 100_000, "rounds": 5}
SMOKE = {"records": 2_000, "calls": 2_000, "rounds": 3}
READER_COUNTS = (1, 2, 4)
SIDES = ("reclink", "indexed")

# operation: (goal, RECLINK's guarantee, the indexed file's guarantee)
READ_GUARANTEE = "reads only"
WRITE_RECLINK = "durable at each End Transaction (1000)"
WRITE_INDEXED = "durable at CLOSE + fsync, none before"
GOALS = {
    "load": 1.0,
    "random reads, key 0": 1.0,
    "full browse, key 0": 1.0,
    "full browse, key 1": 1.0,
    "random updates": 1.5,
    "readers": 1.0,
}


class BenchFailure(Exception):
    pass


def compile_programs(args, work):
    programs = {}
    reclink = os.path.join(work, "ordrl")
    run([args.cobc, "-x", "-Wall", "-O2", "-I", args.source, "-I", args.copybooks,
         "-o", reclink, os.path.join(args.source, "ORDRL.cob"),
         "-fstatic-call", "-L", args.library_dir, "-lRECLINK64",
         "-Q", f"-Wl,--no-as-needed,-rpath,{args.library_dir}"], "cobc ORDRL")
    indexed = os.path.join(work, "ordix")
    run([args.cobc, "-x", "-Wall", "-O2", "-I", args.source,
         "-o", indexed, os.path.join(args.source, "ORDIX.cob")], "cobc ORDIX")
    programs["reclink"] = reclink
    programs["indexed"] = indexed
    return programs


def run(command, what):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise BenchFailure(f"{what} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout


def checksum_of(output, what):
    lines = [line for line in output.splitlines() if line.startswith("checksum ")]
    if len(lines) != 1:
        raise BenchFailure(f"{what}: no checksum line in\n{output}")
    return lines[0]


def parts_of(path):
    folder, name = os.path.split(path)
    return [os.path.join(folder, entry) for entry in sorted(os.listdir(folder or "."))
            if entry == name or entry.startswith(name + ".")]


def sync_file(path):
    for part in parts_of(path):
        descriptor = os.open(part, os.O_RDONLY)
        try:
            os.fsync(descriptor)
        finally:
            os.close(descriptor)
    descriptor = os.open(os.path.dirname(path) or ".", os.O_RDONLY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


def remove_file(path):
    for part in parts_of(path):
        os.remove(part)


class Bench:
    def __init__(self, args, programs, work, sizes):
        self.args = args
        self.programs = programs
        self.sizes = sizes
        self.files = {
            "reclink": os.path.join(work, "orders.dat"),
            "indexed": os.path.join(work, "orders.idx"),
        }
        self.rows = []

    def command(self, side, operation, seed=1):
        path = self.files[side]
        if self.args.fault == "call" and side == "reclink" and operation == "read":
            path += ".missing"
        if self.args.fault == "checksum" and side == "indexed" and operation == "read":
            seed += 1
        return [self.programs[side], operation, path, str(self.sizes["records"]),
                str(self.sizes["calls"]), str(seed)]

    def timed(self, side, operation, seed, readers=1):
        """Wall seconds of `readers` processes started together, and their checksums."""
        durable = operation in ("load", "update") and side == "indexed"
        if operation == "load":
            remove_file(self.files[side])
        started = time.perf_counter()
        processes = [subprocess.Popen(self.command(side, operation, seed + i),
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                     for i in range(readers)]
        outputs = [p.communicate()[0] for p in processes]
        if durable:
            sync_file(self.files[side])
        seconds = time.perf_counter() - started
        for p, output in zip(processes, outputs):
            if p.returncode != 0:
                raise BenchFailure(f"{side} {operation} failed ({p.returncode}):\n{output}")
        return seconds, [checksum_of(o, f"{side} {operation}") for o in outputs]

    def measure(self, label, operation, readers=1):
        times = {side: [] for side in SIDES}
        for round_index in range(self.sizes["rounds"]):
            order = SIDES if round_index % 2 == 0 else tuple(reversed(SIDES))
            seed = 1000 + 17 * round_index
            sums = {}
            for side in order:
                seconds, sums[side] = self.timed(side, operation, seed, readers)
                times[side].append(seconds)
            if sums["reclink"] != sums["indexed"]:
                raise BenchFailure(f"{label}: checksums differ in round {round_index + 1}:\n"
                                   f"  reclink: {sums['reclink']}\n  indexed: {sums['indexed']}")
        reclink = statistics.median(times["reclink"])
        indexed = statistics.median(times["indexed"])
        goal = GOALS["readers" if readers > 1 or label.startswith("1 reader") else label]
        write = operation in ("load", "update")
        self.rows.append((label, reclink, indexed, reclink / indexed, goal,
                          WRITE_RECLINK if write else READ_GUARANTEE,
                          WRITE_INDEXED if write else READ_GUARANTEE))
        return self.rows[-1]

    def run_all(self):
        self.measure("load", "load")
        self.measure("random reads, key 0", "read")
        self.measure("full browse, key 0", "browse0")
        self.measure("full browse, key 1", "browse1")
        for readers in READER_COUNTS:
            self.measure(f"{readers} reader{'s' if readers > 1 else ''} at once", "read", readers)
        self.measure("random updates", "update")

    def print_table(self):
        print(f"order bench: {self.sizes['records']} records of 64 bytes, 3 keys; "
              f"{self.sizes['calls']} calls per read or update run; median of {self.sizes['rounds']} rounds")
        print("RECLINK side: ORDRL built with -fstatic-call (CALL \"_BTRV\" bound at link time), "
              "a transaction per 1000 inserts or updates; indexed side: ORDIX, "
              + indexed_handler(self.args.cobc))
        print(f"{'operation':<24}{'RECLINK s':>11}{'indexed s':>11}{'ratio':>8}{'goal':>7}  "
              f"{'RECLINK guarantee':<40}indexed guarantee")
        for label, reclink, indexed, ratio, goal, g_reclink, g_indexed in self.rows:
            missed = "  (goal missed)" if ratio > goal else ""
            print(f"{label:<24}{reclink:>11.3f}{indexed:>11.3f}{ratio:>8.2f}{goal:>7.2f}  "
                  f"{g_reclink:<40}{g_indexed}{missed}")


def indexed_handler(cobc):
    info = subprocess.run([cobc, "--info"], capture_output=True, text=True).stdout
    for line in info.splitlines():
        if "indexed file handler" in line.lower():
            return "GnuCOBOL indexed file handler " + line.split(":", 1)[1].strip()
    return "GnuCOBOL indexed files"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cobc", required=True)
    parser.add_argument("--source", required=True, help="the bench's programs and copybooks")
    parser.add_argument("--copybooks", required=True, help="examples/cobol")
    parser.add_argument("--library-dir", required=True, help="where libRECLINK64.so is")
    parser.add_argument("--work", required=True)
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--fault", choices=("checksum", "call"))
    args = parser.parse_args()
    sizes = SMOKE if args.smoke else FULL
    os.makedirs(args.work, exist_ok=True)
    try:
        programs = compile_programs(args, args.work)
        bench = Bench(args, programs, args.work, sizes)
        try:
            bench.run_all()
        finally:
            bench.print_table()
    except BenchFailure as failure:
        print(f"cobol_bench: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
