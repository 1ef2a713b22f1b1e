#!/usr/bin/env python3
"""Every kind of note the checks add is a row of the rules tables in
docs/rules/, and every rule in the tables has a test row named after its
kind in tests/check/*_rules_test.cpp (a real file changed in one place), or
for a recording's unwritten sizes among the real recordings of tests/repair.

Usage: rules_tables_test.py SOURCE_FOLDER
"""
import re
import sys
from pathlib import Path


def kinds_in_tables(rules):
    kinds = set()
    for table in rules.glob("*.md"):
        for line in table.read_text().splitlines():
            cells = [cell.strip() for cell in line.split("|")]
            if len(cells) < 3 or not re.match(r"^`?[a-z]+-[a-z-]+`?(,|$)", cells[1]):
                continue
            kinds.update(kind.strip(" `") for kind in cells[1].split(","))
    return kinds


def kinds_in_code(names):
    # The walk's own kinds come first; the checks' start with the unwritten sizes of a recording.
    text = names.read_text()
    checks = text[text.index("case TNoteKind::WaveUnwrittenSizes"):]
    return set(re.findall(r'case TNoteKind::\w+: return "([a-z-]+)";', checks))


def main():
    source = Path(sys.argv[1])
    tables = kinds_in_tables(source / "docs" / "rules")
    code = kinds_in_code(source / "src" / "chunks" / "walk_notes.cpp")
    # The rows of each form's rules; the unwritten sizes' rows are real recordings, with the repair's.
    rows = [*(source / "tests" / "check").glob("*_rules_test.cpp"), *(source / "tests" / "repair").glob("*.py")]
    tests = "".join(path.read_text() for path in rows)
    failed = [f"{kind}: no row in docs/rules/" for kind in sorted(code - tables)]
    failed += [f"{kind}: in docs/rules/ but no note of the checks" for kind in sorted(tables - code)]
    failed += [f"{kind}: no test row named after it" for kind in sorted(tables)
               if kind not in tests and kind.replace("-", "_") not in tests]
    print(f"{len(tables)} kinds in the rules tables, {len(code)} kinds of note")
    for failure in failed:
        print(failure)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
