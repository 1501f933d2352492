"""OFD packages for the tests. No tool on this machine writes OFD, so the parts
(OFD.xml, Document.xml, page contents, outlines, DocInfo and CustomData) are
hand-written XML after the published standard's vocabulary and zipped by
Python's zipfile."""

import zipfile

NS = 'xmlns:ofd="http://www.ofdspec.org/2016"'


def text_object(boundary, text, x=0, y=5):
    return (
        f'<ofd:TextObject ID="1" Boundary="{boundary}" Font="2" Size="5">'
        f'<ofd:TextCode X="{x}" Y="{y}">{text}</ofd:TextCode></ofd:TextObject>'
    )


def page(objects):
    return f'<?xml version="1.0" encoding="UTF-8"?><ofd:Page {NS}><ofd:Content><ofd:Layer ID="0">{objects}</ofd:Layer></ofd:Content></ofd:Page>'


def outline_entry(title, page_id, top=None, inner=""):
    top_attr = "" if top is None else f' Top="{top}"'
    return (
        f'<ofd:OutlineElem Title="{title}"><ofd:Actions><ofd:Action Event="CLICK"><ofd:Goto>'
        f'<ofd:Dest Type="XYZ" PageID="{page_id}"{top_attr}/></ofd:Goto></ofd:Action></ofd:Actions>{inner}</ofd:OutlineElem>'
    )


def write_ofd(path, pages, doc_info="", outline=""):
    """One document, Doc_0, whose pages are the given page contents."""
    refs = "".join(f'<ofd:Page ID="p{i}" BaseLoc="Pages/Page_{i}/Content.xml"/>' for i in range(len(pages)))
    outlines = f"<ofd:Outlines>{outline}</ofd:Outlines>" if outline else ""
    document = (
        f'<?xml version="1.0" encoding="UTF-8"?><ofd:Document {NS}><ofd:CommonData><ofd:PageArea>'
        "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData>"
        f"<ofd:Pages>{refs}</ofd:Pages>{outlines}</ofd:Document>"
    )
    ofd = (
        f'<?xml version="1.0" encoding="UTF-8"?><ofd:OFD {NS} Version="1.0" DocType="OFD"><ofd:DocBody>'
        f"<ofd:DocInfo>{doc_info}</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"
    )
    members = [("OFD.xml", ofd), ("Doc_0/Document.xml", document)]
    members += [(f"Doc_0/Pages/Page_{i}/Content.xml", content) for i, content in enumerate(pages)]
    with zipfile.ZipFile(path, "w") as z:
        for name, data in members:
            # A fixed time, so the committed package is made again byte for byte.
            z.writestr(zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)


INVOICE_PAGES = [
    page(
        text_object("20 20 60 8", "Invoice 2024-17")
        + text_object("20 40 40 8", "Total:")
        + text_object("70 40 30 8", "42.00 EUR")
    ),
    page(text_object("20 20 80 8", "Thank you &amp; goodbye")),
]
INVOICE_INFO = (
    "<ofd:Title>Invoice</ofd:Title><ofd:Author>Ann</ofd:Author><ofd:Keywords><ofd:Keyword>bill</ofd:Keyword>"
    '<ofd:Keyword>2024</ofd:Keyword></ofd:Keywords><ofd:CustomDatas><ofd:CustomData Name="Producer"> Hand 1.0 </ofd:CustomData>'
    "</ofd:CustomDatas>"
)


def write_invoice(path):
    write_ofd(path, INVOICE_PAGES, INVOICE_INFO)
