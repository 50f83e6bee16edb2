#!/usr/bin/env python3
"""A Wi-Fi station on wlanhost's live link (wlanhost --air-socket PATH).

It joins an open access point the way a station does and answers ARP:
it waits for a beacon of the SSID (its BSSID and channel), probes it,
authenticates (open system), associates, then answers the first ARP
request for its address that reaches it and exits 0.  Only the standard
library: the socket module for the link, struct for the frames.

    tools/air/station.py /tmp/air.sock --addr 02:0a:f5:10:20:50 \
        --ssid wlanhost --ip 192.168.1.20

Each datagram on the socket is one frame: a radiotap header, then the
802.11 frame without its FCS (docs/air-socket.md).
"""

import argparse
import socket
import struct
import sys
import time

BROADCAST = b"\xff" * 6
# Radiotap fields of the first namespace up to HE: (alignment, size).
RADIOTAP_FIELDS = [(8, 8), (1, 1), (1, 1), (2, 4), (2, 2), (1, 1), (1, 1), (2, 2), (2, 2), (2, 2), (1, 1),
                   (1, 1), (1, 1), (1, 1), (2, 2), (2, 2), (1, 1), (1, 1), (4, 8), (1, 3), (4, 8), (2, 12),
                   (8, 12), (2, 12)]


def mac_bytes(text):
    return bytes(int(x, 16) for x in text.split(":"))


def mac_text(b):
    return ":".join("%02x" % x for x in b)


def radiotap_mhz(dgram):
    """The radiotap header's length and its Channel field's MHz (0: none)."""
    if len(dgram) < 8 or dgram[0] != 0:
        return None, 0
    length, present = struct.unpack_from("<HI", dgram, 2)
    if length < 8 or length > len(dgram):
        return None, 0
    at, word = 8, present
    while word & (1 << 31):
        if at + 4 > length:
            return None, 0
        (word,) = struct.unpack_from("<I", dgram, at)
        at += 4
    for bit, (align, size) in enumerate(RADIOTAP_FIELDS):
        if not present & (1 << bit):
            continue
        at = (at + align - 1) // align * align
        if at + size > length:
            break
        if bit == 3:
            return length, struct.unpack_from("<H", dgram, at)[0]
        at += size
    return length, 0


def radiotap(mhz, signal=-40):
    """Flags (no FCS), Channel (MHz, OFDM, 2 or 5 GHz), dBm Antenna Signal."""
    present = (1 << 1) | (1 << 3) | (1 << 5)
    chan_flags = 0x0040 | (0x0080 if mhz < 3000 else 0x0100)
    return struct.pack("<BBHIBBHHb", 0, 0, 15, present, 0, 0, mhz, chan_flags, signal)


def ie(eid, body):
    return bytes([eid, len(body)]) + body


def elements(body):
    """The information elements of a frame body, as {id: value} (first of each)."""
    out, at = {}, 0
    while at + 2 <= len(body):
        eid, n = body[at], body[at + 1]
        if at + 2 + n > len(body):
            break
        out.setdefault(eid, body[at + 2:at + 2 + n])
        at += 2 + n
    return out


