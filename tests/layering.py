#!/usr/bin/env python3
"""The folders' order, checked on the source tree's #include lines.

Each product folder is one library target and uses only the folders before it in ORDER.
Every .h and .cpp file below those folders is read; each include that names a file of the
tree is resolved as the compiler finds it (a quoted one beside the including file first, then
from the top of the tree), a quoted one found nowhere is taken beside the including file, and
it must land in the file's own folder or one before it. An include into a folder that is not
in ORDER (the tests, the benchmarks, the fuzz targets, or a folder nobody placed) is refused
too. The toolkit's headers (<Q...>, <qt...>) belong to app alone, and Cairo's (<cairo...>) to
charts alone: the command line's program never loads it.

    layering.py [SOURCE_DIR]     (the top of the tree; by default the folder above this one)

Prints each offending include as FILE:LINE and exits 1 when there is any.
"""

import os
import re
import sys

# Lowest first: the same order as the top CMakeLists.txt adds them.
ORDER = ["platform", "astronomy", "tools", "reports", "almanac", "options", "output", "batch",
         "charts", "cli", "app"]

# The one folder that may include the toolkit's headers, and the one that may include Cairo's.
QT_IN = "app"
CAIRO_IN = "charts"

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".cpp")


def rank(folder):
    return ORDER.index(folder)


def source_files(root, folder):
    """The .h and .cpp files below the folder, as paths from the top of the tree, sorted."""
    found = []
    for parent, dirs, files in os.walk(os.path.join(root, folder)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(parent, name), root))
    return found


def resolve(root, including, name, quoted):
    """The included file of the tree as a path from its top, found as the compiler finds it:
    beside the including file (quoted includes only), then from the top of the tree (the
    targets' include folder); None when the tree has no such file."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if quoted and os.path.isfile(os.path.join(root, beside)):
        return beside
    from_top = os.path.normpath(name)
    if os.path.isfile(os.path.join(root, from_top)):
        return from_top
    return None


def folder_of(path):
    """The top folder of a path from the top of the tree; '' for a file at the top, '..' for
    a path outside the tree."""
    parts = path.split(os.sep)
    return parts[0] if len(parts) > 1 else ""


def check_include(root, path, folder, name, quoted):
    """What is wrong with one include of the file in the folder, or None."""
    target = resolve(root, path, name, quoted)
    if target is None:
        # A header from outside the tree, or a missing one (which the compiler reports).
        if name.startswith(("Q", "qt")) and folder != QT_IN:
            return f"a toolkit header in {folder}/, outside {QT_IN}/"
        if name.startswith("cairo") and folder != CAIRO_IN:
            return f"a Cairo header in {folder}/, outside {CAIRO_IN}/"
        if not quoted:
            return None
        target = os.path.normpath(os.path.join(os.path.dirname(path), name))
    to = folder_of(target)
    if to == os.pardir:
        return "a file outside the source tree"
    if to not in ORDER:
        where = f"the folder {to}/" if to else "a file at the top of the tree"
        return f"{where}, which is not in the order of folders"
    if rank(to) > rank(folder):
        return f"{to}/, above {folder}/"
    return None


def violations(root):
    """Every offending include below the product folders, as 'FILE:LINE: ...' lines, with
    the number of files and of includes read."""
    found = []
    files = includes = 0
    for folder in ORDER:
        if not os.path.isdir(os.path.join(root, folder)):
            found.append(f"{folder}/: a folder of the order that is not in the tree")
            continue
        for path in source_files(root, folder):
            files += 1
            with open(os.path.join(root, path), encoding="utf-8") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    includes += 1
                    bracket, name = match.groups()
                    wrong = check_include(root, path, folder, name, bracket == '"')
                    if wrong:
                        shown = f'"{name}"' if bracket == '"' else f"<{name}>"
                        found.append(f"{path}:{number}: #include {shown}: {wrong}")
    return found, files, includes


def main(argv):
    if len(argv) > 2:
        print("usage: layering.py [SOURCE_DIR]", file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(__file__), os.pardir)
    root = os.path.abspath(root)
    found, files, includes = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"layering: {len(found)} include(s) break the order "
              f"{' < '.join(ORDER)}", file=sys.stderr)
        return 1
    print(f"layering: the order {' < '.join(ORDER)} holds in {files} files, "
          f"{includes} includes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
