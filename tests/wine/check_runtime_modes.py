#!/usr/bin/env python3
"""Fails when a source of the Windows build passes msvcrt.dll a file mode it
does not document.

The Windows programs link against msvcrt.dll, whose fopen family knows only
r, w or a, then any of +, b or t, and c or n. Wine's msvcrt accepts more (the
"x" of C11, say), so a test under Wine cannot see such a mode fail; this
check reads the sources instead. Usage: check_runtime_modes.py
COMPILE_COMMANDS_JSON SOURCE_DIR
"""
import json
import pathlib
import re
import sys

CALLS = re.compile(r"\b(_?w?fopen|_?w?fdopen|_?w?freopen|_?w?popen)\s*\(")
LITERAL = re.compile(r'L?"((?:[^"\\]|\\.)*)"')
MODE = re.compile(r"^[rwa](?:\+?[bt]?|[bt]?\+?)[cn]?$")


def arguments(text, start):
    """The text between the call's parentheses, nested ones included."""
    depth = 0
    for index in range(start, len(text)):
        if text[index] == "(":
            depth += 1
        elif text[index] == ")":
            depth -= 1
            if depth == 0:
                return text[start + 1:index]
    return text[start + 1:]


def problems_in(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    for call in CALLS.finditer(text):
        line = text.count("\n", 0, call.start()) + 1
        literals = LITERAL.findall(arguments(text, call.end() - 1))
        where = f"{path}:{line}: {call.group(1)}"
        if not literals:
            yield f"{where}: the mode is not a literal, so it can not be checked"
        elif not MODE.match(literals[-1]):
            yield f"{where}: mode \"{literals[-1]}\" is not one msvcrt.dll documents"


def main():
    commands = json.loads(pathlib.Path(sys.argv[1]).read_text())
    source_dir = pathlib.Path(sys.argv[2]).resolve()
    files = {pathlib.Path(entry["file"]).resolve() for entry in commands}
    files = {f for f in files if source_dir in f.parents and "googletest" not in f.parts}
    # Headers are compiled into those sources too.
    files |= {h.resolve() for h in (source_dir / "src").rglob("*.h") if "qt" not in h.parts}
    found = [problem for path in sorted(files) for problem in problems_in(path)]
    for problem in found:
        print(problem)
    print(f"check_runtime_modes: {len(files)} files read, {len(found)} modes refused")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
