#!/usr/bin/env python3
"""Writes nilvo-text-pdf/src/fonts/cid_data.cpp: for each of Adobe's four CJK
character collections (Japan1, GB1, CNS1, Korea1), the Unicode character of
each CID, from the inverse of the collection's Unicode CMaps (Uni…-UTF32-H,
then -V for the vertical forms' CIDs; for CIDs neither reaches, such as the
halfwidth Latin ones, Adobe-…-UCS2) in Debian's poppler-data
(/usr/share/poppler/cMap, Adobe's files under a BSD licence, kept in the
output; never its cidToUnicode/, which is GPL). Where several characters name
one CID, the one kept is outside the compatibility ideographs, the radicals'
own characters and the private use area if one is, then the lowest; the
spaces of typographic widths (U+2000 to U+200A) are read as the space.

Also nilvo-text-pdf/src/fonts/cmap_data.cpp: the predefined CMaps a PDF
names as a composite font's /Encoding (90ms-RKSJ-H, GBK-EUC-H, …, from the
same directory): each one's code space ranges and its codes' CIDs as runs,
later lines of a file over earlier ones, a CMap it uses (`usecmap`) named as
its base.

Run it from anywhere: python3 scripts/gen_pdf_cid_tables.py
It runs only when a developer regenerates; the build compiles the output.
"""

import pathlib
import re

TOP = pathlib.Path(__file__).resolve().parent.parent
CMAPS = pathlib.Path("/usr/share/poppler/cMap")
COLLECTIONS = [("Japan1", "UniJIS-UTF32"), ("GB1", "UniGB-UTF32"), ("CNS1", "UniCNS-UTF32"),
               ("Korea1", "UniKS-UTF32")]
# The predefined CMaps of the PDF format that are neither Identity nor Unicode.
PREDEFINED = """GB-EUC-H GB-EUC-V GBpc-EUC-H GBpc-EUC-V GBK-EUC-H GBK-EUC-V GBKp-EUC-H GBKp-EUC-V GBK2K-H GBK2K-V
B5pc-H B5pc-V HKscs-B5-H HKscs-B5-V ETen-B5-H ETen-B5-V ETenms-B5-H ETenms-B5-V CNS-EUC-H CNS-EUC-V
83pv-RKSJ-H 90ms-RKSJ-H 90ms-RKSJ-V 90msp-RKSJ-H 90msp-RKSJ-V 90pv-RKSJ-H Add-RKSJ-H Add-RKSJ-V EUC-H EUC-V
Ext-RKSJ-H Ext-RKSJ-V H V KSC-EUC-H KSC-EUC-V KSCms-UHC-H KSCms-UHC-V KSCms-UHC-HW-H KSCms-UHC-HW-V
KSCpc-EUC-H""".split()


def badness(cp):
    compat = 0xF900 <= cp <= 0xFAFF or 0x2F800 <= cp <= 0x2FA1F
    private = 0xE000 <= cp <= 0xF8FF or cp >= 0xF0000
    radical = 0x2E80 <= cp <= 0x2FDF  # the radicals' own characters, not the ideographs they look like
    return (compat or private or radical, cp)


