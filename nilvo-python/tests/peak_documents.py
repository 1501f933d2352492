"""Documents written for the peak tests and `bench/peak_per_size.py`, seeded:

- HTML as sites write it: each section inside 8 to 24 wrapper `div`s with
  classes, paragraphs left unclosed holding links, spans and `<sup>` note
  calls, `<b><i>` misnested, code shown as one `span` per token, inline SVG
  icons;
- a TEI novel of chapters of paragraphs, and an OSIS bible of books of
  chapters of verses, their prose drawn from the same words."""

from __future__ import annotations

import random

WORDS = ("the harbour lay quiet under grey morning and gulls wheeled over boats while nets dried "
         "on stones of old quay where fishermen mended their lines before tide turned").split()
TOKENS = ("def", "return", "if", "else", "for", "in", "(", ")", ":", "=", "+", "value", "items", "count", "0", "1")
KINDS = ("kw", "nb", "n", "o", "p", "s1", "mi")
ICON = ('<svg class="icon" viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">'
        '<path d="M12 2l3 7h7l-5.5 4 2 7-6.5-4.5L5.5 20l2-7L2 9h7z"/><circle cx="12" cy="12" r="3"/></svg>')


def words(rng: random.Random, count: int) -> str:
    return " ".join(rng.choice(WORDS) for _ in range(count))


def paragraph(rng: random.Random, note: int, italic_left_open: bool = False) -> str:
    # Left unclosed: the next block's tag ends it.
    return (f'<p class="para">{words(rng, rng.randint(8, 20))} <a href="/wiki/{rng.choice(WORDS)}" '
            f'title="{rng.choice(WORDS)}">{words(rng, 2)}</a> <span class="nowrap">{words(rng, 3)}</span>'
            f'<sup id="cite-ref-{note}" class="reference"><a href="#cite-note-{note}">[{note}]</a></sup> '
            f'<b>{words(rng, 2)} <i>{words(rng, 2)}</b> {words(rng, 2)}{"" if italic_left_open else "</i>"} '
            f'{words(rng, rng.randint(5, 15))}.\n')


def code(rng: random.Random) -> str:
    lines = []
    for _ in range(rng.randint(3, 8)):
        lines.append("".join(f'<span class="{rng.choice(KINDS)}">{rng.choice(TOKENS)}</span> '
                             for _ in range(rng.randint(4, 10))))
    return '<div class="highlight"><pre><code>' + "\n".join(lines) + "</code></pre></div>\n"


def section(rng: random.Random, number: int, note: int, italic_left_open: bool = False) -> tuple[str, int]:
    depth = rng.randint(8, 24)
    opened = "".join(f'<div class="wrap-{k} mw-content-{rng.randint(0, 99)} col-md-{rng.randint(1, 12)}">'
                     for k in range(depth))
    parts = [opened, f'<section id="s{number}"><h2 class="title">{ICON}<span class="mw-headline">'
             f"Section {number} {words(rng, 3)}</span></h2>\n"]
    for _ in range(rng.randint(3, 7)):
        note += 1
        parts.append(paragraph(rng, note, italic_left_open and note % 50 == 0))
        if rng.random() < 0.3:
            parts.append(code(rng))
        if rng.random() < 0.2:
            parts.append(f'<ul class="links"><li>{ICON}<a href="/x">{words(rng, 3)}</a><li>{words(rng, 4)}</ul>\n')
    parts.append("</section>" + "</div>" * depth + "\n")
    return "".join(parts), note


def site_page(size: int, seed: int = 267, italic_left_open: bool = False) -> str:
    """A page of about `size` bytes; with `italic_left_open`, one paragraph in 50 leaves the `<i>` its
    misnested `<b>` ended unclosed, so the parser opens it again in every block after it."""
    rng = random.Random(seed)
    parts = ['<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>A site page</title>'
             '<link rel="stylesheet" href="/s.css"></head>\n<body class="skin mediawiki">\n'
             '<header class="top">' + ICON + '<nav><a href="/">Home</a></nav></header>\n<main id="content">\n']
    written, number, note = sum(map(len, parts)), 0, 0
    while written < size:
        number += 1
        text, note = section(rng, number, note, italic_left_open)
        parts.append(text)
        written += len(text)
    parts.append("</main>\n<footer class=\"bottom\">" + ICON + "</footer>\n</body></html>\n")
    return "".join(parts)


def novel_tei(size: int, seed: int = 267) -> str:
    """A TEI novel of about `size` bytes: chapters of 40 paragraphs."""
    rng = random.Random(seed)
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<TEI xmlns="http://www.tei-c.org/ns/1.0"><teiHeader><fileDesc>'
             "<titleStmt><title>Harbour</title><author>Anon</author></titleStmt><publicationStmt><p>test</p>"
             "</publicationStmt><sourceDesc><p>generated</p></sourceDesc></fileDesc></teiHeader><text><body>\n"]
    written, k = len(parts[0]), 0
    while written < size:
        if k % 40 == 0:
            parts.append(("</div>\n" if k else "") + f'<div type="chapter" n="{k // 40 + 1}"><head>Chapter {k // 40 + 1}</head>\n')
        sentences = " ".join(words(rng, rng.randint(6, 18)).capitalize() + rng.choice((".", "!", "?", ";"))
                             for _ in range(rng.randint(3, 9)))
        parts.append(f'<p>{sentences} <hi rend="italic">{words(rng, 2)}</hi> {words(rng, 4)}.</p>\n')
        written += len(parts[-1])
        k += 1
    parts.append("</div></body></text></TEI>\n")
    return "".join(parts)


def bible_osis(size: int, seed: int = 267) -> str:
    """An OSIS bible of about `size` bytes: books of 50 chapters of 30 verses."""
    rng = random.Random(seed)
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<osis xmlns="http://www.bibletechnologies.net/2003/OSIS/namespace">'
             '<osisText osisIDWork="B" osisRefWork="Bible"><header><work osisWork="B"><title>B</title></work></header>\n']
    written, book = len(parts[0]), 0
    while written < size:
        book += 1
        parts.append(f'<div type="book" osisID="B{book}"><title>Book {book}</title>\n')
        for c in range(1, 51):
            parts.append(f'<chapter osisID="B{book}.{c}">\n')
            for v in range(1, 31):
                parts.append(f'<verse osisID="B{book}.{c}.{v}">{words(rng, rng.randint(8, 30)).capitalize()}.</verse>\n')
            parts.append("</chapter>\n")
        parts.append("</div>\n")
        written = sum(map(len, parts))
    parts.append("</osisText></osis>\n")
    return "".join(parts)
