"""Puts a Word text box into a DOCX written by pandoc, as Word writes one: a drawing shape holding the box
(a heading, two paragraphs and a table) with its VML fallback holding the same, anchored after the words
"Anchor words here." Usage: word_text_box.py IN.docx OUT.docx"""
import sys, zipfile
src, dst = sys.argv[1], sys.argv[2]
BOX = ('<w:p><w:pPr><w:pStyle w:val="Heading2"/></w:pPr><w:r><w:t>Boxed heading</w:t></w:r></w:p>'
       '<w:p><w:r><w:t>Boxed words one.</w:t></w:r></w:p>'
       '<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>'
       '<w:tr><w:tc><w:p><w:r><w:t>cellA</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>cellB</w:t></w:r></w:p></w:tc></w:tr>'
       '</w:tbl><w:p><w:r><w:t>Boxed words two.</w:t></w:r></w:p>')
RUN = ('<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing>'
       '<wp:anchor distT="0" distB="0" distL="114300" distR="114300" simplePos="0" relativeHeight="1" behindDoc="0" '
       'locked="0" layoutInCell="1" allowOverlap="1"><wp:simplePos x="0" y="0"/>'
       '<wp:positionH relativeFrom="column"><wp:posOffset>0</wp:posOffset></wp:positionH>'
       '<wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV>'
       '<wp:extent cx="2743200" cy="1371600"/><wp:effectExtent l="0" t="0" r="0" b="0"/><wp:wrapSquare wrapText="bothSides"/>'
       '<wp:docPr id="1" name="Text Box 1"/><wp:cNvGraphicFramePr/>'
       '<a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape">'
       '<wps:wsp><wps:cNvSpPr txBox="1"/><wps:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="2743200" cy="1371600"/></a:xfrm>'
       '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></wps:spPr>'
       '<wps:txbx><w:txbxContent>' + BOX + '</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp>'
       '</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>'
       '<mc:Fallback><w:pict><v:shape id="Text Box 1" type="#_x0000_t202" style="width:216pt;height:108pt">'
       '<v:textbox><w:txbxContent>' + BOX + '</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback>'
       '</mc:AlternateContent></w:r>')
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == "word/document.xml":
            text = data.decode()
            text = text.replace('<w:document ', '<w:document xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
                                'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
                                'mc:Ignorable="wps" ', 1)
            at = text.index('Anchor words here.</w:t></w:r>') + len('Anchor words here.</w:t></w:r>')
            text = text[:at] + RUN + text[at:]
            data = text.encode()
        zout.writestr(item, data)
