"""Writes exact xlsx and ods files with the standard library only: a zip of
XML text, with shared strings, styles (a built-in date format at style 1),
hidden sheets and 1904 workbooks when asked."""

from __future__ import annotations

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
