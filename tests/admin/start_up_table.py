#!/usr/bin/env python3
"""Start-up of both programs as an administrator meets it, each case run once with
QT_QPA_PLATFORM=offscreen and once with no display at all: the logon message when there is no
store, a target that cannot be created asked about again with the reason, the refusals that stay,
and a header line that makes the line after it a row."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

BIN, FIXTURES = (Path(a) for a in sys.argv[1:3])
failures = []
PDF = b"%PDF-1.4 Rechnung 1\n"  # Rechnung.pdf of attachments.eml


def environment(base, display):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "QUILLO_", "DAVID_", "PROBEMOD_", "QT_QPA_"))
           and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=str(base / "home"), DAVID_ROOT=str(base / "store"), QUILLO_HIVE=str(base / "hive.sqlite3"),
               WINDIR=str(base / "windows"), QUILLO_EXIT_AFTER_PASSES="1", LC_ALL="C.UTF-8")
    if display == "offscreen":
        env["QT_QPA_PLATFORM"] = "offscreen"
    (base / "home").mkdir()
    return env


def run(env, *args):
    return subprocess.run([str(BIN / args[0]), *args[1:]], env=env, capture_output=True, text=True, timeout=90)


def check(case, ok, result, detail=""):
    if not ok:
        failures.append(f"{case}: {detail}\nstatus {result.returncode}\nstdout:\n{result.stdout}stderr:\n{result.stderr}")


def box(title, lines, answer):
    """A message box as standard error shows it without a display."""
    text = "".join(f"[{title}] {line}\n" for line in lines)
    return text[:-1] + f" -> {answer}\n"


def store_with_archive(base, env, archive="Eingang"):
    run(env, "mailstore", "init")
    run(env, "mailstore", "mkarchive", archive)
    return base / "store/ambervaleApps/Quillo/Code"


def no_store(base, env):
    archive = str(base / "store/.Eingang")
    reason = f"no mail store at {base / 'store'}; run `mailstore init`"
    for program, args, title in [("Quillo", [], "Quillo Logon fehlgeschlagen"),
                                 ("QuilloControl", [archive], "QuilloControl Logon fehlgeschlagen"),
                                 ("QuilloControl", [archive, "--show"], "QuilloControl Logon fehlgeschlagen")]:
        result = run(env, program, *args)
        wanted = box(title, ["Anmeldung bei David nicht möglich!", "Ist das David InfoCenter gestartet?", reason], "OK")
        check(f"{program} {' '.join(args)} without a store", result.returncode == 78 and result.stderr == wanted,
              result, f"wanted status 78 and exactly:\n{wanted}")


def target_cannot_be_created(base, env):
    code = store_with_archive(base, env)
    target = "/proc/quillo-nowhere/ziel"  # missing, and not even root can make it
    result = run(env, "QuilloControl", str(base / "store/.Eingang"), "--method", "FILEDROP", "--target", target,
                 "--active", "1")
    title = "QuilloControl Validation"
    missing = f"Ziel-Verzeichnis {target} existiert nicht (mehr)!"
    again = [missing, "Es konnte nicht angelegt werden: No such file or directory", "Soll es angelegt werden?"]
    wanted = box(title, [missing, "Soll es angelegt werden?"], "OK") + box(title, again, "OK") + box(title, again, "Cancel")
    check("a target that cannot be created", result.returncode == 1 and result.stderr.endswith(wanted)
          and not (code / "Quillo.CSV").exists(), result, f"wanted status 1, no control file and at the end:\n{wanted}")


def refused_targets(base, env):
    code = store_with_archive(base, env)
    (base / "eine-datei").write_text("x")
    for target, says in [("ziel", "ist kein vollständiger Pfad"), (str(base / "eine-datei"), "ist eine Datei"),
                         (str(code), "ist der Code-Ordner")]:
        result = run(env, "QuilloControl", str(base / "store/.Eingang"), "--method", "FILEDROP", "--target", target,
                     "--active", "1")
        check(f"the target {target}", result.returncode == 1 and says in result.stderr
              and "Soll es angelegt werden?" not in result.stderr and not (code / "Quillo.CSV").exists(), result,
              f"wanted status 1, '{says}', no creation question and no control file")


def line_after_a_header(base, env):
    """The archive "archiv" is named like the header: its row after the header is still a row."""
    code = store_with_archive(base, env, "archiv")
    run(env, "mailstore", "deliver", "archiv", str(FIXTURES / "attachments.eml"))
    target = base / "ziel"
    target.mkdir()
    code.mkdir(parents=True)
    shutil.copy(BIN / "FILEDROP.dll", code)
    subprocess.run([str(BIN / "regsvr"), str(code / "FILEDROP.dll")], env=env, check=True, capture_output=True)
    (code / "Quillo.CSV").write_bytes(f"ARCHIV;ZIEL;METHODE;AKTIV\r\narchiv;{target};FILEDROP;1\r\n".encode())

    shown = run(env, "QuilloControl", str(base / "store/.archiv"), "--show")
    check("QuilloControl --show of the row after the header", shown.returncode == 0
          and f"method: FILEDROP\ntarget: {target}\nactive: 1\n" in shown.stdout, shown)
    scanned = run(env, "Quillo")
    exported = sorted(p.name for p in target.iterdir())
    check("Quillo exports for the row after the header", scanned.returncode == 0 and "Rechnung.pdf" in exported
          and (target / "Rechnung.pdf").read_bytes() == PDF, scanned, f"exported: {exported}")

    # Two headers in a row: the second is a row of its own (another archive's, as "archiv" would
    # match it, letter case aside), and saving keeps it, quoted so that it reads back as that row.
    run(env, "mailstore", "mkarchive", "Eingang")
    (code / "Quillo.CSV").write_bytes(
        f"ARCHIV;ZIEL;METHODE;AKTIV\r\nARCHIV;ZIEL;METHODE;AKTIV\r\nEingang;{target};FILEDROP;0\r\n".encode())
    saved = run(env, "QuilloControl", str(base / "store/.Eingang"), "--active", "1")
    written = (code / "Quillo.CSV").read_bytes().decode("cp1252")
    wanted = f'ARCHIV;ZIEL;METHODE;AKTIV\r\n"ARCHIV";ZIEL;METHODE;AKTIV\r\nEingang;{target};FILEDROP;1\r\n'
    check("two headers in a row", saved.returncode == 0 and written == wanted, saved,
          f"wanted the file\n{wanted!r}\ngot\n{written!r}")


for display in ("offscreen", "no display"):
    for case in (no_store, target_cannot_be_created, refused_targets, line_after_a_header):
        with tempfile.TemporaryDirectory() as folder:
            base = Path(folder)
            before = len(failures)
            case(base, environment(base, display))
            failures[before:] = [f"[{display}] {f}" for f in failures[before:]]
print("\n\n".join(failures) if failures else "every start-up case shows what it must")
sys.exit(1 if failures else 0)
