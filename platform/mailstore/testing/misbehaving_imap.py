#!/usr/bin/env python3
"""A small IMAP server on 127.0.0.1 that misbehaves on purpose, for the store's tests.

    misbehaving_imap.py MODE [ARGUMENT]

prints its port on the first line of standard output, then serves one client after another and
writes every connection ("connected") and every command it gets to standard error.
It speaks just enough IMAP for a logon, LIST, SELECT, UID SEARCH and UID FETCH of partial
bodies; every mailbox named exists, INBOX holds mail UID 1 (a generated mail of ARGUMENT bytes in mode "big"). Modes:

  big N            a well-behaved mail of N bytes, served in the pieces asked for
  huge-literal     a FETCH answer announcing 256 MiB, sent as fast as the client reads
  stalled-literal  a FETCH answer that stops after 10 bytes of its literal
  endless-lines    untagged "* OK" lines without end in answer to SELECT
  trickle          a FETCH answer of one byte a second
  wrong-uid        a FETCH answer for UID 2 when UID 1 is asked for
  uid-zero         SEARCH lists UID 0 beside UID 1
  control-names    LIST names with ESC, NUL and LF (modified UTF-7) and DEL
  plain-greeting   greets in plain text (a plain port taken for a TLS one)
  silent           never says a word (a TLS port taken for a plain one)
  hostile-texts    control characters in what it says: the logon of user esc, nul or cr is
                   refused with ESC/BEL, NUL or CR in the words, and the mail's subject holds them
  move-beside      answers a UID FETCH only once the next command is there; when that is a
                   UID MOVE, the move's COPYUID (UIDVALIDITY 8, UID 5) comes before the FETCH's
                   answer, as a server running the two side by side may send it

The moving modes of imap_folders.py (unknown-tag, bad-move, move-late, no-copyuid,
foreign-copyuid, courier-size) take a folder as ARGUMENT and serve the mailboxes kept in it.
"""

import re
import socket
import sys
import threading
import time

import imap_folders

MODE = sys.argv[1]
FOLDERS = imap_folders.Folders(sys.argv[2]) if MODE in imap_folders.MODES else None
ARGUMENT = 2000 if FOLDERS or len(sys.argv) < 3 else int(sys.argv[2])


REFUSALS = {"esc": b"\x1b]0;owned-title\x07\x1b[2J", "nul": b"before\x00after", "cr": b"before\rafter"}