class Station:
    RATES = bytes([0x8C, 0x12, 0x98, 0x24, 0xB0, 0x48, 0x60, 0x6C])

    def __init__(self, sock, addr, ssid, ip, timeout):
        self.sock, self.addr, self.ssid, self.ip = sock, addr, ssid, ip
        self.deadline = time.monotonic() + timeout
        self.seq = 0
        self.bssid, self.mhz = None, 0
        self.acks = 0  # ACKs the air carried to this station

    def say(self, text):
        print("station %s: %s" % (mac_text(self.addr), text), flush=True)

    def send(self, frame):
        self.sock.send(radiotap(self.mhz) + frame)

    def header(self, fc, da, bssid, to_ds=False):
        self.seq = (self.seq + 1) & 0xFFF
        a1, a3 = (bssid, da) if to_ds else (da, bssid)
        return struct.pack("<BBH6s6s6sH", fc, 0x01 if to_ds else 0x00, 0, a1, self.addr, a3, self.seq << 4)

    def frames(self, wait):
        """The frames that come within wait seconds (at most until the deadline)."""
        end = min(time.monotonic() + wait, self.deadline)
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            self.sock.settimeout(left)
            try:
                dgram = self.sock.recv(65536)
            except socket.timeout:
                return
            if not dgram:
                raise SystemExit("station: the air socket closed")
            length, mhz = radiotap_mhz(dgram)
            if length is not None and len(dgram) - length >= 10:
                f = dgram[length:]
                if f[0] == 0xD4 and f[4:10] == self.addr:
                    self.acks += 1
                yield mhz, f

    def expect(self, what, match, send=None, every=2.0):
        """Sends (again every `every` seconds) until a frame matches; its result."""
        while time.monotonic() < self.deadline:
            if send is not None:
                send()
            for mhz, f in self.frames(every):
                got = match(mhz, f)
                if got is not None:
                    return got
        raise SystemExit("station: no %s before the time-out" % what)

    def from_ap(self, f, fc0):
        return len(f) >= 24 and f[0] == fc0 and f[4:10] == self.addr and f[10:16] == self.bssid

    def join(self):
        def beacon(mhz, f):
            if len(f) >= 36 and f[0] == 0x80 and elements(f[36:]).get(0) == self.ssid:
                return f[16:22], mhz
            return None
        self.bssid, self.mhz = self.expect("beacon of \"%s\"" % self.ssid.decode(), beacon)
        self.say("heard the beacon of %s on %d MHz" % (mac_text(self.bssid), self.mhz))

        probe = self.header(0x40, BROADCAST, BROADCAST) + ie(0, self.ssid) + ie(1, self.RATES)
        self.expect("probe response", lambda m, f: True if self.from_ap(f, 0x50) else None,
                    lambda: self.send(probe), every=0.5)
        self.say("probe response from %s" % mac_text(self.bssid))

        auth = self.header(0xB0, self.bssid, self.bssid) + struct.pack("<HHH", 0, 1, 0)
        status = self.expect("authentication response",
                             lambda m, f: struct.unpack_from("<H", f, 28)[0]
                             if self.from_ap(f, 0xB0) and len(f) >= 30 else None,
                             lambda: self.send(auth), every=3.0)
        if status != 0:
            raise SystemExit("station: authentication refused, status %d" % status)
        self.say("authenticated")

        assoc = (self.header(0x00, self.bssid, self.bssid) + struct.pack("<HH", 0x0001, 10) + ie(0, self.ssid) +
                 ie(1, self.RATES))

        def assoc_resp(mhz, f):
            if not self.from_ap(f, 0x10) or len(f) < 30:
                return None
            cap, st, aid = struct.unpack_from("<HHH", f, 24)
            return st, aid & 0x3FFF, elements(f[30:])
        status, aid, ies = self.expect("association response", assoc_resp, lambda: self.send(assoc), every=3.0)
        if status != 0:
            raise SystemExit("station: association refused, status %d" % status)
        names = {45: "HT cap", 61: "HT op", 191: "VHT cap", 192: "VHT op", 221: "WMM"}
        self.say("associated, AID %d (%s)" % (aid, ", ".join(v for k, v in names.items() if k in ies)))

    def answer_arp(self):
        def arp_request(mhz, f):
            # Data from the distribution system to us; QoS data has 2 more bytes.
            if len(f) < 24 or (f[0] & 0x0C) != 0x08 or (f[1] & 0x03) != 0x02 or f[4:10] != self.addr:
                return None
            if f[1] & 0x40:
                return None  # protected: not for an open station
            body = f[26:] if f[0] & 0x80 else f[24:]
            if len(body) < 36 or body[:6] != b"\xaa\xaa\x03\x00\x00\x00" or body[6:8] != b"\x08\x06":
                return None
            arp = body[8:36]
            op, sha, spa, tpa = struct.unpack_from(">H", arp, 6)[0], arp[8:14], arp[14:18], arp[24:28]
            if op != 1 or tpa != self.ip:
                return None
            return sha, spa
        sha, spa = self.expect("ARP request for %s" % socket.inet_ntoa(self.ip), arp_request)
        self.say("ARP request from %s (%s)" % (mac_text(sha), socket.inet_ntoa(spa)))
        arp = struct.pack(">HHBBH6s4s6s4s", 1, 0x0800, 6, 4, 2, self.addr, self.ip, sha, spa)
        llc = b"\xaa\xaa\x03\x00\x00\x00\x08\x06"
        frame = self.header(0x88, sha, self.bssid, to_ds=True) + struct.pack("<H", 0) + llc + arp
        self.send(frame)
        self.say("ARP reply sent: %s is-at %s" % (socket.inet_ntoa(self.ip), mac_text(self.addr)))


def connect(path, timeout):
    end = time.monotonic() + timeout
    while True:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        try:
            s.connect(path)
            return s
        except OSError:
            s.close()
            if time.monotonic() > end:
                raise SystemExit("station: cannot connect to %s" % path)
            time.sleep(0.1)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("socket", help="wlanhost's --air-socket PATH")
    ap.add_argument("--addr", default="02:0a:f5:10:20:50", help="the station's MAC address")
    ap.add_argument("--ssid", default="wlanhost", help="the access point's SSID")
    ap.add_argument("--ip", default="192.168.1.20", help="the IPv4 address whose ARP requests it answers")
    ap.add_argument("--timeout", type=float, default=60, help="seconds for the whole exchange")
    a = ap.parse_args()
    sock = connect(a.socket, a.timeout)
    st = Station(sock, mac_bytes(a.addr), a.ssid.encode(), socket.inet_aton(a.ip), a.timeout)
    st.join()
    st.answer_arp()
    st.say("ACKs heard: %d" % st.acks)
    sock.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
