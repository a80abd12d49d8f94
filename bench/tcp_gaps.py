#!/usr/bin/env python3
"""Pauses in the TCP connections to one port of a capture of the loopback device.

usage: tcp_gaps.py CAPTURE.pcap PORT [MILLISECONDS (default 30)]

CAPTURE is what `tcpdump -i lo -w CAPTURE.pcap tcp` wrote during a pass; PORT is the server's (or the
relay's) port the client connected to. Prints, per connection to PORT with data both ways, its
packets, its duration, the gaps between one packet and the next longer than MILLISECONDS, and how
many of them were data held back until the other side acknowledged what went before (Nagle's
algorithm meeting a delayed acknowledgement: one side's data, about 40 ms of nothing, the other
side's bare acknowledgement, and at once more data of the first side). A pause for work, or for
the server, ends otherwise.
"""
import struct
import sys


def packets(path):
    with open(path, "rb") as capture:
        header = capture.read(24)
        magic, = struct.unpack("<I", header[:4])
        order = "<" if magic in (0xA1B2C3D4, 0xA1B23C4D) else ">"
        nanoseconds = magic in (0xA1B23C4D, 0x4D3CB2A1)
        link, = struct.unpack(order + "I", header[20:24])
        skip = {1: 14, 113: 16, 0: 4}[link]  # Ethernet (lo), Linux cooked, BSD loopback
        while True:
            record = capture.read(16)
            if len(record) < 16:
                return
            seconds, fraction, kept, _ = struct.unpack(order + "IIII", record)
            frame = capture.read(kept)
            ip = frame[skip:]
            if not ip or ip[0] >> 4 != 4 or ip[9] != 6:
                continue
            tcp = ip[(ip[0] & 15) * 4:]
            source, destination = struct.unpack(">HH", tcp[:4])
            payload = len(tcp) - (tcp[12] >> 4) * 4
            yield seconds + fraction / (1e9 if nanoseconds else 1e6), source, destination, payload


def main():
    path, port = sys.argv[1], int(sys.argv[2])
    limit = (float(sys.argv[3]) if len(sys.argv) > 3 else 30) / 1000
    connections = {}
    for time, source, destination, payload in packets(path):
        if port in (source, destination):
            client = destination if source == port else source
            connections.setdefault(client, []).append((time, payload, source))
    total_gaps = total_waits = total_packets = 0
    for client, seen in sorted(connections.items()):
        if sum(packet[1] for packet in seen) == 0:
            continue
        gaps, waits = [], 0
        for at in range(1, len(seen)):
            earlier, later = seen[at - 1], seen[at]
            if later[0] - earlier[0] <= limit:
                continue
            gaps.append(later[0] - earlier[0])
            following = seen[at + 1] if at + 1 < len(seen) else None
            waits += (later[1] == 0 and later[2] != earlier[2] and earlier[1] > 0 and following is not None and
                      following[2] == earlier[2] and following[1] > 0 and following[0] - later[0] < 0.002)
        total_gaps += len(gaps)
        total_waits += waits
        total_packets += len(seen)
        print("client port %d: %d packets in %.2f s, %d gaps over %.0f ms, %d of them data held back (%s)" % (
            client, len(seen), seen[-1][0] - seen[0][0], len(gaps), limit * 1000, waits,
            ", ".join("%.0f" % (gap * 1000) for gap in gaps[:12]) + (" ..." if len(gaps) > 12 else "")))
    print("all: %d packets, %d gaps over %.0f ms, %d of them data held back" % (
        total_packets, total_gaps, limit * 1000, total_waits))


main()
