"""RAR5 archives of stored members, written byte by byte from the published
format (nothing free writes RAR): the signature, the main header, one file
header per member with its data, and the end header."""

import struct
import zlib


def vint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def block(fields):
    sized = vint(len(fields)) + fields
    return struct.pack("<I", zlib.crc32(sized)) + sized


def rar5_bytes(members):
    """members: (name, data or None for a directory)."""
    out = b"Rar!\x1a\x07\x01\x00" + block(vint(1) + vint(0) + vint(0))
    for name, data in members:
        raw = name.encode("utf-8")
        directory = data is None
        data = data or b""
        # Every file header carries a data area, a directory's empty.
        fields = vint(2) + vint(0x2) + vint(len(data))
        fields += vint(0x1 if directory else 0x4) + vint(len(data)) + vint(0x10 if directory else 0x20)
        if not directory:
            fields += struct.pack("<I", zlib.crc32(data))
        fields += vint(0) + vint(0) + vint(len(raw)) + raw
        out += block(fields) + data
    return out + block(vint(5) + vint(0) + vint(0))
