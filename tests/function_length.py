#!/usr/bin/env python3
"""Fails when a function of the product runs over 100 lines, from its opening brace to its
closing one: long functions are split into steps named after what they do.

Reads the C++ sources of the product folders (not tests/, bench/ or fuzz/) from the source
tree. Comments, string and character literals are left out before the braces are counted; a
brace opens a function body where the text before it ends a parameter list (")", "const",
"noexcept", "override") outside any other function, so lambdas and blocks count with the
function that holds them.

Usage: function_length.py SOURCE_DIR"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layering  # noqa: E402  (the product's folders, in their order)

FOLDERS = layering.ORDER + ["packaging"]
MOST_LINES = 100


def without_comments_and_literals(src):
    """The text with comments and literals blanked, every line end kept."""
    out, i, n = [], 0, len(src)
    while i < n:
        if src.startswith("//", i):
            j = src.find("\n", i)
            i = n if j < 0 else j
        elif src.startswith("/*", i):
            j = src.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * src.count("\n", i, j))
            i = j
        elif src.startswith('R"(', i):
            j = src.find(')"', i)
            j = n if j < 0 else j + 2
            out.append('""' + "\n" * src.count("\n", i, j))
            i = j
        elif src[i] in "\"'":
            quote, j = src[i], i + 1
            while j < n and src[j] != quote:
                j += 2 if src[j] == "\\" else 1
            out.append(quote * 2)
            i = j + 1
        else:
            out.append(src[i])
            i += 1
    return "".join(out)


ENDS_PARAMETERS = re.compile(r"(\)|\bconst|\bnoexcept|\boverride)\s*$")
CONTROL = re.compile(r"^\s*(\}\s*)?(if|for|while|switch|catch)\b")


def long_functions(path):
    """(first line, lines) of each function body in the file longer than MOST_LINES."""
    text = without_comments_and_literals(open(path, encoding="utf-8").read())
    found, scopes, line = [], [], 1
    for i, c in enumerate(text):
        if c == "\n":
            line += 1
        elif c == "{":
            before = text[max(0, i - 400):i].rstrip()
            last_line = before.split("\n")[-1]
            opens_function = (not any(kind == "function" for kind, _ in scopes)
                              and ENDS_PARAMETERS.search(before) is not None
                              and CONTROL.search(last_line) is None)
            scopes.append(("function" if opens_function else "block", line))
        elif c == "}" and scopes:
            kind, first = scopes.pop()
            if kind == "function" and line - first + 1 > MOST_LINES:
                found.append((first, line - first + 1))
    return found


def main():
    root = sys.argv[1]
    failures = []
    for folder in FOLDERS:
        base = os.path.join(root, folder)
        for dirpath, _, files in os.walk(base):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(dirpath, name)
                    for first, count in long_functions(path):
                        failures.append(f"{os.path.relpath(path, root)}:{first}: a function of "
                                        f"{count} lines (at most {MOST_LINES})")
    for failure in failures:
        print(failure)
    if not failures:
        print("every function of the product is at most", MOST_LINES, "lines")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
