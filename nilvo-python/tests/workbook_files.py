"""Writes exact xlsx, xlsb and ods files with the standard library only: a zip
of XML text (or of binary records for xlsb), with shared strings, styles (a
built-in date format at style 1), hidden sheets and 1904 workbooks when asked."""

from __future__ import annotations

import struct
import zipfile
from xml.sax.saxutils import escape, quoteattr

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


class Date(float):
    """A number written under the date style."""


class Error(str):
    """An error cell's code."""


def column_letters(index: int) -> str:
    letters = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


def _cell(ref: str, value, strings: dict) -> str:
    if value is None:
        return ""
    if isinstance(value, bool):
        return f'<c r="{ref}" t="b"><v>{int(value)}</v></c>'
    if isinstance(value, Date):
        return f'<c r="{ref}" s="1"><v>{float(value)!r}</v></c>'
    if isinstance(value, Error):
        return f'<c r="{ref}" t="e"><v>{escape(value)}</v></c>'
    if isinstance(value, (int, float)):
        return f'<c r="{ref}"><v>{value!r}</v></c>'
    index = strings.setdefault(value, len(strings))
    return f'<c r="{ref}" t="s"><v>{index}</v></c>'


def write_xlsx(path, sheets, *, hidden=(), first_row=1, date1904=False, raw_sheets=None):
    """`sheets`: (name, rows) in order, each row a list of Python values."""
    raw_sheets = raw_sheets or {}
    strings: dict = {}
    parts = []
    for number, (name, rows) in enumerate(sheets, start=1):
        if name in raw_sheets:
            parts.append(raw_sheets[name])
            continue
        body = []
        for r, row in enumerate(rows, start=first_row):
            cells = "".join(_cell(f"{column_letters(c)}{r}", v, strings) for c, v in enumerate(row))
            body.append(f'<row r="{r}">{cells}</row>')
        parts.append(f'<?xml version="1.0" encoding="UTF-8"?>\n<worksheet xmlns="{MAIN}"><sheetData>'
                     + "".join(body) + "</sheetData></worksheet>")
    book = [f'<?xml version="1.0" encoding="UTF-8"?>\n<workbook xmlns="{MAIN}" xmlns:r="{REL}">']
    if date1904:
        book.append('<workbookPr date1904="1"/>')
    book.append("<sheets>")
    rels = [f'<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="{PKG}">']
    for number, (name, _) in enumerate(sheets, start=1):
        state = ' state="hidden"' if name in hidden else ""
        book.append(f'<sheet name={quoteattr(name)} sheetId="{number}"{state} r:id="rId{number}"/>')
        rels.append(f'<Relationship Id="rId{number}" Type="{REL}/worksheet" Target="worksheets/sheet{number}.xml"/>')
    book.append("</sheets></workbook>")
    rels.append(f'<Relationship Id="rS" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/>')
    rels.append(f'<Relationship Id="rT" Type="{REL}/styles" Target="styles.xml"/></Relationships>')
    shared = "".join(f'<si><t xml:space="preserve">{escape(s)}</t></si>' for s in strings)
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types/>')
        z.writestr("_rels/.rels", f'<?xml version="1.0"?><Relationships xmlns="{PKG}"><Relationship Id="rId1" '
                                  f'Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml", "".join(book))
        z.writestr("xl/_rels/workbook.xml.rels", "".join(rels))
        z.writestr("xl/sharedStrings.xml", f'<?xml version="1.0"?><sst xmlns="{MAIN}">{shared}</sst>')
        z.writestr("xl/styles.xml", f'<?xml version="1.0"?><styleSheet xmlns="{MAIN}"><cellXfs count="2">'
                                    '<xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>')
        for number, part in enumerate(parts, start=1):
            z.writestr(f"xl/worksheets/sheet{number}.xml", part)
    return path


ODS_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')


class CachedText(str):
    """A formula's cached text result."""


ERROR_CODES = {"#NULL!": 0x00, "#DIV/0!": 0x07, "#VALUE!": 0x0F, "#REF!": 0x17, "#NAME?": 0x1D, "#NUM!": 0x24,
               "#N/A": 0x2A}


def _varint(value: int) -> bytes:
    out = bytearray()
    while True:
        low, value = value & 0x7F, value >> 7
        out.append(low | (0x80 if value else 0))
        if not value:
            return bytes(out)


def _record(kind: int, body: bytes = b"") -> bytes:
    return _varint(kind) + _varint(len(body)) + body


def _wide(text: str) -> bytes:
    data = text.encode("utf-16-le")
    return struct.pack("<I", len(data) // 2) + data


def _binary_cell(col: int, value, strings: dict) -> bytes:
    if value is None:
        return b""
    if isinstance(value, bool):
        return _record(4, struct.pack("<IIB", col, 0, int(value)))
    if isinstance(value, Date):
        return _record(5, struct.pack("<IId", col, 1, float(value)))
    if isinstance(value, Error):
        return _record(3, struct.pack("<IIB", col, 0, ERROR_CODES[value]))
    if isinstance(value, CachedText):
        return _record(8, struct.pack("<II", col, 0) + _wide(value) + struct.pack("<HII", 0, 0, 0))
    if isinstance(value, int) and -(1 << 29) <= value < (1 << 29):
        return _record(2, struct.pack("<IIi", col, 0, (value << 2) | 2))
    if isinstance(value, (int, float)):
        return _record(5, struct.pack("<IId", col, 0, float(value)))
    index = strings.setdefault(value, len(strings))
    return _record(7, struct.pack("<III", col, 0, index))


def write_xlsb(path, sheets, *, hidden=(), date1904=False, cut_sheets=()):
    """An xlsb of the sheets, as write_xlsx takes them, record by record; the
    sheets named in `cut_sheets` lose their last bytes."""
    strings: dict = {}
    parts = []
    for name, rows in sheets:
        body = bytearray(_record(129) + _record(145))
        for r, row in enumerate(rows):
            body += _record(0, struct.pack("<I", r) + bytes(13))
            for c, value in enumerate(row):
                body += _binary_cell(c, value, strings)
        body += _record(146) + _record(130)
        parts.append(bytes(body[:-5]) if name in cut_sheets else bytes(body))
    book = bytearray(_record(131) + _record(153, struct.pack("<I", 1 if date1904 else 0)) + _record(143))
    rels = [f'<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="{PKG}">']
    for number, (name, _) in enumerate(sheets, start=1):
        state = 1 if name in hidden else 0
        book += _record(156, struct.pack("<II", state, number) + _wide(f"rId{number}") + _wide(name))
        rels.append(f'<Relationship Id="rId{number}" Type="{REL}/worksheet" Target="worksheets/sheet{number}.bin"/>')
    book += _record(144) + _record(132)
    rels.append(f'<Relationship Id="rS" Type="{REL}/sharedStrings" Target="sharedStrings.bin"/>')
    rels.append(f'<Relationship Id="rT" Type="{REL}/styles" Target="styles.bin"/></Relationships>')
    shared = _record(159, struct.pack("<II", len(strings), len(strings)))
    shared += b"".join(_record(19, b"\0" + _wide(text)) for text in strings) + _record(160)
    xf = lambda fmt: _record(47, struct.pack("<HH", 0, fmt) + bytes(12))
    styles = _record(278) + _record(617, struct.pack("<I", 2)) + xf(0) + xf(14) + _record(618) + _record(279)
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types/>')
        z.writestr("_rels/.rels", f'<?xml version="1.0"?><Relationships xmlns="{PKG}"><Relationship Id="rId1" '
                                  f'Type="{REL}/officeDocument" Target="xl/workbook.bin"/></Relationships>')
        z.writestr("xl/workbook.bin", bytes(book))
        z.writestr("xl/_rels/workbook.bin.rels", "".join(rels))
        z.writestr("xl/sharedStrings.bin", shared)
        z.writestr("xl/styles.bin", styles)
        for number, part in enumerate(parts, start=1):
            z.writestr(f"xl/worksheets/sheet{number}.bin", part)
    return path


def _ods_cell(value) -> str:
    if value is None:
        return "<table:table-cell/>"
    if isinstance(value, bool):
        return f'<table:table-cell office:value-type="boolean" office:boolean-value="{str(value).lower()}"/>'
    if isinstance(value, Date):
        return f'<table:table-cell office:value-type="date" office:date-value="{value.iso}"/>'
    if isinstance(value, (int, float)):
        return f'<table:table-cell office:value-type="float" office:value="{value!r}"/>'
    return f'<table:table-cell office:value-type="string"><text:p>{escape(value)}</text:p></table:table-cell>'


def ods_date(serial: float, iso: str) -> Date:
    date = Date(serial)
    date.iso = iso
    return date


def write_ods(path, tables, *, tail=""):
    """`tables`: (name, rows); `tail` is row XML added after each table's rows."""
    body = []
    for name, rows in tables:
        body.append(f"<table:table table:name={quoteattr(name)}>")
        for row in rows:
            body.append("<table:table-row>" + "".join(_ods_cell(v) for v in row) + "</table:table-row>")
        body.append(tail + "</table:table>")
    content = (f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content {ODS_NS}><office:body>'
               "<office:spreadsheet>" + "".join(body) + "</office:spreadsheet></office:body></office:document-content>")
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("content.xml", content, compress_type=zipfile.ZIP_DEFLATED)
    return path