def read_cid_to_unicode(path, best):
    """CIDs still without a character take the one Adobe-…-UCS2 gives them
    (the halfwidth Latin CIDs that no Unicode CMap reaches)."""
    text = path.read_text(encoding="latin-1")
    taken = set(best)

    def put(cid, destination):
        units = bytes.fromhex(destination).decode("utf-16-be", errors="replace")
        if cid not in taken and len(units) == 1 and units != "\ufffd" and ord(units) != 0:
            best[cid] = ord(units)

    for section in re.findall(r"beginbfrange(.*?)endbfrange", text, re.S):
        for lo, hi, destination in re.findall(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>", section):
            lo, hi, first = int(lo, 16), int(hi, 16), int(destination, 16)
            for k in range(hi - lo + 1):
                put(lo + k, f"{first + k:04x}")
    for section in re.findall(r"beginbfchar(.*?)endbfchar", text, re.S):
        for cid, destination in re.findall(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>", section):
            put(int(cid, 16), destination)
    return best


def read_cmap(path, best=None):
    text = path.read_text(encoding="latin-1")
    best = {} if best is None else best
    taken = set(best)

    def put(cp, cid):
        if cid in taken:
            return
        if cid not in best or badness(cp) < badness(best[cid]):
            best[cid] = cp

    for section in re.findall(r"begincidrange(.*?)endcidrange", text, re.S):
        for lo, hi, cid in re.findall(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>\s*(\d+)", section):
            lo, hi, cid = int(lo, 16), int(hi, 16), int(cid)
            for k in range(hi - lo + 1):
                put(lo + k, cid + k)
    for section in re.findall(r"begincidchar(.*?)endcidchar", text, re.S):
        for code, cid in re.findall(r"<([0-9a-fA-F]+)>\s*(\d+)", section):
            put(int(code, 16), int(cid))
    licence = [line[len("%%Copyright:"):].strip() for line in text.splitlines() if line.startswith("%%Copyright:")]
    return best, licence


def main():
    out = ["// Written by scripts/gen_pdf_cid_tables.py from Adobe's CMaps in poppler-data; do not edit.", "//"]
    tables = []
    licence_done = False
    for ordering, name in COLLECTIONS:
        best, licence = read_cmap(CMAPS / f"Adobe-{ordering}" / f"{name}-H")
        best, _ = read_cmap(CMAPS / f"Adobe-{ordering}" / f"{name}-V", best)
        best = read_cid_to_unicode(CMAPS / f"Adobe-{ordering}" / f"Adobe-{ordering}-UCS2", best)
        # The halfwidth space is U+2002 to Adobe: a space of a typographic width is the space.
        best = {cid: 0x20 if 0x2000 <= cp <= 0x200A else cp for cid, cp in best.items()}
        if not licence_done:
            licence_lines = licence
            out += ["// " + line if line else "//" for line in licence]
            out += ["", '#include "nilvo-text-pdf/src/fonts/cid.hpp"', "", "#include <iterator>", "",
                    "namespace nilvo {", "namespace {", ""]
            licence_done = True
        size = max(best) + 1
        bmp = [best.get(cid, 0) if best.get(cid, 0) <= 0xFFFF else 0 for cid in range(size)]
        supplement = sorted((cid, cp) for cid, cp in best.items() if cp > 0xFFFF)
        var = ordering.lower()
        out.append(f"const char16_t {var}_bmp[] = {{")
        for at in range(0, size, 16):
            out.append("    " + ", ".join(f"0x{v:04X}" for v in bmp[at:at + 16]) + ",")
        out.append("};")
        out.append(f"const PdfCidSupplement {var}_supplement[] = {{")
        for at in range(0, len(supplement), 6):
            out.append("    " + ", ".join(f"{{{cid}, 0x{cp:05X}}}" for cid, cp in supplement[at:at + 6]) + ",")
        if not supplement:
            out.append("    {0, 0},")
        out += ["};", ""]
        tables.append(f'    {{"{ordering}", {var}_bmp, std::size({var}_bmp), {var}_supplement, '
                      f'{"std::size(" + var + "_supplement)" if supplement else "0"}}},')
    out += ["}  // namespace", "", "// Initialised when compiled (constinit), not when the library loads.", "constinit const PdfCidCollection pdf_cid_collections[] = {", *tables, "};",
            "const std::size_t pdf_cid_collection_count = std::size(pdf_cid_collections);", "",
            "}  // namespace nilvo", ""]
    (TOP / "nilvo-text-pdf/src/fonts/cid_data.cpp").write_text("\n".join(out))
    write_predefined(licence_lines)


def hex_bytes(token):
    return bytes.fromhex(token)


def read_predefined(path):
    """(base name or None, code space ranges, {(length, prefix): [cid or None] * 256})."""
    text = path.read_text(encoding="latin-1")
    base = re.search(r"/(\S+)\s+usecmap", text)
    spaces = []
    for section in re.findall(r"begincodespacerange(.*?)endcodespacerange", text, re.S):
        for lo, hi in re.findall(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>", section):
            lo, hi = hex_bytes(lo), hex_bytes(hi)
            assert len(lo) == len(hi) <= 4
            spaces.append((lo, hi))
    cells = {}

    def put(code, cid):
        cells.setdefault((len(code), code[:-1]), [None] * 256)[code[-1]] = cid

    # Sections in file order: a later line overrides an earlier one.
    for kind, body in re.findall(r"begincid(range|char)(.*?)endcid(?:range|char)", text, re.S):
        if kind == "range":
            for lo, hi, cid in re.findall(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>\s*(\d+)", body):
                lo, hi, cid = hex_bytes(lo), hex_bytes(hi), int(cid)
                assert len(lo) == len(hi) and lo[:-1] == hi[:-1], (path, lo, hi)
                for k in range(hi[-1] - lo[-1] + 1):
                    put(lo[:-1] + bytes([lo[-1] + k]), cid + k)
        else:
            for code, cid in re.findall(r"<([0-9a-fA-F]+)>\s*(\d+)", body):
                put(hex_bytes(code), int(cid))
    return (base.group(1) if base else None), spaces, cells


def runs(cells):
    """(length, lo, hi, cid) with lo to hi mapping to cid, cid + 1, …, sorted."""
    out = []
    for (length, prefix), row in sorted(cells.items()):
        for byte, cid in enumerate(row):
            if cid is None:
                continue
            code = int.from_bytes(prefix + bytes([byte]), "big")
            if out and out[-1][0] == length and out[-1][2] == code - 1 and out[-1][3] + (code - out[-1][1]) == cid:
                out[-1][2] = code
            else:
                out.append([length, code, code, cid])
    return out


def write_predefined(licence):
    files = {}
    for directory in sorted(CMAPS.glob("Adobe-*")):
        for path in directory.iterdir():
            files.setdefault(path.name, path)
    out = ["// Written by scripts/gen_pdf_cid_tables.py from Adobe's CMaps in poppler-data; do not edit.", "//"]
    out += ["// " + line if line else "//" for line in licence]
    out += ["", '#include "nilvo-text-pdf/src/fonts/cid.hpp"', "", "#include <iterator>", "", "namespace nilvo {",
            "namespace {", ""]
    read = {name: read_predefined(files[name]) for name in PREDEFINED}
    for name in list(read):
        base = read[name][0]
        while base and base not in read:
            read[base] = read_predefined(files[base])
            base = read[base][0]
    names = sorted(read)
    index = {name: i for i, name in enumerate(names)}
    entries = []
    for name in names:
        base, spaces, cells = read[name]
        at = base
        while not spaces and at:
            spaces = read[at][1]
            at = read[at][0]
        ordering = files[name].parent.name[len("Adobe-"):]
        var = "cmap_" + re.sub(r"[^0-9A-Za-z]", "_", name)
        out.append(f"const PdfCodeSpaceRange {var}_spaces[] = {{")
        for lo, hi in spaces:
            lo_bytes = ", ".join(f"0x{b:02X}" for b in lo.ljust(4, b"\0"))
            hi_bytes = ", ".join(f"0x{b:02X}" for b in hi.ljust(4, b"\0"))
            out.append(f"    {{{len(lo)}, {{{lo_bytes}}}, {{{hi_bytes}}}}},")
        out.append("};")
        out.append(f"const PdfCidRange {var}_ranges[] = {{")
        rs = runs(cells)
        for at in range(0, len(rs), 4):
            out.append("    " + " ".join(f"{{0x{lo:X}, 0x{hi:X}, {cid}, {length}}}," for length, lo, hi, cid in rs[at:at + 4]))
        if not rs:
            out.append("    {0, 0, 0, 0},")
        out += ["};", ""]
        entries.append(f'    {{"{name}", "{ordering}", {index[base] if base else -1}, {var}_spaces, std::size({var}_spaces), '
                       f'{var}_ranges, {"std::size(" + var + "_ranges)" if rs else "0"}}},')
    out += ["}  // namespace", "", "// Sorted by name; initialised when compiled (constinit), not when the library loads.", "constinit const PdfPredefinedCmap pdf_predefined_cmaps[] = {", *entries,
            "};", "const std::size_t pdf_predefined_cmap_count = std::size(pdf_predefined_cmaps);", "",
            "}  // namespace nilvo", ""]
    (TOP / "nilvo-text-pdf/src/fonts/cmap_data.cpp").write_text("\n".join(out))


if __name__ == "__main__":
    main()
