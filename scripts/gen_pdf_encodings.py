#!/usr/bin/env python3
"""Writes the PDF character tables from the tables reportlab ships
(Debian python3-reportlab, run by /usr/bin/python3):

  nilvo-text-pdf/src/fonts/glyphs_data.cpp   the Adobe Glyph List (name to
      Unicode, sorted by name) and the built-in simple-font encodings
      (Standard, WinAnsi, MacRoman, Symbol) as code points per byte
      and the glyph widths of the standard fonts (their metrics) by code point
  nilvo-pdf/src/reader/pdfdoc_table.hpp      PDFDocEncoding per byte

Run it from anywhere: /usr/bin/python3 scripts/gen_pdf_encodings.py
It runs only when a developer regenerates; the build compiles the committed
output.
"""

import pathlib
import sys

sys.path.insert(0, "/usr/lib/python3/dist-packages")

from reportlab.pdfbase._glyphlist import _glyphname2unicode as AGL  # noqa: E402
from reportlab.pdfbase._fontdata_enc_macroman import MacRomanEncoding  # noqa: E402
from reportlab.pdfbase._fontdata_enc_pdfdoc import PDFDocEncoding  # noqa: E402
from reportlab.pdfbase._fontdata_enc_standard import StandardEncoding  # noqa: E402
from reportlab.pdfbase._fontdata_enc_symbol import SymbolEncoding  # noqa: E402
from reportlab.pdfbase._fontdata_enc_winansi import WinAnsiEncoding  # noqa: E402

TOP = pathlib.Path(__file__).resolve().parent.parent

STANDARD_FONTS = [
    ("Courier", "courier"), ("Courier-Bold", "courierbold"), ("Courier-Oblique", "courieroblique"),
    ("Courier-BoldOblique", "courierboldoblique"), ("Helvetica", "helvetica"), ("Helvetica-Bold", "helveticabold"),
    ("Helvetica-Oblique", "helveticaoblique"), ("Helvetica-BoldOblique", "helveticaboldoblique"),
    ("Times-Roman", "timesroman"), ("Times-Bold", "timesbold"), ("Times-Italic", "timesitalic"),
    ("Times-BoldItalic", "timesbolditalic"), ("Symbol", "symbol"),
]

AGL_LICENCE = """// The glyph names are the Adobe Glyph List 2.0, under this licence:
//
// Copyright 2002-2019 Adobe (http://www.adobe.com/).
//
// Redistribution and use in source and binary forms, with or without
// modification, are permitted provided that the following conditions are met:
// Redistributions of source code must retain the above copyright notice, this
// list of conditions and the following disclaimer. Redistributions in binary
// form must reproduce the above copyright notice, this list of conditions and
// the following disclaimer in the documentation and/or other materials
// provided with the distribution. Neither the name of Adobe nor the names of
// its contributors may be used to endorse or promote products derived from
// this software without specific prior written permission.
//
// THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS"
// AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE
// IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE
// ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE
// LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR
// CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF
// SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS
// INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN
// CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE)
// ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE
// POSSIBILITY OF SUCH DAMAGE.
"""


def code_points(value):
    return value if isinstance(value, tuple) else (value,)


def encoding_row(names):
    assert len(names) == 256
    out = []
    for name in names:
        if name is None:
            out.append(0)
            continue
        points = code_points(AGL[name])
        assert len(points) == 1, name
        out.append(points[0])
    return out


def table(values, per_line=12):
    lines = []
    for at in range(0, len(values), per_line):
        lines.append("    " + ", ".join(f"0x{v:04X}" for v in values[at:at + per_line]) + ",")
    return "\n".join(lines)


def name_text(names, per_line=96):
    """The names one after another, as string literals of about per_line characters."""
    lines, line = [], ""
    for name in names:
        assert name.isascii() and '"' not in name and "\\" not in name, name
        if line and len(line) + len(name) > per_line:
            lines.append(f'    "{line}"')
            line = ""
        line += name
    lines.append(f'    "{line}";')
    return lines


def main():
    names = sorted(AGL)
    rows = []
    offset = 0
    for name in names:
        points = code_points(AGL[name])
        assert len(points) <= 2, name
        second = points[1] if len(points) == 2 else 0
        rows.append(f"    {{{offset}, {len(name)}, 0x{points[0]:04X}, 0x{second:04X}}},  // {name}")
        offset += len(name)
    # The table's offsets and sizes are 16 and 8 bits wide.
    assert offset < 1 << 16 and max(map(len, names)) < 1 << 8
    encodings = [
        ("pdf_standard_encoding", StandardEncoding),
        ("pdf_win_ansi_encoding", WinAnsiEncoding),
        ("pdf_mac_roman_encoding", MacRomanEncoding),
        ("pdf_symbol_encoding", SymbolEncoding),
    ]
    out = ["// Written by scripts/gen_pdf_encodings.py from reportlab's tables; do not edit.", "//", AGL_LICENCE,
           '#include "nilvo-text-pdf/src/fonts/glyphs.hpp"', "", "#include <iterator>", "", "namespace nilvo {", "",
           "const char pdf_glyph_name_text[] =", *name_text(names), "",
           "const PdfGlyphName pdf_glyph_names[] = {", *rows, "};",
           "const std::size_t pdf_glyph_name_count = std::size(pdf_glyph_names);", ""]
    for name, encoding in encodings:
        out += [f"const char32_t {name}[256] = {{", table(encoding_row(encoding)), "};", ""]
    import importlib
    fonts = []
    for name, module in STANDARD_FONTS:
        widths = importlib.import_module(f"reportlab.pdfbase._fontdata_widths_{module}").widths
        by_point = {}
        for glyph, width in widths.items():
            points = code_points(AGL.get(glyph, ()))
            if len(points) == 1:
                by_point.setdefault(points[0], width)
        var = "widths_" + module
        out.append(f"const PdfGlyphWidth {var}[] = {{")
        row = [f"{{0x{cp:04X}, {w}}}" for cp, w in sorted(by_point.items())]
        for at in range(0, len(row), 8):
            out.append("    " + ", ".join(row[at:at + 8]) + ",")
        out += ["};", ""]
        fonts.append(f'    {{"{name}", {var}, std::size({var})}},')
    out += ["// Initialised when compiled (constinit), not when the library loads.",
            "constinit const PdfStandardFont pdf_standard_fonts[] = {", *fonts, "};",
            "const std::size_t pdf_standard_font_count = std::size(pdf_standard_fonts);", ""]
    out += ["}  // namespace nilvo", ""]
    (TOP / "nilvo-text-pdf/src/fonts/glyphs_data.cpp").write_text("\n".join(out))

    pdfdoc = []
    for code, name in enumerate(PDFDocEncoding):
        # Controls below 0x18 and the white space codes read as themselves.
        if name is None:
            pdfdoc.append(code if code < 0x18 or code in (0x7F,) else 0xFFFD)
        else:
            pdfdoc.append(code_points(AGL[name])[0])
    header = ["#pragma once", "",
              "// Written by scripts/gen_pdf_encodings.py from reportlab's tables; do not edit.",
              "// PDFDocEncoding: the code point of each byte of a text string without a",
              "// byte-order mark (U+FFFD where the encoding leaves a byte undefined).", "",
              "namespace nilvo {", "",
              "inline constexpr char16_t pdf_doc_encoding[256] = {", table(pdfdoc), "};", "",
              "}  // namespace nilvo", ""]
    (TOP / "nilvo-pdf/src/reader/pdfdoc_table.hpp").write_text("\n".join(header))


if __name__ == "__main__":
    main()