def mail_bytes(size):
    subject = b"Rechnung\x1b[2J\x07 =?utf-8?q?Nul=00Cr=0D=1B]0;t=07?=" if MODE == "hostile-texts" else b"Big"
    head = b"From: Sender <sender@example.org>\r\nSubject: " + subject + b"\r\nContent-Type: text/plain\r\n\r\n"
    line = b"x" * 78 + b"\r\n"
    body = line * ((size - len(head)) // len(line) + 1)
    return (head + body)[:size]


MAIL = b""


def send(conn, text):
    conn.sendall(text if isinstance(text, bytes) else text.encode())


def fetch_answer(conn, tag, command):
    if MODE == "huge-literal":
        send(conn, "* 1 FETCH (UID 1 BODY[]<0> {268435456}\r\n")
        chunk = b"y" * 65536
        while True:
            send(conn, chunk)
    if MODE == "stalled-literal":
        send(conn, "* 1 FETCH (UID 1 BODY[]<0> {1000}\r\n0123456789")
        time.sleep(3600)
    if MODE == "trickle":
        for byte in b"* 1 FETCH (UID 1 BODY[]<0> {1000}\r\n":
            send(conn, bytes([byte]))
            time.sleep(1)
    uid = 2 if MODE == "wrong-uid" else 1
    partial = re.search(r"BODY\.PEEK\[\]<(\d+)\.(\d+)>", command)
    start, length = (int(partial.group(1)), int(partial.group(2))) if partial else (0, len(MAIL))
    piece = MAIL[start:start + length]
    size = " RFC822.SIZE %d" % len(MAIL) if "RFC822.SIZE" in command else ""
    section = "BODY[]<%d>" % start if partial else "BODY[]"
    send(conn, ("* 1 FETCH (UID %d%s %s {%d}\r\n" % (uid, size, section, len(piece))).encode() + piece + b")\r\n")
    send(conn, "%s OK done\r\n" % tag)


def serve(conn):
    print("connected", file=sys.stderr, flush=True)
    if MODE == "silent":
        time.sleep(3600)
    send(conn, "* OK [CAPABILITY IMAP4rev1 UIDPLUS MOVE AUTH=PLAIN] misbehaving server ready\r\n")
    reader = conn.makefile("rb")
    held_fetch = None
    while True:
        line = reader.readline()
        if not line:
            return
        words = line.decode(errors="replace").rstrip("\r\n").split(" ")
        print(" ".join(words[1:3]), file=sys.stderr, flush=True)
        tag, verb = words[0], " ".join(words[1:3]).upper()
        command = " ".join(words[1:])
        if verb.startswith("CAPABILITY"):
            send(conn, "* CAPABILITY IMAP4rev1 UIDPLUS MOVE AUTH=PLAIN\r\n%s OK done\r\n" % tag)
        elif verb.startswith("LOGIN") and MODE == "hostile-texts" and words[2].strip('"') in REFUSALS:
            send(conn, tag.encode() + b" NO " + REFUSALS[words[2].strip('"')] + b"\r\n")
        elif verb.startswith("LOGIN"):
            send(conn, "%s OK [CAPABILITY IMAP4rev1 UIDPLUS MOVE] logged in\r\n" % tag)
        elif verb.startswith("LIST"):
            if MODE == "control-names":
                send(conn, '* LIST () "." "Esc&ABs-ape"\r\n* LIST () "." "Nul&AAA-l"\r\n'
                           '* LIST () "." "Line&AAo-feed"\r\n* LIST () "." "Del\x7f"\r\n')
            pattern = words[-1].strip('"')
            if pattern and "*" not in pattern and "%" not in pattern and pattern.upper() != "INBOX":
                send(conn, '* LIST () "." "%s"\r\n' % pattern)  # every named mailbox exists
            send(conn, '* LIST () "." "INBOX"\r\n%s OK done\r\n' % tag)
        elif verb.startswith("SELECT") or verb.startswith("EXAMINE"):
            if MODE == "endless-lines":
                while True:
                    send(conn, "* OK still busy\r\n" * 1000)
            send(conn, "* 1 EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n%s OK [READ-WRITE] done\r\n" % tag)
        elif verb.startswith("UID SEARCH"):
            if "LARGER" in command.upper():
                limit = int(command.split()[-1])
                send(conn, "* SEARCH%s\r\n%s OK done\r\n" % (" 1" if len(MAIL) > limit else "", tag))
            else:
                send(conn, "* SEARCH %s\r\n%s OK done\r\n" % ("0 1" if MODE == "uid-zero" else "1", tag))
        elif verb.startswith("UID FETCH") and MODE == "move-beside":
            held_fetch = (tag, command)
        elif verb.startswith("UID MOVE") and held_fetch:
            send(conn, "* OK [COPYUID 8 1 5] moved\r\n")
            fetch_answer(conn, *held_fetch)
            held_fetch = None
            send(conn, "* 1 EXPUNGE\r\n%s OK done\r\n" % tag)
        elif verb.startswith("UID FETCH"):
            fetch_answer(conn, tag, command)
        elif verb.startswith("LOGOUT"):
            send(conn, "* BYE bye\r\n%s OK done\r\n" % tag)
            return
        else:
            send(conn, "%s OK done\r\n" % tag)


def main():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    global MAIL
    MAIL = mail_bytes(ARGUMENT)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()

        def run(conn=conn):
            try:
                if FOLDERS:
                    imap_folders.serve(conn, MODE, FOLDERS)
                else:
                    serve(conn)
            except OSError:
                pass
            finally:
                conn.close()

        threading.Thread(target=run, daemon=True).start()


main()
