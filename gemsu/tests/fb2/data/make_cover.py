#!/usr/bin/env python3
"""Writes cover.png, the one-pixel grey PNG that book.md shows (pandoc embeds
it as the book's binary when it writes FictionBook)."""
import pathlib
import struct
import zlib


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(b"\x00\x80")) + chunk(b"IEND", b""))
(pathlib.Path(__file__).parent / "cover.png").write_bytes(png)
