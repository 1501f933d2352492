"""HWP 5 documents built by hand after the published format: no tool in Debian
or PyPI writes them. Record streams are put together byte by byte, raw-deflated
by zlib, and laid out in a compound file (version 3, 512-byte sectors, streams
under 4096 bytes in the mini stream, "A/B" for stream B in storage A)."""

import struct
import zlib

SECTOR = 512
END, FREE, FAT_SECTOR = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD


def compound_file(streams):
    """streams: (path, bytes) pairs in order."""
    sectors, fat = [], []

    def chain(data, unit, store, table):
        first = len(store)
        count = (len(data) + unit - 1) // unit
        for i in range(count):
            store.append(data[i * unit:(i + 1) * unit].ljust(unit, b"\0"))
            table.append(first + i + 1 if i + 1 < count else END)
        return first if count else END

    mini, mini_fat, placed = [], [], []
    for _, data in streams:
        if len(data) >= 4096:
            placed.append((chain(data, SECTOR, sectors, fat), len(data)))
        else:
            placed.append((chain(data, 64, mini, mini_fat), len(data)))
    mini_bytes = b"".join(mini)
    mini_start = chain(mini_bytes, SECTOR, sectors, fat)
    mini_fat_start = chain(b"".join(struct.pack("<I", v) for v in mini_fat), SECTOR, sectors, fat)

    # The root, then each storage when first named and each stream, siblings to the right.
    nodes = [{"name": "Root Entry", "type": 5, "kids": []}]
    for index, (path, _) in enumerate(streams):
        parent = 0
        *storages, leaf = path.split("/")
        for storage in storages:
            found = next((k for k in nodes[parent]["kids"] if nodes[k]["type"] == 1 and nodes[k]["name"] == storage), None)
            if found is None:
                found = len(nodes)
                nodes.append({"name": storage, "type": 1, "kids": []})
                nodes[parent]["kids"].append(found)
            parent = found
        nodes[parent]["kids"].append(len(nodes))
        nodes.append({"name": leaf, "type": 2, "kids": [], "stream": index})
    right = [FREE] * len(nodes)
    for node in nodes:
        for a, b in zip(node["kids"], node["kids"][1:]):
            right[a] = b
    directory = b""
    for i, node in enumerate(nodes):
        name = node["name"].encode("utf-16-le")
        child = node["kids"][0] if node["kids"] else FREE
        if node["type"] == 5:
            start, size = (mini_start if mini_bytes else END), len(mini_bytes)
        elif node["type"] == 1:
            start, size = 0, 0
        else:
            start, size = placed[node["stream"]]
        directory += (name.ljust(64, b"\0") + struct.pack("<HBBIII", len(name) + 2, node["type"], 1, FREE, right[i], child)
                      + bytes(36) + struct.pack("<IIi", start, size, 0))
    directory_start = chain(directory, SECTOR, sectors, fat)

    fat_sectors = 1
    while fat_sectors * (SECTOR // 4) < len(sectors) + fat_sectors:
        fat_sectors += 1
    fat_first = len(sectors)
    fat += [FAT_SECTOR] * fat_sectors
    fat += [FREE] * (fat_sectors * (SECTOR // 4) - len(fat))
    header = bytearray(SECTOR)
    header[0:8] = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"
    struct.pack_into("<HHHHH", header, 0x18, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<III", header, 0x2C, fat_sectors, directory_start, 0)
    struct.pack_into("<IIIII", header, 0x38, 4096, mini_fat_start if mini_fat else END,
                     (len(mini_fat) * 4 + SECTOR - 1) // SECTOR, END, 0)
    for i in range(109):
        struct.pack_into("<I", header, 0x4C + 4 * i, fat_first + i if i < fat_sectors else FREE)
    return bytes(header) + b"".join(sectors) + b"".join(struct.pack("<I", v) for v in fat)


def record(tag, level, data=b""):
    size = min(len(data), 4095)
    head = struct.pack("<I", tag | level << 10 | size << 20)
    return head + (struct.pack("<I", len(data)) if size == 4095 else b"") + data


def units(text):
    return text.encode("utf-16-le")


FIELD_BEGIN = struct.pack("<8H", 3, 0, 0, 0, 0, 0, 0, 3)
FIELD_END = struct.pack("<8H", 4, 0, 0, 0, 0, 0, 0, 4)


def paragraph(level, text=b"", style=0):
    """A paragraph header of the style and its text (units already, or a str)."""
    if isinstance(text, str):
        text = units(text)
    out = record(66, level, bytes(8) + struct.pack("<H", style))
    return out + (record(67, level + 1, text + struct.pack("<H", 13)) if text else b"")


def control(level, ident, rest=b""):
    return record(71, level, ident.encode("ascii")[::-1] + rest)


def wchar_string(text):
    return struct.pack("<H", len(text)) + units(text)


def cell(level, row, span=1, header=False):
    data = bytearray(12)
    data[2] = 0x80 if header else 0
    struct.pack_into("<HH", data, 8, row, span)
    return record(72, level, bytes(data))


def para_shape(kind, level=0, list_id=0):
    return record(25, 0, struct.pack("<I", kind << 23 | level << 25) + bytes(26) + struct.pack("<HH", list_id, 0))


def summary(properties):
    """(identifier, text) pairs as 16-bit strings of a property set."""
    table, values = b"", b""
    base = 8 + 8 * len(properties)
    for ident, text in properties:
        table += struct.pack("<II", ident, base + len(values))
        encoded = units(text) + b"\0\0"
        values += struct.pack("<II", 31, len(encoded) // 2) + encoded
    return bytes(44) + struct.pack("<I", 48) + struct.pack("<II", 0, len(properties)) + table + values


def file_header(properties):
    return b"HWP Document File".ljust(36, b"\0") + bytes([properties]) + bytes(219)


def view_text(seed, section):
    """A distribution document's ViewText stream after the format's rules: a
    256-byte record (the seed, then bytes masked by the C runtime's rand()
    sequence from it: a byte, then its repeat count) that hides the AES-128 key
    at 4 + (seed & 15); the section after it AES-128-ECB encrypted (by the
    openssl tool), zero-padded to whole blocks."""
    import shutil
    import subprocess

    plain = bytes((at * 7 + 3) & 0xFF for at in range(256))
    state = seed

    def rand():
        nonlocal state
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        return (state >> 16) & 0x7FFF

    mask = bytearray()
    while len(mask) < 256:
        value = rand() & 0xFF
        mask += bytes([value]) * ((rand() & 0x0F) + 1)
    stored = struct.pack("<I", seed) + bytes(p ^ m for p, m in zip(plain[4:], mask[4:256]))
    key = plain[4 + (seed & 0x0F):][:16]
    padded = section + bytes(-len(section) % 16)
    openssl = shutil.which("openssl")
    if openssl is None:
        raise RuntimeError("the openssl tool (Debian openssl) encrypts the ViewText fixture")
    encrypted = subprocess.run([openssl, "enc", "-aes-128-ecb", "-nopad", "-K", key.hex()], input=padded,
                               capture_output=True, check=True).stdout
    return struct.pack("<I", 28 | (256 << 20)) + stored + encrypted


def hwp5_report(protected=False, distribution=False):
    """A compressed report: a heading, paragraphs with a footnote, a link and a
    bookmark, a bulleted list, a table with a header row, and its summary.
    `protected` sets the password flag; `distribution` makes it a distribution
    document: its sections encrypted into ViewText streams (`view_text`), the
    BodyText only a cover notice."""
    info = para_shape(0) + para_shape(1) + para_shape(3, 0, 1) + record(23, 0, b"n")
    link_text = units("See ") + FIELD_BEGIN + units("the figures") + FIELD_END + units(".")
    first = (paragraph(0, "Quarterly report", 1)
             + paragraph(0, "Sales grew in every region.") + control(1, "fn  ") + paragraph(2, "Figures are unaudited.")
             + paragraph(0, "Apples", 2) + paragraph(0, "Pears", 2)
             + paragraph(0, link_text) + control(1, "%hlk", bytes(5) + wchar_string("https://example.com/q3;1;0;0;"))
             + control(1, "bokm") + record(16, 2, bytes(6) + struct.pack("<H", 1) + wchar_string("figures"))
             + paragraph(0, "") + control(1, "tbl ") + record(77, 2, b"table")
             + cell(2, 0, header=True) + paragraph(2, "Region") + cell(2, 0, header=True) + paragraph(2, "Total")
             + cell(2, 1) + paragraph(2, "North") + cell(2, 1) + paragraph(2, "12"))
    second = (paragraph(0, "Outlook", 1) + paragraph(0, "More to come.") + control(1, "en  ")
              + paragraph(2, "An endnote."))
    deflate = lambda data: zlib.compress(data, 9)[2:-4]  # noqa: E731 (raw deflate: no zlib header or checksum)
    if distribution:
        return compound_file([
            ("FileHeader", file_header(5)),
            ("DocInfo", deflate(info)),
            ("BodyText/Section0", deflate(paragraph(0, "\ubc30\ud3ec\uc6a9 \ubb38\uc11c\uc785\ub2c8\ub2e4."))),
            ("ViewText/Section0", view_text(0x5EED0001, deflate(first))),
            ("ViewText/Section1", view_text(0x5EED0002, deflate(second))),
            ("\x05HwpSummaryInformation", summary([(2, "Q3 report")])),
        ])
    return compound_file([
        ("FileHeader", file_header(3 if protected else 1)),
        ("DocInfo", deflate(info)),
        ("BodyText/Section0", deflate(first)),
        ("BodyText/Section1", deflate(second)),
        ("\x05HwpSummaryInformation", summary([(2, "Q3 report"), (4, "Kim Minji"), (5, "sales; regions")])),
    ])
