"""Mailboxes kept as folders of files under one root, one file a mail named by its UID (its
modification time the arrival time), served over IMAP with the misbehaviours of the moving modes of
misbehaving_imap.py. It speaks what the store sends: LIST, CREATE, SELECT, APPEND (with LITERAL+),
UID SEARCH (ALL, LARGER, SMALLER, HEADER, NOT, UID sets), UID FETCH (UID, RFC822.SIZE, INTERNALDATE,
partial BODY.PEEK[] and BODY.PEEK[HEADER]), UID MOVE, UID COPY, UID STORE, UID EXPUNGE, LOGOUT.

Moving modes (the first UID MOVE of the server's life misbehaves, unless said otherwise):
  unknown-tag      the move is made and completed with a tag no command carries
  bad-move         the move is answered BAD and not made
  move-late        the move is made; its completion waits until the next command is answered
                   (or 0.5 s pass without one)
  no-copyuid       every move is made and completed OK without COPYUID
  foreign-copyuid  the move's COPYUID also names the mailbox's highest UID, which the command did
                   not move, as moved to the first new place
  courier-size     no MOVE; sizes are searched as counted on disk with LF line ends (so a search
                   by RFC822.SIZE finds nothing); the first UID COPY is made and the connection
                   closed before its answer
  copy-partial     no MOVE; the first UID COPY copies its whole set, but its COPYUID leaves the last
                   UID out
  store-refused    no MOVE; the first UID STORE is answered NO and changes nothing
"""

import os
import re
import shutil
import socket
import sys
import threading
import time

FIRST_MISBEHAVIOUR = threading.Event()


class Folders:
    """The mailboxes under `root`; UIDs are never given twice while the server runs."""

    def __init__(self, root):
        self.root = root
        self.lock = threading.RLock()
        self.next_uid = {}
        self.validity = {}
        self.deleted = set()

    def names(self):
        return sorted(name for name in os.listdir(self.root) if os.path.isdir(os.path.join(self.root, name)))

    def name(self, wanted):
        for name in self.names():
            if name == wanted or (name.upper() == "INBOX" and wanted.upper() == "INBOX"):
                return name
        return None

    def path(self, box, uid=None):
        return os.path.join(self.root, box) if uid is None else os.path.join(self.root, box, str(uid))

    def uids(self, box):
        return sorted(int(name) for name in os.listdir(self.path(box)) if name.isdigit())

    def uid_validity(self, box):
        return self.validity.setdefault(box, 7 + self.names().index(box))

    def take_uid(self, box):
        uid = self.next_uid.get(box) or max(self.uids(box), default=0) + 1
        self.next_uid[box] = uid + 1
        return uid

    def add(self, box, data, arrival=None):
        uid = self.take_uid(box)
        with open(self.path(box, uid), "wb") as mail:
            mail.write(data)
        if arrival is not None:
            os.utime(self.path(box, uid), (arrival, arrival))
        return uid

    def copy(self, box, uid, target):
        new = self.take_uid(target)
        shutil.copy2(self.path(box, uid), self.path(target, new))
        return new

    def remove(self, box, uid):
        os.remove(self.path(box, uid))
        self.deleted.discard((box, uid))

    def read(self, box, uid):
        with open(self.path(box, uid), "rb") as mail:
            return mail.read()


def uid_set(text, uids):
    chosen = set()
    highest = max(uids, default=0)
    for part in text.split(","):
        low, _, high = part.partition(":")
        low = highest if low == "*" else int(low)
        high = low if not high else (highest if high == "*" else int(high))
        chosen.update(uid for uid in uids if min(low, high) <= uid <= max(low, high))
    return sorted(chosen)


def set_text(uids):
    return ",".join(str(uid) for uid in uids)


def tokens(text):
    """Atoms, quoted strings and parenthesised lists (as their inside) of a command line."""
    found = []
    for match in re.finditer(r'"((?:[^"\\]|\\.)*)"|\(([^)]*)\)|(\S+)', text):
        quoted, listed, atom = match.groups()
        found.append(re.sub(r"\\(.)", r"\1", quoted) if quoted is not None else listed if listed is not None else atom)
    return found


def header_of(data):
    end = data.find(b"\r\n\r\n")
    return data if end < 0 else data[:end + 4]


def header_holds(data, field, value):
    unfolded = re.sub(rb"\r\n[ \t]", b" ", header_of(data)).decode(errors="replace")
    for line in unfolded.split("\r\n"):
        name, colon, content = line.partition(":")
        if colon and name.strip().lower() == field.lower() and value.lower() in content.lower():
            return True
    return False


def arrival_text(path):
    return time.strftime('"%d-%b-%Y %H:%M:%S +0000"', time.gmtime(os.path.getmtime(path)))


