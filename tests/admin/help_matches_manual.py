#!/usr/bin/env python3
"""Every program answers --help and --version with status 0, and its --help lists the same
commands, options and exit statuses as its manual page."""

import re
import subprocess
import sys
import tempfile
import os
from pathlib import Path

PROGRAMS = ["Quillo", "QuilloControl", "mailstore", "reg", "regsvr"]
# --help's section headings and the manual page's that list the same things
SECTIONS = {"Commands:": "COMMANDS", "Options:": "OPTIONS", "Exit status:": "EXIT STATUS"}


def names(tag):
    """The options a tag names ("--method NAME", "/u, -u, --unregister"), else its first word
    (a command, DEBUG, a status)."""
    words = [w for w in re.split(r"[\s,|]+", tag) if w]
    options = [w for w in words if w[0] in "-/"]
    return set(options) if options else {words[0]}


def help_lists(text):
    lists, current = {}, None
    for line in text.splitlines():
        if line in SECTIONS:
            current = lists.setdefault(SECTIONS[line], set())
        elif not line.strip():
            current = None
        elif current is not None and re.match(r"  \S", line):
            current |= names(re.split(r"\s{2,}", line.strip())[0])
    return lists


def man_lists(text):
    lists, current, tag_next = {}, None, False
    for line in text.splitlines():
        if line.startswith(".SH "):
            heading = line[4:].strip().strip('"')
            current = lists.setdefault(heading, set()) if heading in SECTIONS.values() else None
        elif current is None:
            continue
        elif line.startswith(".TP"):
            tag_next = True
        elif tag_next:
            tag_next = False
            tag = re.sub(r"^\.(B|I|BI|BR|IR|RB)\s+", "", line).replace("\\-", "-").replace('"', " ")
            current |= names(tag)
    return lists


def main(bin_dir, man_dir):
    failures = []
    env = dict(os.environ)
    with tempfile.TemporaryDirectory() as home:
        # No store anywhere: --help and --version must not need one.
        env.update(HOME=home, DAVID_ROOT=os.path.join(home, "none"), QUILLO_HIVE=os.path.join(home, "hive"),
                   QT_QPA_PLATFORM="offscreen")
        for program in PROGRAMS:
            runs = {}
            for option in ("--help", "--version"):
                run = subprocess.run([os.path.join(bin_dir, program), option], env=env, capture_output=True,
                                     text=True, timeout=30)
                runs[option] = run
                if run.returncode != 0 or not run.stdout.strip():
                    failures.append(f"{program} {option}: status {run.returncode}, output {run.stdout!r} "
                                    f"{run.stderr!r}")
            shown = help_lists(runs["--help"].stdout)
            documented = man_lists(Path(man_dir, program + ".1").read_text())
            for section in sorted(set(shown) | set(documented)):
                only_help = shown.get(section, set()) - documented.get(section, set())
                only_man = documented.get(section, set()) - shown.get(section, set())
                if only_help or only_man:
                    failures.append(f"{program}: {section}: only in --help {sorted(only_help)}, "
                                    f"only in {program}.1 {sorted(only_man)}")
            for section in ("OPTIONS", "EXIT STATUS"):
                if not shown.get(section):
                    failures.append(f"{program}: --help lists no {section.lower()}")
    print("\n".join(failures) if failures else f"{len(PROGRAMS)} programs: --help matches the manual pages")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
