#!/usr/bin/env python3
"""A relay on 127.0.0.1 in front of an IMAP server that adds a delay each way (half the round-trip
time) and counts the commands clients send, by name (literals skipped, so mail bytes never count).
It leaves STARTTLS out of the server's capabilities, so that clients on this machine speak plain
text through it and every command can be counted, and any capability named in HIDE (comma-separated,
say MOVE), as an older server would not offer it.

usage: imap_relay.py SERVER_HOST:PORT ROUND_TRIP_MS COUNTS_FILE [HIDE]
Prints its port on the first line of standard output, then relays until SIGTERM; the counts of
every connection so far are written to COUNTS_FILE (one "NAME COUNT" a line) whenever one ends.
SIGUSR1 starts the counts afresh.
"""
import asyncio
import collections
import re
import signal
import sys

COMMAND = re.compile(rb"^[^ \r\n]+ (UID [A-Z]+|[A-Z]+)")
LITERAL = re.compile(rb"\{(\d+)\+?\}\r\n$")
counts = collections.Counter()


def write_counts(path):
    with open(path, "w", encoding="ascii") as file:
        for name, count in sorted(counts.items()):
            file.write(f"{name} {count}\n")


class CommandCounter:
    def __init__(self):
        self.line = b""
        self.literal = 0  # bytes of a literal still to pass
        self.in_command = False  # a literal ended mid-command: its rest is no new command

    def feed(self, data):
        while data:
            if self.literal:
                taken = min(self.literal, len(data))
                self.literal -= taken
                data = data[taken:]
                continue
            end = data.find(b"\n")
            if end < 0:
                self.line += data
                return
            line, data = self.line + data[:end + 1], data[end + 1:]
            self.line = b""
            if not self.in_command:
                match = COMMAND.match(line)
                if match:
                    counts[match.group(1).decode()] += 1
            literal = LITERAL.search(line)
            self.literal = int(literal.group(1)) if literal else 0
            self.in_command = bool(literal)


def capability_hider(names):
    pattern = re.compile(rb" (?:%s)(?=[ \]\r])" % b"|".join(re.escape(n.encode()) for n in names))

    def hide(data):
        return pattern.sub(b"", data) if b"CAPABILITY" in data else data

    return hide


async def pipe(reader, writer, delay, counter=None, rewrite=None):
    """Each piece leaves `delay` seconds after it arrived: latency without a cap on throughput."""
    loop = asyncio.get_running_loop()
    pieces = asyncio.Queue()

    async def receive():
        try:
            while data := await reader.read(262144):
                if counter:
                    counter.feed(data)
                if rewrite:
                    data = rewrite(data)
                pieces.put_nowait((loop.time() + delay, data))
        except ConnectionError:
            pass
        pieces.put_nowait((0, b""))

    async def send():
        try:
            while True:
                due, data = await pieces.get()
                if not data:
                    break
                if (wait := due - loop.time()) > 0:
                    await asyncio.sleep(wait)
                writer.write(data)
                await writer.drain()
        except ConnectionError:
            pass
        finally:
            writer.close()

    await asyncio.gather(receive(), send())


async def main():
    server_host, _, server_port = sys.argv[1].rpartition(":")
    round_trip_ms, counts_file = float(sys.argv[2]), sys.argv[3]
    hidden = ["STARTTLS"] + [name for name in (sys.argv[4] if len(sys.argv) > 4 else "").split(",") if name]
    hide_capabilities = capability_hider(hidden)
    delay = round_trip_ms / 2000.0

    async def relay(client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_connection(server_host, int(server_port))
        await asyncio.gather(pipe(client_reader, server_writer, delay, CommandCounter()),
                             pipe(server_reader, client_writer, delay, rewrite=hide_capabilities))
        write_counts(counts_file)

    listener = await asyncio.start_server(relay, "127.0.0.1", 0)
    print(listener.sockets[0].getsockname()[1], flush=True)
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    asyncio.get_running_loop().add_signal_handler(signal.SIGUSR1, counts.clear)
    async with listener:
        await stop.wait()
    write_counts(counts_file)


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    asyncio.run(main())
