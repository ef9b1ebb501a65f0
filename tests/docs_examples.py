#!/usr/bin/env python3
"""The examples of the README and of docs/ run as they are written, and print what they show.

Every ```console block is a session: each line that begins with "$ " (with the lines after
it that a trailing backslash joins) is a command, and the lines up to the next command are
what it prints: its standard output, then its standard error. "build/cli/lumitra" and a bare
"lumitra" are the programs of the build folder given; `cat FILE` shows a file the session
reads, so its lines are written to FILE first. Each block runs in a folder of its own, with
the C locale and no TZ unless the command sets one.

    docs_examples.py SOURCE_DIR BUILD_DIR [--update]

With --update the blocks are rewritten with what the commands print now.
"""
import os
import re
import subprocess
import sys
import tempfile

BLOCK = re.compile(r"```console\n(.*?)```", re.S)


def commands_of(block):
    """The block's commands, each with the lines it shows."""
    lines = block.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    sessions = []
    i = 0
    while i < len(lines):
        if not lines[i].startswith("$ "):
            raise ValueError("a console block begins with output: " + lines[i])
        command = [lines[i]]
        while command[-1].endswith("\\") and i + 1 < len(lines):
            i += 1
            command.append(lines[i])
        i += 1
        shown = []
        while i < len(lines) and not lines[i].startswith("$ "):
            shown.append(lines[i])
            i += 1
        sessions.append(("\n".join(command), shown))
    return sessions


def lines_of(data):
    """The lines of what a command printed; a CSV record's line end is shown as any other."""
    text = data.decode("utf-8", "replace").replace("\r\n", "\n")
    return text.split("\n")[:-1] if text.endswith("\n") else text.split("\n") if text else []


def run_block(block, build):
    """What each command of the block prints now, in a fresh folder."""
    printed = []
    with tempfile.TemporaryDirectory() as folder:
        os.makedirs(os.path.join(folder, "build"))
        os.symlink(os.path.join(build, "cli"), os.path.join(folder, "build", "cli"))
        os.makedirs(os.path.join(folder, "docs"))
        env = {
            "PATH": os.path.join(build, "cli") + ":/usr/bin:/bin",
            "LC_ALL": "C",
            "HOME": folder,
        }
        for command, shown in commands_of(block):
            text = command[2:]
            cat = re.fullmatch(r"cat (\S+)", text)
            if cat:
                with open(os.path.join(folder, cat.group(1)), "w", encoding="utf-8") as f:
                    f.write("".join(line + "\n" for line in shown))
            result = subprocess.run(["bash", "-c", text], cwd=folder, env=env,
                                    capture_output=True, timeout=120)
            printed.append((command, lines_of(result.stdout) + lines_of(result.stderr)))
    return printed


def main():
    source, build = sys.argv[1], os.path.abspath(sys.argv[2])
    update = "--update" in sys.argv[3:]
    pages = ["README.md"] + sorted("docs/" + f for f in os.listdir(os.path.join(source, "docs"))
                                   if f.endswith(".md"))
    failures = 0
    for page in pages:
        path = os.path.join(source, page)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        rewritten = []
        last = 0
        for match in BLOCK.finditer(text):
            block = match.group(1)
            printed = run_block(block, build)
            expected = commands_of(block)
            for (command, shown), (_, now) in zip(expected, printed):
                if shown != now:
                    failures += 1
                    print(f"{page}: {command.splitlines()[0]}")
                    for line in shown:
                        if line not in now:
                            print("  shown, not printed: " + line)
                    for line in now:
                        if line not in shown:
                            print("  printed, not shown: " + line)
            new_block = "".join(command + "\n" + "".join(line + "\n" for line in now)
                                for command, now in printed)
            rewritten.append(text[last:match.start(1)] + new_block)
            last = match.end(1)
        rewritten.append(text[last:])
        if update:
            with open(path, "w", encoding="utf-8") as f:
                f.write("".join(rewritten))
    if failures and not update:
        print(f"{failures} example(s) print something other than the page shows")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
