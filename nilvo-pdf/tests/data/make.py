"""Writes the PDF files the object-reader tests read, with real tools:
reportlab (Debian python3-reportlab, run by /usr/bin/python3) writes the
report; the qpdf tool rewrites it with object streams, and in QDF form for the
hand edits that fix-qdf re-indexes, and encrypts it twice. Run it from anywhere: python3 make.py
(the cases' data/report.pdf and data/locked.pdf are copies)."""

import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).parent
CASES = HERE.parent.parent.parent / "nilvo-python" / "tests" / "cases" / "data"

REPORT = r"""
import sys
from reportlab.pdfgen import canvas
c = canvas.Canvas(sys.argv[1], invariant=1)
c.setTitle("Quarterly report")
c.setAuthor("Ann")
for i in range(2):
    c.setFont("Helvetica", 12)
    c.drawString(72, 720, "Page %d text" % (i + 1))
    c.bookmarkPage("p%d" % i)
    c.addOutlineEntry("Section %d" % (i + 1), "p%d" % i, level=0)
    c.showPage()
c.save()
"""

# Objects added to the QDF form; fix-qdf writes their offsets and the table.
# 15: a /Type string, a string "id", odd UTF-16, a nested Page dictionary;
# 16: /Type by reference (to 17, a name object); 18: an array of integers;
# 19: arrays and dictionaries inside an array, with references; 20: the value
# table; the catalog gains keys stored out of order and a missing reference.
ADDED = rb"""%% Original object ID: 15 0
15 0 obj
<< /Type (Page) /id (mine) /Inner << /Type /Page /Zeta 1 /Alpha 2 >> >>
endobj

16 0 obj
<< /Type 17 0 R >>
endobj

17 0 obj
/Page
endobj

18 0 obj
[ 1 2 3 ]
endobj

19 0 obj
[ [ 4 0 R [ 5 0 R ] ] << /P 4 0 R /Q [ [ 5 0 R ] ] >> 4 0 R 99 0 R ]
endobj

20 0 obj
<< /Null null /True true /Int 42 /Real 0.1 /Half 1.5 /BadName /caf#C3 /AB <FEFF00410042>
   /Odd <FEFF004100> /Thorn <FE> /Latin <41E9> /Surrogate <FEFFD800> >>
endobj

"""


def run(*args):
    subprocess.run(list(args), check=True)


def main():
    system = shutil.which("python3", path="/usr/bin")
    if system is None:
        sys.exit("needs /usr/bin/python3 with reportlab")
    report = HERE / "report.pdf"
    run(system, "-c", REPORT, str(report))
    run("qpdf", "--object-streams=generate", "--static-id", str(report), str(HERE / "report-objstm.pdf"))
    with tempfile.TemporaryDirectory() as tmp:
        qdf = pathlib.Path(tmp) / "q.pdf"
        run("qpdf", "--qdf", "--static-id", str(report), str(qdf))
        text = qdf.read_bytes()
        catalog = b"/Type /Catalog"
        assert text.count(catalog) == 1
        text = text.replace(b"1 0 obj\n<<\n", b"1 0 obj\n<<\n  /Zeta 1\n  /Alpha 2\n  /Missing 98 0 R\n", 1)
        xref = text.rindex(b"\nxref\n") + 1
        text = text[:xref] + ADDED + text[xref:]
        edited = pathlib.Path(tmp) / "edited.pdf"
        with open(edited, "wb") as out:
            subprocess.run(["fix-qdf"], input=text, stdout=out, check=True)
        shutil.copy(edited, HERE / "edited.pdf")
        # The catalog inside an object stream, its keys stored out of order.
        qdf = pathlib.Path(tmp) / "qo.pdf"
        run("qpdf", "--qdf", "--static-id", "--object-streams=generate", str(report), str(qdf))
        text = qdf.read_bytes()
        at = text.index(b"/Type /Catalog")
        at = text.rindex(b"<<\n", 0, at) + 3
        text = text[:at] + b"  /Zeta << /Zeta 3 /Alpha 4 >>\n  /Alpha 2\n" + text[at:]
        with open(HERE / "edited-objstm.pdf", "wb") as out:
            subprocess.run(["fix-qdf"], input=text, stdout=out, check=True)
    # Encrypted: with an empty user password (opens), and with one (refused).
    for name, user in (("open-encrypted.pdf", ""), ("locked.pdf", "secret")):
        run("qpdf", "--static-id", "--static-aes-iv", "--encrypt", user, "owner", "256", "--", str(report), str(HERE / name))
    CASES.mkdir(parents=True, exist_ok=True)
    shutil.copy(report, CASES / "report.pdf")
    shutil.copy(HERE / "locked.pdf", CASES / "locked.pdf")


if __name__ == "__main__":
    main()
