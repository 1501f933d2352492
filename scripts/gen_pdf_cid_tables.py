#!/usr/bin/env python3
"""Writes nilvo-text-pdf/src/fonts/cid_data.cpp: for each of Adobe's four CJK
character collections (Japan1, GB1, CNS1, Korea1), the Unicode character of
each CID, from the inverse of the collection's Unicode CMap (Uni…-UTF32-H) in
Debian's poppler-data (/usr/share/poppler/cMap, Adobe's files under a BSD
licence, kept in the output). Where several characters name one CID, the one
kept is outside the compatibility ideographs and the private use area if one
is, then the lowest.

Run it from anywhere: python3 scripts/gen_pdf_cid_tables.py
It runs only when a developer regenerates; the build compiles the output.
"""

import pathlib
import re

TOP = pathlib.Path(__file__).resolve().parent.parent
CMAPS = pathlib.Path("/usr/share/poppler/cMap")
COLLECTIONS = [("Japan1", "UniJIS-UTF32-H"), ("GB1", "UniGB-UTF32-H"), ("CNS1", "UniCNS-UTF32-H"),
               ("Korea1", "UniKS-UTF32-H")]


def badness(cp):
    compat = 0xF900 <= cp <= 0xFAFF or 0x2F800 <= cp <= 0x2FA1F
    private = 0xE000 <= cp <= 0xF8FF or cp >= 0xF0000
    return (compat or private, cp)


def read_cmap(path):
    text = path.read_text(encoding="latin-1")
    best = {}

    def put(cp, cid):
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
        best, licence = read_cmap(CMAPS / f"Adobe-{ordering}" / name)
        if not licence_done:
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
    out += ["}  // namespace", "", "const PdfCidCollection pdf_cid_collections[] = {", *tables, "};",
            "const std::size_t pdf_cid_collection_count = std::size(pdf_cid_collections);", "",
            "}  // namespace nilvo", ""]
    (TOP / "nilvo-text-pdf/src/fonts/cid_data.cpp").write_text("\n".join(out))


if __name__ == "__main__":
    main()
