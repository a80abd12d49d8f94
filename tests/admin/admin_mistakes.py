#!/usr/bin/env python3
"""The administrator's mistakes, each with the message and exit status it must get, run against the
built programs in a throw-away home, store and hive."""

import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

BIN, PLUGINS, FIXTURES = (Path(a) for a in sys.argv[1:4])
failures = []


def run(env, *args, timeout=60):
    return subprocess.run([str(BIN / args[0]), *args[1:]], env=env, capture_output=True, text=True,
                          timeout=timeout)


def expect(row, result, status, pattern, stream="stderr"):
    text = getattr(result, stream)
    if result.returncode != status or not re.search(pattern, text):
        failures.append(f"{row}: wanted status {status} and /{pattern}/ on {stream}, got status "
                        f"{result.returncode}:\n{result.stdout}{result.stderr}")


def environment(base):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "QUILLO_", "DAVID_", "PROBEMOD_"))}
    env.update(HOME=str(base / "home"), DAVID_ROOT=str(base / "store"), QUILLO_HIVE=str(base / "hive.sqlite3"),
               WINDIR=str(base / "windows"), QT_QPA_PLATFORM="offscreen", QUILLO_EXIT_AFTER_PASSES="1")
    (base / "home").mkdir()
    return env


def without_store(base):
    env = environment(base)
    missing = re.escape(f"no mail store at {base / 'store'}; run `mailstore init`")
    # Quillo and QuilloControl show the logon message instead (start_up_table.py).
    for program, args in [("Quillo", ["--status"]), ("mailstore", ["ls"]),
                          ("mailstore", ["deliver", "Eingang", str(FIXTURES / "plain.eml")])]:
        result = run(env, program, *args)
        expect(f"{program} {' '.join(args)} before `mailstore init`", result, 78, f"^{program}: {missing}\n$")


def unknown_arguments(base):
    env = environment(base)
    run(env, "mailstore", "init")
    result = run(env, "Quillo", "--status", "--foo")  # a status, not a scanner that runs until killed
    expect("Quillo --status --foo", result, 1, r"unknown arguments \"--foo\".*\n.*Quillo.status.json")
    expect("Quillo --help", run(env, "Quillo", "--help"), 0, r"Exit status:", "stdout")


def root_on_users_store(base):
    if os.geteuid() != 0:
        print("skipped: root on another user's store (the test does not run as root)")
        return
    env = environment(base)
    run(env, "mailstore", "init")
    run(env, "mailstore", "mkarchive", "Eingang")
    owner = pwd.getpwnam("nobody")
    for path in [base, *base.rglob("*")]:
        os.lchown(path, owner.pw_uid, owner.pw_gid)
    mail = base / "mail.eml"
    shutil.copy(FIXTURES / "plain.eml", mail)
    result = run(env, "mailstore", "deliver", "Eingang", str(mail))
    delivered = list((base / "store/.Eingang/new").iterdir())
    if result.returncode != 0 or len(delivered) != 1 or delivered[0].stat().st_uid != owner.pw_uid:
        failures.append(f"root's deliver into nobody's store: status {result.returncode} {result.stderr}, "
                        f"files {[(p.name, p.stat().st_uid) for p in delivered]}")
    hint = "the mail store at " + re.escape(str(base / "store")) + " belongs to nobody; run as nobody: " \
           "runuser -u nobody -- "
    for program, args in [("mailstore", ["mkarchive", "Neu"]), ("Quillo", ["--status"]),
                          ("QuilloControl", [str(base / "store/.Eingang"), "--show"])]:
        result = run(env, program, *args)
        # QuilloControl says it beneath its logon message.
        prefix = "[QuilloControl Logon fehlgeschlagen] " if program == "QuilloControl" else f"{program}: "
        expect(f"root: {program} {' '.join(args)}", result, 78, f"(?m)^{re.escape(prefix)}{hint}{re.escape(program)} ")


def failed_mails(base):
    env = environment(base)
    run(env, "mailstore", "init")
    run(env, "mailstore", "mkarchive", "Eingang")
    mail = base / "escape.eml"
    # A terminal's control sequence (CSI, U+009B) that the store keeps in a decoded subject.
    mail.write_bytes(b"From: a@example.org\nSubject: =?utf-8?q?Rechnung_=C2=9B31m4711?=\nMIME-Version: 1.0\n\nText\n")
    run(env, "mailstore", "deliver", "Eingang", str(mail))
    code = base / "store/ambervaleApps/Quillo/Code"
    code.mkdir(parents=True, mode=0o755)
    shutil.copy(PLUGINS / "PROBEMOD.dll", code)
    (code / "Quillo.CSV").write_bytes(f"ARCHIV;ZIEL;METHODE;AKTIV\r\nEingang;{base / 'out'};PROBEMOD;1\r\n".encode())
    (base / "out").mkdir()

    env["PROBEMOD_RESULT"] = "-Ziel voll"
    result = run(env, "Quillo")
    expect("a mail that went to Fehler", result, 0, r'(?m)^Eingang: "Rechnung \\x[cC]2\\x9[bB]31m4711" nach Fehler: Ziel voll$')
    status = run(env, "Quillo", "--status")
    expect("Quillo --status after it", status, 0, r'Eingang/Fehler Eingang --all\):\n  \S+ \S+  "Rechnung '
           r'\\x[cC]2\\x9[bB]31m4711" nach Fehler: Ziel voll', "stdout")
    listed = run(env, "mailstore", "ls", "--ids", "Eingang/Fehler")
    ids = [line.split("\t")[0] for line in listed.stdout.splitlines()]
    moved = run(env, "mailstore", "mv", "Eingang/Fehler", "Eingang", *ids)
    expect("mailstore mv Eingang/Fehler Eingang ID", moved, 0, r"^1 mail moved from Eingang/Fehler to Eingang\n$",
           "stdout")
    expect("mailstore mv with an unknown id", run(env, "mailstore", "mv", "Eingang", "Eingang/Fehler", "nope"), 1,
           r"No mail 'nope' in 'Eingang'.*nothing was moved")

    env["PROBEMOD_RESULT"] = "?Plugin kaputt"
    result = run(env, "Quillo")
    expect("a mail that stays", result, 0, r'(?m)^Eingang: "Rechnung \\x[cC]2\\x9[bB]31m4711" bleibt: Plugin kaputt$')
    expect("it stays in the archive", run(env, "mailstore", "ls", "Eingang"), 0, r"^2\tRechnung", "stdout")


for case in (without_store, unknown_arguments, root_on_users_store, failed_mails):
    with tempfile.TemporaryDirectory() as folder:
        case(Path(folder))
print("\n\n".join(failures) if failures else "every mistake gets its message and status")
sys.exit(1 if failures else 0)
