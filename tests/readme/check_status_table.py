#!/usr/bin/env python3
"""The engine reference's table of statuses against client_api.h.

The page holds one table whose header starts with "| Status |". Each of its
rows must name an ENGINE_STATUS_* code of the header with the header's value
and the copybook name RL-ST-<the same words>, and every code of the header
must have its row. Usage: check_status_table.py docs/reference.md client_api.h
"""
import re
import sys


def header_codes(text):
    return {name: int(value) for name, value in
            re.findall(r"^#define ENGINE_STATUS_(\w+) \(?(-?\d+)\)?", text, re.M)}


def status_tables(text):
    """Every table in `text` whose header row starts with '| Status |'."""
    tables, current = [], None
    for line in text.splitlines():
        if line.startswith("|"):
            if current is None:
                current = []
                tables.append(current)
            current.append(line)
        else:
            current = None
    return [t for t in tables if re.match(r"\|\s*Status\s*\|", t[0])]


def problems(readme, header):
    codes = header_codes(header)
    if not codes:
        return ["the header defines no ENGINE_STATUS_* codes"]
    tables = status_tables(readme)
    if len(tables) != 1:
        return ["%d tables of statuses in the page, expected one" % len(tables)]
    found, errors = {}, []
    for row in tables[0][2:]:
        cells = [c.strip() for c in row.strip().strip("|").split("|")]
        match = re.fullmatch(r"`ENGINE_STATUS_(\w+)`", cells[1]) if len(cells) >= 4 else None
        if not match or not cells[0].isdigit():
            errors.append("row not of the form | N | `ENGINE_STATUS_X` | `RL-ST-X` | meaning |: " + row)
            continue
        name = match.group(1)
        if cells[2] != "`RL-ST-%s`" % name.replace("_", "-"):
            errors.append("%s: copybook name %s, expected `RL-ST-%s`" % (name, cells[2], name.replace("_", "-")))
        if name in found:
            errors.append("%s: two rows" % name)
        found[name] = int(cells[0])
    for name, value in sorted(codes.items(), key=lambda item: item[1]):
        if name not in found:
            errors.append("ENGINE_STATUS_%s (%d) has no row" % (name, value))
        elif found[name] != value:
            errors.append("ENGINE_STATUS_%s: the table says %d, the header %d" % (name, found[name], value))
    for name in sorted(set(found) - set(codes)):
        errors.append("ENGINE_STATUS_%s is in the table but not in the header" % name)
    return errors


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        readme = f.read()
    with open(sys.argv[2], encoding="utf-8") as f:
        header = f.read()
    errors = problems(readme, header)
    for error in errors:
        print("status table: " + error)
    if not errors:
        print("status table: %d statuses, as in the header" % len(header_codes(header)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
