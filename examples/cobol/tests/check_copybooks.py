#!/usr/bin/env python3
"""Checks the COBOL copybooks against the engine's public header.

    check_copybooks.py HEADER COPYBOOK_DIR

- RLCODES.cpy holds one level-78 constant for every operation code, open mode
  and status code of the header, with the header's value, and no other;
  ENGINE_OP_X is RL-OP-X, ENGINE_OPEN_X is RL-MODE-X, ENGINE_STATUS_X is
  RL-ST-X (underscores become hyphens).
- Every level-88 name on a status item, RL-X, is ENGINE_STATUS_X's value.
- Position blocks and key buffers have the header's sizes.
- RLCALL.cpy and RLCALL5.cpy declare the same items in the same order, and
  so do RLDEF.cpy and RLDEF5.cpy.
- The definition layout of RLDEF.cpy and RLDEF5.cpy has the header's sizes:
  the fields before the keys take ENGINE_DEFINITION_HEADER_SIZE bytes, one
  key ENGINE_KEY_SEGMENT_SIZE, with room for ENGINE_MAX_KEYS keys of
  ENGINE_MAX_KEY_SEGMENTS segments; their constants RL-KEY-FLAG-X,
  RL-KEY-TYPE-X and RL-CREATE-X are ENGINE_KEY_FLAG_X, ENGINE_KEY_TYPE_X and
  ENGINE_CREATE_X, and no other.
- Every copybook reads the same in fixed and free format: nothing in columns
  1-6, nothing past column 72, column 7 blank unless the line is a "*>" comment.

Prints each mismatch and exits 1 if there is any.
"""
import pathlib
import re
import sys

GROUPS = {"OP": "RL-OP-", "OPEN": "RL-MODE-", "STATUS": "RL-ST-"}


def header_codes(text):
    """{copybook name: value} for the header's codes, and the sizes."""
    codes, sizes = {}, {}
    for m in re.finditer(r"^#define\s+ENGINE_(\w+?)_(\w+)\s+\(?(-?\d+)\)?", text, re.M):
        group, words, value = m.group(1), m.group(2), int(m.group(3))
        if group in GROUPS:
            if group == "OP" and words.endswith("_BIAS"):
                words = words[: -len("_BIAS")]
            codes[GROUPS[group] + words.replace("_", "-")] = value
        elif words.endswith("SIZE"):
            sizes[group + "_" + words] = value
    return codes, sizes


def defines(text, group):
    """{words: value} of the header's ENGINE_<group>_<words> constants."""
    return {m.group(1): int(m.group(2), 0) for m in
            re.finditer(r"^#define\s+ENGINE_%s_(\w+)\s+\(?(-?(?:0x)?[0-9A-Fa-f]+)\)?" % group, text, re.M)}


# Bytes an elementary item takes, by its picture or usage.
ITEM_SIZES = [(r"BINARY-CHAR", 1), (r"BINARY-SHORT", 2), (r"BINARY-LONG", 4),
              (r"PIC\s+S?9\(4\)\s+COMP-5", 2), (r"PIC\s+S?9\(9\)\s+COMP-5", 4)]


def item_size(rest):
    for pattern, size in ITEM_SIZES:
        if re.search(pattern, rest):
            return size
    m = re.search(r"PIC\s+X(?:\((\d+)\))?", rest)
    return (int(m.group(1)) if m.group(1) else 1) if m else None


def definition_layout(name, text, sizes, header):
    """The layout's header and key sizes against the engine's header."""
    errors, header_bytes, key_bytes, in_key = [], 0, 0, False
    limits = defines(header, "MAX")
    most = limits.get("KEYS", 0) * limits.get("KEY_SEGMENTS", 0)
    if not most:
        errors.append("the header has no ENGINE_MAX_KEYS or ENGINE_MAX_KEY_SEGMENTS")
    for number, code in code_lines(text):
        m = re.match(r"\s*(\d\d)\s+([A-Z0-9-]+)\b(.*)$", code)
        if not m or m.group(1) in ("01", "78"):
            continue
        level, item, rest = m.group(1), m.group(2), m.group(3)
        if level == "05" and "OCCURS" in rest:
            in_key = True
            occurs = re.search(r"OCCURS\s+(\d+)\s+TIMES", rest)
            if not occurs or int(occurs.group(1)) != most:
                errors.append(f"{name}:{number}: {item} must occur {most} times, "
                              f"one entry for each segment a file may have")
            continue
        size = item_size(rest)
        if size is None:
            errors.append(f"{name}:{number}: {item}: size unknown")
        elif in_key:
            key_bytes += size
        else:
            header_bytes += size
    for what, found, size in (("header", header_bytes, "DEFINITION_HEADER_SIZE"),
                              ("key", key_bytes, "KEY_SEGMENT_SIZE")):
        if found != sizes.get(size):
            errors.append(f"{name}: the {what} takes {found} bytes, ENGINE_{size} is {sizes.get(size)}")
    constants = {}
    for number, code in code_lines(text):
        m = re.match(r"\s*78\s+(\S+)\s+VALUE\s+(-?\d+)\s*\.", code)
        if m:
            constants[m.group(1)] = int(m.group(2))
    expected = {"RL-KEY-FLAG-" + k.replace("_", "-"): v for k, v in defines(header, "KEY_FLAG").items()}
    expected.update({"RL-KEY-TYPE-" + k.replace("_", "-"): v for k, v in defines(header, "KEY_TYPE").items()})
    expected.update({"RL-CREATE-" + k.replace("_", "-"): v for k, v in defines(header, "CREATE").items()})
    if constants != expected:
        errors.append(f"{name}: constants {constants}, the header has {expected}")
    return errors


