#!/usr/bin/env python3
"""Writes a copy of a program whose optional header's magic says the other
layout (PE32 <-> PE32+), the rest of the file as it was.

    set_magic.py program.exe out.exe
"""
import struct
import sys

source, out = sys.argv[1:3]
data = bytearray(open(source, "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
optional = pe + 24
magic = struct.unpack_from("<H", data, optional)[0]
struct.pack_into("<H", data, optional, 0x20B if magic == 0x10B else 0x10B)
open(out, "wb").write(data)
