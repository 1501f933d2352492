"""open over the corpus: and lit: prefixes: prose and treebanks read into an
annotated text model, the annotation options, and the refusals that name the
reading that works; files written into a fresh directory. The shell is never
permitted from Python, so annotate= is always refused here."""

import pytest

import nilvo
from refusals import refusal

PROSE = "Anna met Vronsky. He left."
PROSE_CONLLU = (
    "1\tAnna\tAnna\tPROPN\t_\t_\t2\tnsubj\t_\t_\n"
    "2\tmet\tmeet\tVERB\t_\t_\t0\troot\t_\t_\n"
    "3\tVronsky\tVronsky\tPROPN\t_\t_\t2\tobj\t_\tSpaceAfter=No\n"
    "4\t.\t.\tPUNCT\t_\t_\t2\tpunct\t_\t_\n\n"
    "1\tHe\the\tPRON\t_\t_\t2\tnsubj\t_\t_\n"
    "2\tleft\tleave\tVERB\t_\t_\t0\troot\t_\tSpaceAfter=No\n"
    "3\t.\t.\tPUNCT\t_\t_\t2\tpunct\t_\t_\n\n"
)
BANK = "1\tБыл\tбыть\tAUX\t_\t_\t2\tcop\t_\t_\n2\tвечер\tвечер\tNOUN\t_\t_\t0\troot\t_\t_\n\n"
CORPUS_KEYS = (
    " — supported: conllu=, sentences=, annotate=, kvrt=, cast=, places=, modernize=, notes=, format=, encoding=, memory="
)
LIT_READS = "lit: reads TEI, USX, OSIS, USFM, FictionBook, RNC, OpenCorpora, PROIEL and vendasorik — "
NOTES = " — notes= takes omit (a note is part of the text by default)"


@pytest.fixture
def work(work):
    work("n.txt", PROSE)
    work("a.conllu", PROSE_CONLLU)
    work("bank.conllu", BANK)
    work("c.csv", "id,name,form\nanna,Anna Karenina,Anna\n")
    return work


def test_prose_and_treebank_readings(work):
    doc = nilvo.open("corpus:n.txt")
    assert doc.format == "text"
    assert doc.values("//sentence::") == ["Anna met Vronsky.", "He left."]
    assert nilvo.open("corpus:bank.conllu").values("/sentence[1]/token::upos") == ["AUX", "NOUN"]
    # sentences= and kvrt= do not apply to a treebank, and are not read.
    assert nilvo.open("corpus:bank.conllu?sentences=s.txt&kvrt=r.txt").values("//token::lemma") == ["быть", "вечер"]
    work("data", BANK)
    work("bank.txt", BANK)
    assert nilvo.open("corpus:data").values("//token::upos") == ["AUX", "NOUN"]
    assert nilvo.open("corpus:bank.txt?format=conllu").values("//token::upos") == ["AUX", "NOUN"]
    work("tb/one.conllu", BANK)
    work("tb/two.conllu", PROSE_CONLLU)
    assert len(nilvo.open("corpus:tb").values("//token::upos")) == 9


@pytest.mark.parametrize(
    "target, message",
    [
        ("corpus:n.txt?", 'unknown corpus option ""' + CORPUS_KEYS),
        ("corpus:n.txt?&", 'unknown corpus option ""' + CORPUS_KEYS),
        ("corpus:n.txt?Format=conllu", 'unknown corpus option "Format=conllu"' + CORPUS_KEYS),
        ("corpus:n.txt?format=CoNLLU", "corpus: format=CoNLLU is not a treebank format — format= takes conllu"),
        ("corpus:gone.txt?encoding=nope", 'unknown encoding label "nope"'),
        ("corpus:map.Ofd", "corpus: needs a prose reading, and an OFD's is line geometry — text:map.Ofd reads its lines"),
        ("corpus:a.zip", "corpus: over an archive is not supported yet — mount it as text:a.zip, or corpus: one member"),
        ("corpus:scan.PDF", "corpus: needs a prose reading, and a PDF's is line geometry — text:scan.PDF reads its lines"),
        ("corpus:bank.conllu?annotate=x", "corpus: bank.conllu is its own annotation — conllu= and annotate= apply to prose"),
        ("corpus:bank.conllu?modernize=x", "corpus: modernize: unknown spelling table 'x' (ru-1918/дореформенная, long-s)"),
        ("corpus:n.txt?modernize=x", "corpus: modernize: unknown spelling table 'x' (ru-1918/дореформенная, long-s)"),
        ("corpus:n.txt?notes=Omit", "corpus: notes=Omit" + NOTES),
        ("corpus:n.txt?notes=", "corpus: notes=" + NOTES),
        ("corpus:n.txt?annotate=cat", "corpus: annotate= runs a command; pass --allow-shell to permit it"),
        ("corpus:n.txt?conllu=a.conllu&annotate=cat", "corpus: takes conllu= or annotate=, not both"),
        (
            "corpus:n.txt?sentences=s.txt&conllu=a.conllu",
            "corpus: sentences= is a given segmentation of its own; it takes neither conllu= nor annotate=",
        ),
        ("corpus:n.txt?sentences=s.txt&kvrt=r.txt", "corpus: sentences= gives the sentences as they are; kvrt= does not apply"),
        ("corpus:n.txt?kvrt=r.txt", "reading r.txt: No such file or directory"),
        ("corpus:n.txt?conllu=missing.conllu", "reading missing.conllu as CoNLL-U: No such file or directory"),
        (
            "lit:n.txt?x",
            'unknown lit option "x" — supported: conllu=, sentences=, annotate=, kvrt=, cast=, places=, format=, '
            "scheme=, modernize=, notes=, encoding=, memory=",
        ),
    ],
)
def test_corpus_refusals(work, target, message):
    assert refusal(target) == message