def code_lines(text):
    """The copybook's lines without comments, as (line number, text)."""
    for number, line in enumerate(text.splitlines(), 1):
        code = line.split("*>", 1)[0]
        if code.strip():
            yield number, code


def main(header_path, copybook_dir):
    errors = []
    header = pathlib.Path(header_path).read_text()
    codes, sizes = header_codes(header)
    for group, prefix in GROUPS.items():
        if not any(name.startswith(prefix) for name in codes):
            errors.append(f"{header_path}: no ENGINE_{group}_ codes found")
    statuses = {name[len("RL-ST-"):]: value for name, value in codes.items()
                if name.startswith("RL-ST-")}
    for size in ("POSITION_BLOCK_SIZE", "KEY_BUFFER_SIZE"):
        if size not in sizes:
            errors.append(f"{header_path}: no ENGINE_{size}")

    folder = pathlib.Path(copybook_dir)
    copybooks = sorted(folder.glob("*.cpy"))
    if not copybooks:
        errors.append(f"{copybook_dir}: no copybooks")

    # The constants, both ways.
    constants = {}
    for number, code in code_lines((folder / "RLCODES.cpy").read_text()):
        m = re.match(r"\s*78\s+(\S+)\s+VALUE\s+(-?\d+)\s*\.\s*$", code)
        if not m:
            errors.append(f"RLCODES.cpy:{number}: not a level-78 constant: {code.strip()}")
        elif m.group(1) in constants:
            errors.append(f"RLCODES.cpy:{number}: {m.group(1)} defined twice")
        else:
            constants[m.group(1)] = int(m.group(2))
    for name, value in codes.items():
        if name not in constants:
            errors.append(f"RLCODES.cpy: {name} (value {value}) is missing")
        elif constants[name] != value:
            errors.append(f"RLCODES.cpy: {name} is {constants[name]}, the header says {value}")
    for name, value in constants.items():
        if name not in codes:
            errors.append(f"RLCODES.cpy: {name} (value {value}) has no code in the header")

    items_of = {}
    for path in copybooks:
        text = path.read_text()
        items = []
        status_item = None
        for number, line in enumerate(text.splitlines(), 1):
            where = f"{path.name}:{number}"
            if len(line) > 72:
                errors.append(f"{where}: past column 72")
            if line[:6].strip():
                errors.append(f"{where}: text in columns 1-6")
            if len(line) > 6 and line[6] != " " and not line[6:].startswith("*>"):
                errors.append(f"{where}: column 7 holds {line[6]!r}, not a \"*>\" comment")
        for number, code in code_lines(text):
            where = f"{path.name}:{number}"
            m = re.match(r"\s*(\d\d)\s+([A-Z0-9-]+)\b(.*)$", code)
            if not m:
                continue
            level, name, rest = m.group(1), m.group(2), m.group(3)
            if level != "88":
                items.append((level, name))
                status_item = name if name.endswith("-STATUS") else None
                pic = re.search(r"PIC\s+X\((\d+)\)", rest)
                for suffix, size in (("-POSITION-BLOCK", "POSITION_BLOCK_SIZE"),
                                     ("-KEY-BUFFER", "KEY_BUFFER_SIZE")):
                    if name.endswith(suffix) and size in sizes:
                        if not pic or int(pic.group(1)) != sizes[size]:
                            errors.append(f"{where}: {name} must be PIC X({sizes[size]})")
                continue
            items.append((level, name))
            if status_item is None:
                errors.append(f"{where}: {name} is not a condition on a status item")
                continue
            value = re.search(r"VALUE\s+(-?\d+)", rest)
            words = name[len("RL-"):] if name.startswith("RL-") else None
            if words not in statuses:
                errors.append(f"{where}: {name} names no status (RL-<status words>)")
            elif not value or int(value.group(1)) != statuses[words]:
                errors.append(f"{where}: {name} must be VALUE {statuses[words]}")
        items_of[path.name] = items

    for native, comp5 in (("RLCALL.cpy", "RLCALL5.cpy"), ("RLDEF.cpy", "RLDEF5.cpy")):
        if items_of.get(native) != items_of.get(comp5):
            errors.append(f"{native} and {comp5} declare different items:\n"
                          f"  {items_of.get(native)}\n  {items_of.get(comp5)}")
        if not items_of.get(native):
            errors.append(f"{native} declares no items")
    for name in ("RLDEF.cpy", "RLDEF5.cpy"):
        if (folder / name).exists():
            errors += definition_layout(name, (folder / name).read_text(), sizes, header)

    for error in errors:
        print(error)
    if not errors:
        print(f"{len(constants)} constants match the header; "
              f"{len(copybooks)} copybooks read alike in fixed and free format")
    return 1 if errors else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
