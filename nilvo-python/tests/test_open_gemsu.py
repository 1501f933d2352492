"""gemsu documents through nilvo.open: blocks, inlines and sims as nodes named
by their paths, properties and built-in attributes, references both ways."""

import nilvo
from refusals import refusal

DOCUMENT = """@@@!vendasorik
First, see @#(intro).

Second.

@# The intro
Inside @/ this /@.
#@(intro)
"""


def test_a_document_mounts_its_blocks(work):
    work("doc.gvx", DOCUMENT)
    d = nilvo.open("doc.gvx")
    assert d.format == "gemsu"
    assert d.nodes("/*") == ["/paragraph[1]", "/paragraph[2]", "/section(intro)"]
    assert d.values("/section::lemma") == ["The intro"]
    assert d.values("/section::body") == ["Inside  this ."]
    assert d.nodes("//*<deixis>-->") == ["/section(intro)"]
    assert d.nodes("/section<--") == ["/paragraph[1]/section"]
    assert d.values("//*<deixis>::") == ["The intro"]
    assert d.values("//*<deixis>::::resolved") == [True]
    assert d.values("/section::genoses") == [[]]
    assert d.values("//emphasis::::form") == ["endo"]
    assert d.values(".::::dialect") == ["vendasorik"]
    assert d.nodes("//*<noted>") == ["/section(intro)"]


def test_verse_and_taxis(work):
    work("poem.gvx", "@@@!gv-poesia\n@~ Song\none\ntwo\n\nthree\n~@.draft\n")
    d = nilvo.open("poem.gvx")
    assert d.nodes("/verse/strophe") == ["/verse/strophe[1]", "/verse/strophe[2]"]
    assert d.values("/verse/strophe[1]::") == ["one\ntwo"]
    assert d.values("/verse::genoses") == [["draft"]]
    assert d.nodes("//*<draft>") == ["/verse"]
    work("list.gvx", "@@@!tasvu\n@..\n@.-()\nfirst\n-.@\n@.-()\nsecond\n-.@\n..@\n")
    assert nilvo.open("list.gvx").values("//ordered-item::ord") == [1, 2]


def test_a_header_opens_any_file_and_a_definition_is_refused(work):
    work("notes", "@@@!tasvu\nOne.\n\nTwo.\n")
    assert nilvo.open("notes").values("/paragraph[2]::") == ["Two."]
    work("def.gvx", "@@@!gemsu\n@=== x\n@* grammata *@\n===@\n")
    assert refusal("def.gvx") == "parsing gemsu document: input is an gemsu dialektos definition, not a document"


def test_a_definition_beside_the_document(work):
    work("sub/mine.dia", '@@@!gemsu\n@=== aside\n@! grammata !@\n@"a remark"@\n===@\n')
    work("sub/doc.gvx", "@@@!mine\nSee @! this !@.\n")
    d = nilvo.open("sub/doc.gvx")
    assert d.values("//aside::::short-desc") == ["a remark"]
    assert d.values("//aside::") == [" this "]
