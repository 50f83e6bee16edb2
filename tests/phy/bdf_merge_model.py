#!/usr/bin/env python3
"""An independent model of the board-data merge, for the merge tests.

Usage: bdf_merge_model.py BDF CAL OUT
Reads the board data and calibration data images, writes the board data
as the merge leaves it to OUT, and prints one word: merged, nocal or
refused.
"""
import struct
import sys

HEADER = [(22, 36), (58, 4), (63, 1), (17, 1), (66, 1), (356, 20), (384, 1), (345, 2), (400, 1), (401, 1),
          (397, 2), (393, 4)]
# mask bit, section bytes, TPC bits, rx bit, AoA bit, (TPC), (rx), (AoA)
BANDS = [(1, 22528, 0x82, 13, 25, (656, 4464), (6860, 240), (12548, 400)),
         (2, 59392, 0x41, 12, 24, (1586, 10752), (17378, 360), (39854, 1200)),
         (4, 68608, 0x104, 14, 26, (1510, 17732), (24350, 360), (50782, 1400))]


def length(mask):
    if mask & 7 == 0:
        return 0
    return 40960 + sum(b[1] for b in BANDS if mask & b[0])


def xor16(data, n):
    x = 0
    for (w,) in struct.iter_unpack('<H', bytes(data[:n])):
        x ^= w
    return x


def merge(bdf, cal):
    out = bytearray(bdf)
    if len(bdf) <= 402 or len(cal) <= 402 or bdf[402] != cal[402]:
        return out, 'refused'
    n = length(bdf[402])
    if n == 0 or len(bdf) < n or len(cal) < n or xor16(cal, n) != 0xFFFF:
        return out, 'refused'
    if struct.unpack_from('<H', cal, 345)[0] == 0:
        return out, 'nocal'
    id_a, id_b = struct.unpack_from('<HH', cal, 58)
    my_a, my_b = struct.unpack_from('<HH', bdf, 58)
    if id_a != 0 and id_a != my_a:
        out[388] = 1
    else:
        out[388] = 1 if id_b != 0 and id_b != my_b else 0
    pieces = struct.unpack_from('<I', cal, 389)[0] & struct.unpack_from('<I', cal, 393)[0]

    def take(at, size):
        out[at:at + size] = cal[at:at + size]

    for at, size in HEADER:
        take(at, size)
    if pieces & (1 << 31):
        take(26300, 232)
    section = 40960
    for bit, size, tpc_bits, rx_bit, aoa_bit, tpc, rx, aoa in BANDS:
        if not bdf[402] & bit:
            continue
        if pieces & tpc_bits:
            take(section + tpc[0], tpc[1])
        if pieces & (1 << rx_bit):
            take(section + rx[0], rx[1])
        if pieces & (1 << aoa_bit):
            take(section + aoa[0], aoa[1])
        section += size
    out[12:14] = b'\0\0'
    struct.pack_into('<H', out, 12, xor16(out, n) ^ 0xFFFF)
    return out, 'merged'


def main():
    with open(sys.argv[1], 'rb') as f:
        bdf = f.read()
    with open(sys.argv[2], 'rb') as f:
        cal = f.read()
    out, what = merge(bdf, cal)
    with open(sys.argv[3], 'wb') as f:
        f.write(out)
    print(what)


if __name__ == '__main__':
    main()
