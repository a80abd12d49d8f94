#!/usr/bin/env python3
"""The yardstick for the IMAP pass: a plain client that does per mail only what the pass must do on
the server (UID FETCH of the whole mail, APPEND of a short log mail, UID MOVE), one command after
the other, and nothing with the mail's content.

usage: imap_per_mail_client.py URL USER PASSWORD_FILE MAILBOX DONE_MAILBOX LOG_MAILBOX
prints: mails=N seconds=S mails_per_s=R
"""
import imaplib
import sys
import time
from urllib.parse import urlsplit

LOG_MAIL = (b"From: Quillo <quillo@localhost>\r\n"
            b"Subject: per-mail client Ok\r\n"
            b"MIME-Version: 1.0\r\n"
            b"Content-Type: text/plain; charset=utf-8\r\n"
            b"Content-Transfer-Encoding: quoted-printable\r\n\r\n"
            b"Absender   someone@example.org=0D\r\n"
            b"Resultat   the attachments were exported\r\n")


def check(answer, what):
    status, data = answer
    if status != "OK":
        sys.exit(f"imap_per_mail_client: {what} failed: {data!r}")
    return data


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    url, user, password_file, mailbox, done, log = sys.argv[1:]
    address = urlsplit(url)
    if address.scheme != "imap" or address.hostname not in ("127.0.0.1", "localhost"):
        sys.exit("imap_per_mail_client: only imap:// to this machine")
    with open(password_file, encoding="utf-8") as file:
        password = file.readline().rstrip("\n")
    start = time.monotonic()
    imap = imaplib.IMAP4(address.hostname, address.port or 143)
    check(imap.login(user, password), "LOGIN")
    check(imap.select(mailbox), "SELECT " + mailbox)
    uids = check(imap.uid("SEARCH", "ALL"), "UID SEARCH")[0].split()
    for uid in uids:
        check(imap.uid("FETCH", uid, "(BODY.PEEK[])"), "UID FETCH " + uid.decode())
        check(imap.append(log, None, None, LOG_MAIL), "APPEND")
        check(imap.uid("MOVE", uid, done), "UID MOVE " + uid.decode())
    imap.logout()
    seconds = time.monotonic() - start
    print(f"mails={len(uids)} seconds={seconds:.3f} mails_per_s={len(uids) / seconds:.1f}")


if __name__ == "__main__":
    main()
