"""Sorting under a locale against ICU, the source of the embedded tailorings:
words made of each Perfect locale's exemplar letters and of the letters its
rules tailor (the generator's own reading of them) are sorted by a query's
`sort(locale)` and by ICU's collator of that locale at the secondary level
(nilvo's engine compares with the case order off, so case never counts and
ties keep their input order). Perfect tailorings must agree with ICU on every
list; the Approximate ones report their share of agreeing pairs."""

import importlib.util
import json
import random
import re
from pathlib import Path

import pytest

import nilvo
from needs import need_module

REPO = Path(__file__).resolve().parents[2]
TAILORINGS = REPO / "farnesk" / "data" / "tailorings"


def tier_of(path):
    text = path.read_text(encoding="utf-8")
    if path.suffix == ".txt":
        return re.search(r"^#! tier (\w+)", text, re.M).group(1)
    return json.loads(text)["tier"]


def icu_locale(name):
    return {"sh": "sr_Latn", "ru-x-icu": "ru"}.get(name, name.replace("-", "_"))


_GEN = []


def generator():
    """The generator's module, for the letters a locale's rules tailor (imports followed)."""
    if not _GEN:
        found = importlib.util.spec_from_file_location("gen_collation_data", REPO / "scripts" / "gen_collation_data.py")
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        _GEN.append(module)
    return _GEN[0]


def words_for(icu, locale, count=150):
    letters = [s for s in icu.LocaleData(locale).getExemplarSet(0, 0)]
    collator = icu.Collator.createInstance(icu.Locale(locale))
    letters += [s for s in generator().tailored_letters(collator, locale) if s not in letters]
    letters += [str(icu.UnicodeString(s).toUpper(icu.Locale(locale))) for s in letters]
    rng = random.Random(locale)
    return ["".join(rng.choice(letters) for _ in range(rng.randint(1, 4))) for _ in range(count)]


def nilvo_sorted(work, locale, words):
    work("words.json", json.dumps({"w": words}, ensure_ascii=False))
    # Quoted: some tags are words of the language ("or").
    return nilvo.open("words.json").values(f'/w/*:: @| sort("{locale}")')


def icu_sorted(icu, locale, words):
    collator = icu.Collator.createInstance(icu.Locale(icu_locale(locale)))
    collator.setStrength(icu.Collator.SECONDARY)
    return sorted(words, key=collator.getSortKey)


# Where the generated tailoring cannot say what ICU's rules say.
KNOWN = {
    # ICU's yo rules make n and a combining macron one letter after ǹ; the
    # tailoring's digraphs are letters only.
    "yo": "n̄ is a contraction of a letter and a mark",
}
PERFECT = [pytest.param(p, marks=pytest.mark.xfail(reason=KNOWN[p], strict=True)) if p in KNOWN else p
           for p in sorted(p.stem for p in TAILORINGS.iterdir() if tier_of(p) == "perfect")]


@pytest.mark.parametrize("locale", PERFECT)
def test_perfect_tailorings_sort_as_icu(work, locale):
    icu = need_module("icu", "icukit-pyicu==78.3.1")
    words = words_for(icu, icu_locale(locale))
    assert nilvo_sorted(work, locale, words) == icu_sorted(icu, locale, words)


APPROXIMATE = sorted(p.stem for p in TAILORINGS.iterdir() if tier_of(p) == "approximate")


def agreeing_pairs(ours, theirs):
    """The share of word pairs both orders put the same way round."""
    place = {w: i for i, w in enumerate(theirs)}
    ranks = [place[w] for w in ours]
    pairs = agree = 0
    for i in range(len(ranks)):
        for j in range(i + 1, len(ranks)):
            pairs += 1
            agree += ranks[i] < ranks[j]
    return agree / pairs


def test_approximate_tailorings_report_their_agreement(work, capsys):
    icu = need_module("icu", "icukit-pyicu==78.3.1")
    shares = {}
    for locale in APPROXIMATE:
        if not list(icu.LocaleData(icu_locale(locale)).getExemplarSet(0, 0)):
            continue  # no exemplar letters to make words of (bal-Latn)
        words = sorted(set(words_for(icu, icu_locale(locale), 80)))
        ours = nilvo_sorted(work, locale, words)
        assert sorted(ours) == words, locale  # a permutation: nothing lost or made up
        shares[locale] = agreeing_pairs(ours, icu_sorted(icu, locale, words))
    with capsys.disabled():
        print("\nshare of word pairs ordered as ICU orders them, Approximate tailorings:")
        print(" ".join(f"{locale} {share:.3f}" for locale, share in shares.items()))


def test_a_json_list_sorts_as_the_case_does(work):
    assert nilvo_sorted(work, "cs", ["chata", "hrad", "cena", "Chrudim"]) == ["cena", "hrad", "chata", "Chrudim"]
    # ru's own alphabet gives Ё a place of its own after Е; ru-x-icu is ICU's, Ё an Е with a mark.
    assert nilvo_sorted(work, "ru", ["жук", "ёж", "ель"]) == ["ель", "ёж", "жук"]
    assert nilvo_sorted(work, "ru", ["яблоко", "ёж", "ель", "Ель"]) == ["ель", "Ель", "ёж", "яблоко"]
    assert nilvo_sorted(work, "ru-x-icu", ["яблоко", "ёж", "ель", "Ель"]) == ["ёж", "ель", "Ель", "яблоко"]


# Letters the rules tailor beyond the exemplars, and a reorder that comes through an
# import (hr, bs and sr-Latn import it; fa-AF from ps), each as ICU sorts them.
@pytest.mark.parametrize("locale,words", [
    ("hr", ["ω", "ж", "a"]), ("bs", ["ω", "ж"]), ("sr-Latn", ["ω", "ж"]), ("fa-AF", ["a", "ب"]),
    ("is", ["ä", "z", "æ"]), ("sl", ["ć", "č", "d"]), ("kk", ["ї", "й"]),
])
def test_tailored_letters_and_imported_reorders_sort_as_icu(work, locale, words):
    icu = need_module("icu", "icukit-pyicu==78.3.1")
    assert nilvo_sorted(work, locale, words) == icu_sorted(icu, locale, words)