class Session:
    def __init__(self, conn, folders, mode):
        self.conn = conn
        self.folders = folders
        self.mode = mode
        self.buffer = b""
        self.selected = None
        self.held = None  # a completion sent only after the next command's answer

    def send(self, text):
        self.conn.sendall(text if isinstance(text, bytes) else text.encode())

    def receive(self, wait=None):
        self.conn.settimeout(wait)
        try:
            got = self.conn.recv(65536)
        finally:
            self.conn.settimeout(None)
        if not got:
            raise EOFError
        self.buffer += got

    def line(self):
        while b"\r\n" not in self.buffer:
            if self.held is not None:
                try:
                    self.receive(0.5)
                except socket.timeout:
                    self.send(self.held)
                    self.held = None
                continue
            self.receive()
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line.decode(errors="replace")

    def literal(self, size):
        while len(self.buffer) < size:
            self.receive()
        data, self.buffer = self.buffer[:size], self.buffer[size:]
        return data

    def capabilities(self):
        return "IMAP4rev1 UIDPLUS LITERAL+" + ("" if self.mode in WITHOUT_MOVE else " MOVE")

    def serve(self):
        self.send("* OK [CAPABILITY %s AUTH=PLAIN] folders ready\r\n" % self.capabilities())
        while True:
            line = self.line()
            tag, _, command = line.partition(" ")
            print(" ".join(command.split(" ")[:2]), file=sys.stderr, flush=True)
            held, self.held = self.held, None
            with self.folders.lock:
                if self.command(tag, command) == "end":
                    return
            if held is not None:  # after the answer to the command that came after it
                self.send(held)

    def command(self, tag, command):
        words = command.split(" ")
        uid = words[0].upper() == "UID" and len(words) > 1
        handler = getattr(self, "do_" + ("uid_" + words[1] if uid else words[0]).lower(), None)
        if handler is None:
            self.send("%s OK done\r\n" % tag)
            return None
        return handler(tag, " ".join(words[2 if uid else 1:]))

    def do_capability(self, tag, _):
        self.send("* CAPABILITY %s AUTH=PLAIN\r\n%s OK done\r\n" % (self.capabilities(), tag))

    def do_login(self, tag, _):
        self.send("%s OK [CAPABILITY %s] logged in\r\n" % (tag, self.capabilities()))

    def do_logout(self, tag, _):
        self.send("* BYE bye\r\n%s OK done\r\n" % tag)
        return "end"

    def do_list(self, tag, arguments):
        pattern = tokens(arguments)[-1]
        if pattern == "":
            self.send('* LIST (\\Noselect) "." ""\r\n')
        for name in self.folders.names():
            if pattern in ("*", "%") or self.folders.name(pattern) == name:
                self.send('* LIST () "." "%s"\r\n' % name)
        self.send("%s OK done\r\n" % tag)

    def do_create(self, tag, arguments):
        os.makedirs(self.folders.path(tokens(arguments)[0]), exist_ok=True)
        self.send("%s OK created\r\n" % tag)

    def do_select(self, tag, arguments):
        box = self.folders.name(tokens(arguments)[0])
        if box is None:
            self.send("%s NO no such mailbox\r\n" % tag)
            return
        self.selected = box
        self.send("* %d EXISTS\r\n* OK [UIDVALIDITY %d] ok\r\n%s OK [READ-WRITE] done\r\n"
                  % (len(self.folders.uids(box)), self.folders.uid_validity(box), tag))

    def do_append(self, tag, arguments):
        box = self.folders.name(tokens(arguments)[0])
        size = re.search(r"\{(\d+)(\+?)\}$", arguments)
        if not size.group(2):
            self.send("+ go ahead\r\n")
        data = self.literal(int(size.group(1)))
        self.line()  # the end of the command
        if box is None:
            self.send("%s NO [TRYCREATE] no such mailbox\r\n" % tag)
            return
        uid = self.folders.add(box, data)
        self.send("%s OK [APPENDUID %d %d] appended\r\n" % (tag, self.folders.uid_validity(box), uid))

    def matches(self, uid, keys):
        data = self.folders.read(self.selected, uid)
        size = len(data.replace(b"\r\n", b"\n")) if self.mode == "courier-size" else len(data)
        uids = self.folders.uids(self.selected)
        position = 0
        while position < len(keys):
            key = keys[position].upper()
            position += 1
            negate = key == "NOT"
            if negate:
                key = keys[position].upper()
                position += 1
            if key == "ALL":
                hit = True
            elif key in ("LARGER", "SMALLER"):
                limit = int(keys[position])
                position += 1
                hit = size > limit if key == "LARGER" else size < limit
            elif key == "HEADER":
                hit = header_holds(data, keys[position], keys[position + 1])
                position += 2
            elif key == "UID":
                hit = uid in uid_set(keys[position], uids)
                position += 1
            else:
                raise ValueError("cannot search by " + key)
            if hit == negate:
                return False
        return True

    def do_uid_search(self, tag, arguments):
        found = [uid for uid in self.folders.uids(self.selected) if self.matches(uid, tokens(arguments))]
        self.send("* SEARCH%s\r\n%s OK done\r\n" % ("".join(" %d" % uid for uid in found), tag))

    def do_uid_fetch(self, tag, arguments):
        chosen, items = arguments.split(" ", 1)
        uids = self.folders.uids(self.selected)
        for uid in uid_set(chosen, uids):
            path = self.folders.path(self.selected, uid)
            data = self.folders.read(self.selected, uid)
            parts = [b"UID %d" % uid]
            if "RFC822.SIZE" in items:
                parts.append(b"RFC822.SIZE %d" % len(data))
            if "INTERNALDATE" in items:
                parts.append(b"INTERNALDATE " + arrival_text(path).encode())
            partial = re.search(r"BODY\.PEEK\[\]<(\d+)\.(\d+)>", items)
            if partial:
                start, length = int(partial.group(1)), int(partial.group(2))
                piece = data[start:start + length]
                parts.append(b"BODY[]<%d> {%d}\r\n" % (start, len(piece)) + piece)
            if "BODY.PEEK[HEADER]" in items:
                header = header_of(data)
                parts.append(b"BODY[HEADER] {%d}\r\n" % len(header) + header)
            self.send(b"* %d FETCH (" % (uids.index(uid) + 1) + b" ".join(parts) + b")\r\n")
        self.send("%s OK done\r\n" % tag)

    def moved_away(self, uids):
        """The EXPUNGE lines for mails about to leave the selected mailbox, highest first."""
        listed = self.folders.uids(self.selected)
        return "".join("* %d EXPUNGE\r\n" % (listed.index(uid) + 1) for uid in sorted(uids, reverse=True))

    def do_uid_move(self, tag, arguments):
        chosen, target = arguments.split(" ", 1)
        target = self.folders.name(tokens(target)[0])
        uids = uid_set(chosen, self.folders.uids(self.selected))
        first = not FIRST_MISBEHAVIOUR.is_set()
        FIRST_MISBEHAVIOUR.set()
        if self.mode == "bad-move" and first:
            self.send("%s BAD Error in IMAP command UID MOVE: Invalid arguments\r\n" % tag)
            return
        expunges = self.moved_away(uids)
        new = [self.folders.copy(self.selected, uid, target) for uid in uids]
        for uid in uids:
            self.folders.remove(self.selected, uid)
        sources, places = list(uids), list(new)
        if self.mode == "foreign-copyuid" and first:
            others = [uid for uid in self.folders.uids(self.selected) if uid not in uids]
            if others:
                sources.append(others[-1])
                places.append(new[0])
        copyuid = "" if self.mode == "no-copyuid" else "* OK [COPYUID %d %s %s] moved\r\n" % (
            self.folders.uid_validity(target), set_text(sources), set_text(places))
        self.send(copyuid + expunges)
        done = "%s OK done\r\n" % ("Z9" if self.mode == "unknown-tag" and first else tag)
        if self.mode == "move-late" and first:
            self.held = done
            return
        self.send(done)

    def do_uid_copy(self, tag, arguments):
        chosen, target = arguments.split(" ", 1)
        target = self.folders.name(tokens(target)[0])
        uids = uid_set(chosen, self.folders.uids(self.selected))
        new = [self.folders.copy(self.selected, uid, target) for uid in uids]
        if self.mode == "courier-size" and not FIRST_MISBEHAVIOUR.is_set():
            FIRST_MISBEHAVIOUR.set()
            return "end"  # cut after the copy, before its answer
        if self.mode == "copy-partial" and len(uids) > 1 and not FIRST_MISBEHAVIOUR.is_set():
            FIRST_MISBEHAVIOUR.set()
            uids, new = uids[:-1], new[:-1]
        self.send("%s OK [COPYUID %d %s %s] copied\r\n"
                  % (tag, self.folders.uid_validity(target), set_text(uids), set_text(new)))

    def do_uid_store(self, tag, arguments):
        chosen, change = arguments.split(" ", 1)
        if self.mode == "store-refused" and not FIRST_MISBEHAVIOUR.is_set():
            FIRST_MISBEHAVIOUR.set()
            self.send("%s NO [SERVERBUG] flags not stored\r\n" % tag)
            return
        if "\\Deleted" in change:
            for uid in uid_set(chosen, self.folders.uids(self.selected)):
                self.folders.deleted.add((self.selected, uid))
        self.send("%s OK stored\r\n" % tag)

    def do_uid_expunge(self, tag, arguments):
        uids = [uid for uid in uid_set(arguments, self.folders.uids(self.selected))
                if (self.selected, uid) in self.folders.deleted]
        self.send(self.moved_away(uids))
        for uid in uids:
            self.folders.remove(self.selected, uid)
        self.send("%s OK expunged\r\n" % tag)


MODES = ("unknown-tag", "bad-move", "move-late", "no-copyuid", "foreign-copyuid", "courier-size",
         "copy-partial", "store-refused")
WITHOUT_MOVE = ("courier-size", "copy-partial", "store-refused")


def serve(conn, mode, folders):
    # Answers go out in several writes: none may wait for the client's acknowledgement of the last.
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    session = Session(conn, folders, mode)
    try:
        session.serve()
    except EOFError:
        pass
