"""Zip archives written byte by byte, for the entries no Python writer makes:
a chosen compression method over bytes compressed elsewhere, and a declared
size that lies; and hand-made document packages written by zipfile."""

import io
import struct
import zipfile
import zlib


def package(members):
    """A deflated zip of the members (name to text or bytes), in their order."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members.items():
            archive.writestr(name, data)
    return out.getvalue()


def zip_entries(entries):
    """entries: (name, method, payload, declared size or None[, plain bytes]) in order; the
    payload is stored as it is, already compressed by the method, under the CRC-32 of the plain
    bytes where they are given (else of the payload, as a stored member's)."""
    out = bytearray()
    directory = bytearray()
    for name, method, payload, declared, *plain in entries:
        raw_name = name.encode("utf-8")
        size = len(payload) if declared is None else declared
        crc = zlib.crc32(plain[0] if plain else payload)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0, crc, len(payload), size,
                           len(raw_name), 0)
        out += raw_name + payload
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0, crc, len(payload),
                                 size, len(raw_name), 0, 0, 0, 0, 0, offset)
        directory += raw_name
    start = len(out)
    out += directory
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory), start, 0)
    return bytes(out)
