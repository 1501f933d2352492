"""Uniform Office Format text documents over text:, a single XML file and a zip
package. No tool writes UOF: the document is UOF XML written here by hand, the
package zipped with Python's zipfile."""

import io
import zipfile

import nilvo
from refusals import refusal

REPORT = """<?xml version="1.0" encoding="UTF-8"?>
<uof:UOF xmlns:uof="http://schemas.uof.org/cn/2003/uof" xmlns:字="http://schemas.uof.org/cn/2003/uof-wordproc">
<uof:元数据>
  <uof:标题>Quarterly report</uof:标题>
  <uof:关键字>sales; costs, Sales</uof:关键字>
  <uof:创建日期>2024-05-01T10:00:00</uof:创建日期>
</uof:元数据>
<字:式样集><字:段落式样 字:标识符="H1"><字:大纲级别>1</字:大纲级别></字:段落式样></字:式样集>
<字:文字处理><字:主体>
  <字:段落><字:段落属性 字:式样引用="H1"/><字:文本串>Summary</字:文本串></字:段落>
  <字:段落><字:文本串>Sales rose</字:文本串><字:脚注><字:段落><字:文本串>In spring.</字:文本串></字:段落></字:脚注>
    <字:文本串> R&amp;D held.</字:文本串></字:段落>
  <字:段落><字:段落属性><字:大纲级别>1</字:大纲级别></字:段落属性><字:文本串>Outlook</字:文本串></字:段落>
</字:主体></字:文字处理></uof:UOF>
"""


def packaged(text):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("a/b.xml", "<other/>")
        package.writestr("Content.XML", "<UOF>decoy</UOF>")
        package.writestr("uof/content.xml", text)
    return out.getvalue()


def test_single_files_and_packages_read_alike(work):
    work("report.uof", REPORT)
    work("report.uot", packaged(REPORT))
    for target in ["text:report.uof", "text:report.uot"]:
        doc = nilvo.open(target)
        assert doc.values("/section::title") == ["Summary", "Outlook"]
        # The reference in its paragraph and the note itself.
        assert doc.values("//footnote::") == ["In spring.", "In spring."]
        assert doc.values("/footnote::") == ["In spring."]
        assert doc.values(".::title") == ["Quarterly report"]
        assert doc.values(".::tags") == [["sales", "costs", "Sales"]]
        assert doc.values(".::published") == ["2024-05-01T10:00:00"]
        assert doc.values("//paragraph::")[0] == "Sales rose R&D held."


def test_files_that_are_not_uof(work):
    # Another root is not given the kind: it reads as markup, as before.
    work("plain.uof", "<?xml version='1.0'?><library><p>x</p></library>")
    plain = nilvo.open("text:plain.uof")
    assert plain.format == "text"
    assert plain.values("//paragraph::") == ["x"]
    # A package without a UOF member is no UOF document: it reads as an archive.
    work("other.uot", packaged("<x/>"))
    assert nilvo.open("text:other.uot").format == "archive"
    # A file the probe accepts but that fails to read names the reader.
    work("broken.uof", "<UOF><字:主体 xmlns:字='w'><字:段落></x>")
    message = refusal("text:broken.uof")
    assert "as Uniform Office Format: paragraph: " in message