def test_the_annotation_options(work):
    work("s.txt", "Anna met Vronsky.\nHe left.\n")
    work("wrong.txt", "Anna met Vronsky.\nHe went.\n")
    assert nilvo.open("corpus:n.txt?sentences=s.txt").values("//sentence::") == ["Anna met Vronsky.", "He left."]
    assert refusal("corpus:n.txt?sentences=wrong.txt") == (
        "corpus: wrong.txt: sentences line 2 does not match the text at /paragraph (He went.): the text reads He left."
    )
    annotated = nilvo.open("corpus:n.txt?conllu=a.conllu&kvrt=missing.txt")
    assert annotated.values("//token::upos") == ["PROPN", "VERB", "PROPN", "PUNCT", "PRON", "VERB", "PUNCT"]
    cast = nilvo.open("corpus:n.txt?cast=none.csv&cast=c.csv")
    assert cast.values("/character::title") == ["Anna Karenina"]
    assert cast.values("//token[::prosopon = 'anna']::") == ["Anna"]
    work("noid.csv", "name,form\nAnna Karenina,Anna\n")
    assert refusal("corpus:n.txt?cast=noid.csv") == (
        "corpus: reading the cast table noid.csv: a cast table needs an id column (found: name, form)"
    )


def test_lit_refuses_what_is_no_literary_edition(work):
    work("book.docx", "not read")
    work("d.dsl", '#NAME "d"\n')
    work("x.xml", '<TEI xmlns="http://www.tei-c.org/ns/1.0"/>')
    work("u.xml", '<?xml version="1.0"?><unknown/>')
    work("b.USX", '<usx version="3.0"/>')
    assert refusal("lit:book.docx") == (
        LIT_READS + "book.docx is a Word document, whose prose corpus:book.docx reads (text:book.docx its structure)"
    )
    assert refusal("lit:d.dsl") == (
        LIT_READS + "d.dsl is a dictionary, no literary edition; tasvu:d.dsl reads it (text:d.dsl and corpus:d.dsl alike)"
    )
    assert refusal("lit:x.xml?format=TEI") == (
        "lit: reads TEI, USX, OSIS, USFM, FictionBook, RNC, OpenCorpora, PROIEL and vendasorik — not TEI "
        "(tasvu:x.xml reads the other XML vocabularies)"
    )
    assert refusal("lit:n.txt") == (
        "lit: reads TEI, USX, OSIS, USFM, FictionBook, RNC, OpenCorpora, PROIEL and vendasorik — corpus:n.txt reads plain prose"
    )
    assert refusal("lit:u.xml") == (
        "lit: reads TEI, USX, OSIS, USFM, FictionBook, RNC, OpenCorpora, PROIEL and vendasorik — u.xml declares none of them "
        "(tasvu:u.xml reads the other XML vocabularies)"
    )
    assert refusal("lit:b.USX") == "reading b.USX as usx: usx import: missing <book code> (line 1, column 1)"
    assert refusal("lit:m.ofd") == LIT_READS + "m.ofd is an OFD, a fixed layout whose lines text:m.ofd reads"
    assert refusal("lit:a.zip") == "lit: over an archive is not supported yet — mount it as text:a.zip, or lit: one member"


def test_a_document_directory_composes_its_members(work):
    work("docs/a.txt", PROSE)
    d = nilvo.open("corpus:docs")
    assert d.values("/a.txt//sentence::") == ["Anna met Vronsky.", "He left."]
    assert d.values("//sentence::") == d.values("/a.txt//sentence::")
    assert refusal("corpus:docs?x") == 'unknown corpus option "x"' + CORPUS_KEYS


def test_kvrt_rule_files_hold_sentences_together(work, tmp_path, monkeypatch):
    work("prose.txt", "Mr. Smith came. He sat down.\n")
    work("en.kvrt", "#!cldr en\n")
    work("rules/local.kvrt", "#!include ../en.kvrt\n")
    plain = nilvo.open("corpus:prose.txt")
    assert len(plain.nodes("//sentence")) == 3
    bonded = nilvo.open("corpus:prose.txt?kvrt=en.kvrt")
    assert len(bonded.nodes("//sentence")) == 2
    assert bonded.values("//sentence::") == ["Mr. Smith came.", "He sat down."]
    assert nilvo.open("corpus:prose.txt?kvrt=rules/local.kvrt").values("//sentence::") == bonded.values("//sentence::")
    # Another release comes from the user's cache.
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "cache"))
    work("old.kvrt", "#!cldr en 47\n")
    assert refusal("corpus:prose.txt?kvrt=old.kvrt") == (
        "reading old.kvrt: line 1: CLDR 47 is not the release this kavritulo ships (48.2) and is not in the cache "
        f"({tmp_path}/cache/kavritulo/cldr/47/en.kvrt); run `kvrt cldr get 47`"
    )
    (tmp_path / "cache/kavritulo/cldr/47").mkdir(parents=True)
    (tmp_path / "cache/kavritulo/cldr/47/en.kvrt").write_text("Mr.\n")
    assert nilvo.open("corpus:prose.txt?kvrt=old.kvrt").values("//sentence::") == bonded.values("//sentence::")
