#!/usr/bin/env python3
"""Writes a PROIEL treebank of about N MB: one source of divisions (each with a title) of
sentences of about ten tokens, every token with the attributes a real PROIEL export carries
(id, form, citation-part, lemma, part-of-speech, morphology, head-id, relation,
presentation-after), Greek forms and lemmas drawn from a few thousand, part-of-speech tags,
morphology codes and relations from the small sets the PROIEL tagsets have. Heads point at a
token of the same sentence; the sentence's root has none. A sentence now and then holds an
empty token (no form: an ellipsis the annotators restored), as real exports do.

Seeded and deterministic: the same --mb gives the same bytes.

  make_proiel.py --mb 37 --out FILE
"""

import argparse
import random
import sys

SEED = 20261229

LETTERS = "αβγδεζηθικλμνξοπρστυφχψω"
ACCENTED = "άέήίόύώὰὲὴὶὸὺὼᾶῆῖῦῶἀἐἠἰὀὐὠἁἑἡἱὁὑὡ"
ENDINGS = ["ος", "ον", "ου", "ῳ", "οι", "ων", "οις", "ους", "η", "ης", "ῃ", "ην", "αι", "ας", "ειν", "ει", "εν", "ομεν"]
PARTS_OF_SPEECH = ["Nb", "Ne", "V-", "A-", "Df", "R-", "C-", "G-", "S-", "Pp", "Pd", "Px", "Pr", "Ma", "I-", "Dq"]
RELATIONS = ["pred", "sub", "obj", "obl", "atr", "adv", "aux", "xobj", "xadv", "apos", "part", "comp", "narg", "ag"]
PERSONS, NUMBERS, TENSES, MOODS, VOICES = "123-", "sdp-", "pirlaft-", "ismnp-", "amp-"
GENDERS, CASES, DEGREES = "mfno-", "nagdv-", "pcs-"
PUNCTUATION = [" ", " ", " ", " ", " ", ", ", ". ", "· ", "; "]
BOOKS = ["MATT", "MARK", "LUKE", "JOHN", "ACTS", "ROM", "1COR", "2COR", "GAL", "EPH"]


def word(rng: random.Random) -> str:
    stem = "".join(rng.choice(LETTERS) for _ in range(rng.randint(2, 6)))
    return rng.choice(ACCENTED) + stem + rng.choice(ENDINGS)


def morphology(rng: random.Random) -> str:
    return "".join(rng.choice(s) for s in (PERSONS, NUMBERS, TENSES, MOODS, VOICES, GENDERS, CASES, DEGREES)) + "-i"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mb", type=float, required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    rng = random.Random(SEED)
    lemmas = [word(rng) for _ in range(3000)]
    # A lemma's forms: a few inflections of it.
    forms = [[lemma[:-2] + rng.choice(ENDINGS) for _ in range(4)] for lemma in lemmas]
    codes = [morphology(rng) for _ in range(600)]
    target = int(args.mb * 1_000_000)
    out = open(args.out, "w", encoding="utf-8") if args.out != "-" else sys.stdout
    head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<proiel export-time="2026-12-29T00:00:00+00:00" schema-version="2.1">\n'
            '  <source id="generated" language="grc">\n'
            '    <title>Generated treebank</title>\n'
            '    <citation-part>GEN</citation-part>\n')
    out.write(head)
    size = len(head.encode("utf-8"))
    token_id = 1
    sentence_id = 1
    division = 0
    while size < target:
        division += 1
        book = BOOKS[(division - 1) % len(BOOKS)]
        parts = [f'    <div>\n      <title>{book} {division}</title>\n']
        for verse in range(1, 31):
            tokens = rng.randint(6, 14)
            first = token_id
            root = first + rng.randrange(tokens)
            parts.append(f'      <sentence id="{sentence_id}" status="reviewed" presentation-before="">\n')
            for t in range(tokens):
                n = first + t
                lemma = rng.randrange(len(lemmas))
                attrs = [f'id="{n}"']
                if rng.random() < 0.02:
                    attrs.append('empty-token-sort="V"')
                else:
                    attrs.append(f'form="{rng.choice(forms[lemma])}"')
                    attrs.append(f'citation-part="{book} {division}.{verse}"')
                    attrs.append(f'lemma="{lemmas[lemma]}"')
                    attrs.append(f'part-of-speech="{rng.choice(PARTS_OF_SPEECH)}"')
                    attrs.append(f'morphology="{rng.choice(codes)}"')
                if n != root:
                    head = first + rng.randrange(tokens)
                    attrs.append(f'head-id="{root if head == n or rng.random() < 0.6 else head}"')
                attrs.append(f'relation="{"pred" if n == root else rng.choice(RELATIONS)}"')
                if 'form="' in attrs[1]:
                    attrs.append(f'presentation-after="{". " if t == tokens - 1 else rng.choice(PUNCTUATION)}"')
                parts.append("        <token " + " ".join(attrs) + "/>\n")
            parts.append("      </sentence>\n")
            token_id += tokens
            sentence_id += 1
        parts.append("    </div>\n")
        piece = "".join(parts)
        out.write(piece)
        size += len(piece.encode("utf-8"))
    out.write("  </source>\n</proiel>\n")
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
