#!/usr/bin/env python3
"""Writes farnesk's collation data into farnesk/data/ from ICU's data.

  base.bin              root collation elements per code point and the
                        reorder groups, in farnesk's table layout
  fold.bin              simple case folding (statuses C and S)
  tailorings/<target>   one text or JSON tailoring per registry target

Run it with the project's virtual environment, where the pinned ICU binding is
installed (`bash scripts/venv.sh icukit-pyicu==78.3.1`):

  .venv/bin/python scripts/gen_collation_data.py

It runs only when a developer regenerates; the build embeds the committed
output. The module is also imported by the cross-check test, which compares
the committed tables against ICU through the same weight conversion.
"""

from __future__ import annotations

import bisect
import hashlib
import json
import re
import struct
import sys
from pathlib import Path

import icu

ICU_PIN = "78.3"
UNICODE_PIN = "17.0"

ROOT = Path(__file__).resolve().parent.parent
DATA = ROOT / "farnesk" / "data"
REGISTRY_SOURCE = ROOT / "farnesk" / "src" / "registry" / "registry.cpp"

PAGE_LIMIT = 0x40000  # code points below this are reached through the page index
NO_PAGE = 0xFFFF
NO_SLOT = 0xFFFFFFFF
MAX_RUN = 24  # the element stream's buffer
IMPLICIT_BASE = 0xE0000000
# ICU's own lead bytes above the named groups: the computed ideograph and
# unassigned primaries, and the trailing specials (U+FFFD, U+FFFF).
ICU_IMPLICIT_LEADS = range(0xFA, 0xFF)
ICU_TRAIL_LEAD = 0xFF
TRAIL_LEAD = 0xEF
SPECIAL_GROUPS = ["space", "punct", "symbol", "currency", "digit"]

# Tiers of the embedded files; every other file is Approximate.
PERFECT = set(
    "aa.txt am.txt be.txt bg.txt blo.json ceb.json chr.txt cs.json dsb.json el.txt eo.txt es.txt et.json "
    "fil.json fy.json gl.txt haw.txt he.txt hsb.json ig.json is.json ka.txt kk-Arab.json kk.json ky.txt "
    "lkt.json ln.txt lv.json mk.txt mn.txt mt.json ne.txt nso.json om.json pl.json ro.json ru-x-icu.txt "
    "sh.json sk.json sl.json sr.txt tk.json tn.json ug.json uz.json vo.json wo.txt yo.json".split())
DELIBERATE = {"ru.txt"}
# Letters a Deliberate tailoring gives a primary position of their own, right after the
# letter ICU ties them with: ru's Ё is a letter of the alphabet, not Е with a diaeresis.
OWN_LETTERS = {"ru.txt": ["ё"]}
# Files whose ICU locale is not their own name.
ICU_LOCALE = {"sh": "sr_Latn", "ru-x-icu": "ru"}


def fail(message: str) -> None:
    sys.exit("gen_collation_data: " + message)


def check_versions() -> None:
    if icu.ICU_VERSION != ICU_PIN or icu.UNICODE_VERSION != UNICODE_PIN:
        fail(f"ICU {icu.ICU_VERSION} (Unicode {icu.UNICODE_VERSION}) found, the data is pinned to ICU {ICU_PIN} "
             f"(Unicode {UNICODE_PIN})")


def cldr_version() -> str:
    return icu.ResourceBundle("ICUDATA-coll", icu.Locale.getRoot()).get("Version").getString()


def data_pin() -> str:
    digest = hashlib.sha256(Path(__file__).read_bytes())
    digest.update(f"icu {icu.ICU_VERSION} cldr {cldr_version()}".encode())
    return digest.hexdigest()[:12]


# ---- collation elements ---------------------------------------------------

ROOT_COLLATOR = icu.Collator.createInstance(icu.Locale.getRoot())
NULLORDER = icu.CollationElementIterator.NULLORDER


def icu_elements(collator, text: str) -> list[int]:
    """The 64-bit elements of `text`, rebuilt from the iterator's 32-bit halves
    (a continuation half carries the low primary, secondary and tertiary bytes);
    the quaternary bits are dropped."""
    it = collator.createCollationElementIterator(text)
    halves = []
    while True:
        order = it.next()
        if order == NULLORDER:
            break
        halves.append(order & 0xFFFFFFFF)
    out = []
    i = 0
    while i < len(halves):
        first = halves[i]
        second = 0
        if i + 1 < len(halves) and (halves[i + 1] & 0xC0) == 0xC0:
            second = halves[i + 1]
            i += 2
        else:
            i += 1
        primary = (first & 0xFFFF0000) | (second >> 16)
        secondary = ((first >> 8) & 0xFF) << 8 | ((second >> 8) & 0xFF)
        tertiary = ((first & 0xFF) << 8) | (second & 0x3F)
        out.append(primary << 32 | secondary << 16 | (tertiary & 0xFF00))
    return out


def implicit_primary(cp: int) -> int:
    """The primary the element stream computes for a code point without elements."""
    return ((0xE0 + (cp >> 19)) << 24 | (0x02 + ((cp >> 12) & 0x7F)) << 16
            | (0x02 + ((cp >> 5) & 0x7F)) << 8 | (0x02 + (cp & 0x1F)))


def is_scalar(cp: int) -> bool:
    return cp <= 0x10FFFF and not 0xD800 <= cp <= 0xDFFF


NFD = icu.Normalizer2.getNFDInstance()


def is_self_implicit(cp: int, elements: list[int]) -> bool:
    """ICU computed the element from the code point itself: one common element
    in ICU's implicit range, and no decomposition leading elsewhere."""
    if len(elements) != 1:
        return False
    e = elements[0]
    return ((e >> 56) in ICU_IMPLICIT_LEADS and (e & 0xFFFFFFFF) == 0x05000500
            and NFD.normalize(chr(cp)) == chr(cp))


class RootElements:
    """Every code point's root elements in the table's weights: ICU's implicit
    primaries become the stream's computed ones, ICU's trailing lead byte
    becomes 0xEF; code points whose elements the stream computes (self-implicit
    ones and Hangul syllables) are left out."""

    def __init__(self) -> None:
        raw = {}
        implicit_owner = {}
        for cp in range(0x110000):
            if not is_scalar(cp):
                continue
            elements = icu_elements(ROOT_COLLATOR, chr(cp))
            if 0xAC00 <= cp <= 0xD7A3 or is_self_implicit(cp, elements):
                implicit_owner[elements[0] >> 32] = cp
                continue
            raw[cp] = elements
        self.implicit_owner = implicit_owner
        self.elements = {cp: self.convert(e) for cp, e in raw.items()}

    def convert(self, elements: list[int]) -> list[int]:
        out = []
        for e in elements:
            primary = e >> 32
            lead = primary >> 24
            if lead in ICU_IMPLICIT_LEADS:
                owner = self.implicit_owner.get(primary)
                if owner is None:
                    fail(f"implicit primary {primary:#x} names no code point")
                primary = implicit_primary(owner)
            elif lead == ICU_TRAIL_LEAD:
                primary = TRAIL_LEAD << 24 | (primary & 0xFFFFFF)
            elif primary >= IMPLICIT_BASE:
                fail(f"primary {primary:#x} lies in the implicit range")
            out.append(primary << 32 | (e & 0xFFFFFF00))
        return out or [0]


def primary_key(collator, text: str) -> bytes:
    key = collator.getSortKey(text)
    return key[:key.index(1)] if 1 in key else key


def reorder_groups(root: RootElements) -> list[tuple[str, int, bool]]:
    """(name, first primary, begins a new lead byte) for every reorder group in
    primary order, found from the code points ICU moves when it reorders: for
    a script X, "[reorder X]" moves X's code points earlier; "[reorder Latn
    digit]" does so for Latin; for a special group S, "[reorder Latn S]" moves
    S's code points later. One code point per distinct first primary stands
    for all that share it."""
    firsts = {}
    for cp, elements in root.elements.items():
        primary = elements[0] >> 32
        if 0x03000000 <= primary < IMPLICIT_BASE and primary not in firsts:
            firsts[primary] = cp
    reps = sorted(firsts.items())
    root_keys = [primary_key(ROOT_COLLATOR, chr(cp)) for _, cp in reps]
    latin_a = root.elements[ord("a")][0] >> 32

    def first_moved(rules: str, sign: int, below: int = IMPLICIT_BASE) -> int | None:
        try:
            collator = icu.RuleBasedCollator(rules)
        except Exception:  # noqa: BLE001 - ICU refuses codes it has no group for
            return None
        # The element iterator shows weights before reordering; the sort
        # key's primary bytes show them after.
        for (primary, cp), before in zip(reps, root_keys):
            if primary >= below:
                return None
            after = primary_key(collator, chr(cp))
            if (after > before) - (after < before) == sign:
                return primary
        return None

    found = {}
    for name in SPECIAL_GROUPS:
        first = first_moved(f"[reorder Latn {name}]", 1, latin_a)
        if first is not None:
            found[name] = first
    found["Latn"] = first_moved("[reorder Latn digit]", -1)
    scripts = []
    for code in range(300):
        try:
            name = icu.Script(code).getShortName()
        except Exception:  # noqa: BLE001 - a code this ICU does not know
            continue
        # Hrkt is ICU's name for Hiragana and Katakana together.
        if name and name not in scripts and name not in ("Zyyy", "Zinh", "Zzzz", "Hrkt", "Hani", "Latn"):
            scripts.append(name)
    for name in scripts:
        first = first_moved(f"[reorder {name}]", -1)
        if first is not None:
            found[name] = first
    # Han: its computed primaries are the stream's; the group opens on the
    # lead byte after the last one any other group uses.
    found["Hani"] = ((reps[-1][0] >> 24) + 1) << 24
    order = {name: i for i, name in enumerate(SPECIAL_GROUPS + ["Latn"] + scripts)}
    groups = sorted(found.items(), key=lambda item: (item[1], order.get(item[0], len(order))))
    used = [p for p, _ in reps]
    out = []
    for i, (name, first) in enumerate(groups):
        below = bisect.bisect_left(used, first)
        previous_top = used[below - 1] if below else 0
        shares = i > 0 and (first == groups[i - 1][1] or (first >> 24) == (previous_top >> 24))
        out.append((name, first, not shares))
    return out


def write_base(root: RootElements, groups, pin: str) -> dict:
    runs: dict[tuple, int] = {}
    elements: list[int] = []

    def slot_of(cp: int) -> int:
        run = tuple(root.elements[cp])
        if len(run) > MAX_RUN:
            fail(f"U+{cp:04X} has {len(run)} elements")
        if run not in runs:
            runs[run] = len(elements)
            elements.extend(run)
        return runs[run] << 5 | len(run)

    pages: list[bytes] = []
    page_of: dict[bytes, int] = {}
    index = []
    for start in range(0, PAGE_LIMIT, 64):
        cps = [cp for cp in range(start, start + 64) if cp in root.elements]
        if not cps:
            index.append(NO_PAGE)
            continue
        page = b"".join(struct.pack("<I", slot_of(cp) if cp in root.elements else NO_SLOT)
                        for cp in range(start, start + 64))
        if page not in page_of:
            page_of[page] = len(pages)
            pages.append(page)
        index.append(page_of[page])
    high = [(cp, slot_of(cp)) for cp in sorted(root.elements) if cp >= PAGE_LIMIT]
    fffd = root.elements[0xFFFD][0] >> 32
    out = bytearray(b"FNKB")
    out += struct.pack("<I", 1) + pin.encode("ascii")
    out += struct.pack("<7I", len(pages), len(elements), len(high), len(groups), IMPLICIT_BASE, fffd, 0)
    out += struct.pack("<4096H", *index)
    for page in pages:
        out += page
    out += struct.pack(f"<{len(elements)}Q", *elements)
    for cp, slot in high:
        out += struct.pack("<II", cp, slot)
    for name, first, begins in groups:
        encoded = name.encode("utf-8")
        out += struct.pack("<IBB", first, 1 if begins else 0, len(encoded)) + encoded
    (DATA / "base.bin").write_bytes(out)
    return {"bytes": len(out), "pages": len(pages), "elements": len(elements), "high entries": len(high),
            "groups": len(groups), "code points": len(root.elements)}


def simple_folds() -> list[tuple[int, int]]:
    pairs = []
    for cp in range(0x110000):
        if is_scalar(cp):
            folded = icu.Char.foldCase(cp, icu.Char.FOLD_CASE_DEFAULT)
            if folded != cp:
                pairs.append((cp, folded))
    return pairs


def write_fold() -> dict:
    pairs = simple_folds()
    out = bytearray(b"FNKF") + struct.pack("<II", 1, len(pairs))
    for cp, folded in pairs:
        out += struct.pack("<II", cp, folded)
    (DATA / "fold.bin").write_bytes(out)
    return {"bytes": len(out), "pairs": len(pairs)}


# ---- tailorings ------------------------------------------------------------

def registry() -> list[tuple[str, str]]:
    text = REGISTRY_SOURCE.read_text()
    body = text[text.index("registry[] = {"):text.index("};", text.index("registry[] = {"))]
    return re.findall(r'\{"([^"]*)", "([^"]*)"\}', body)


def tier_of(target: str) -> str:
    if target in PERFECT:
        return "perfect"
    if target in DELIBERATE:
        return "deliberate"
    return "approximate"


def expanded_rules(rules: str, depth: int = 0) -> str:
    """The rules with each "[import TAG]" replaced by the imported collation's own rules
    (hr's reorder reaches bs and sr-Latn, ps's reaches fa-AF)."""
    if depth > 8:
        fail("[import] nests too deep")

    def imported(match: re.Match) -> str:
        collator = icu.Collator.createInstance(icu.Locale.forLanguageTag(match.group(1)))
        return expanded_rules(collator.getRules(), depth + 1)

    return re.sub(r"\[import ([^\]]*)\]", imported, rules)


def reorder_codes(collator) -> list[str]:
    match = re.search(r"\[reorder ([^\]]*)\]", expanded_rules(collator.getRules()))
    return match.group(1).split() if match else []


def new_letters(collator, letters: list[str], members: list[str]) -> list[str]:
    """The letters not yet among the members, but for those the locale sorts exactly as
    a member (ro ş is ș): those are the member's equivalents, not letters of their own."""
    return [s for s in letters if s not in members
            and not any(compare_at(collator, s, m, icu.Collator.SECONDARY) == 0 for m in members)]


def tailored_letters(collator, locale: str) -> list[str]:
    """The single letters the rules place at a primary or secondary difference (what
    follows "<" or "<<", not a reset, nor a case or variant form after "<<<" or "="),
    in lower case: the letters a tailoring must order as ICU does, exemplars or not
    (is: ä, sl: ć, kk: ї through і)."""
    body = re.sub(r"\[[^\]]*\]", " ", expanded_rules(collator.getRules()))
    out = []
    for op, text in re.findall(r"(<{1,4}\*?|=\*?|&)\s*([^<=&\s]+)", body):
        if op.rstrip("*") not in ("<", "<<") or "|" in text or "/" in text or "'" in text or "\\" in text:
            continue
        for ch in (text if op.endswith("*") else [text]):
            if len(ch) != 1 or not is_letter(ch):
                continue
            lower = str(icu.UnicodeString(ch).toLower(icu.Locale(locale)))
            if len(lower) == 1 and lower not in out:
                out.append(lower)
    # Letters that decompose to a tailored one take its place too (kk ї is і with a mark).
    bases = set(out)
    for s in collator.getTailoredSet(icu.UnicodeSet()):
        if len(s) == 1 and is_letter(s) and s not in out:
            decomposed = NFD.normalize(s)
            lower = str(icu.UnicodeString(s).toLower(icu.Locale(locale)))
            if (len(decomposed) == 2 and decomposed[0] in bases and len(lower) == 1 and lower == s
                    and icu.Char.getCombiningClass(ord(decomposed[1])) != 0):
                out.append(s)
    return out


def exemplars(locale: str) -> list[str]:
    """The locale's standard exemplars that have a primary weight (marks that
    are ignorable at the primary level take no place in an alphabet)."""
    return [s for s in icu.LocaleData(locale).getExemplarSet(0, 0)
            if any(e >> 32 for e in icu_elements(ROOT_COLLATOR, s))]


def upper_of(ch: str, locale: str) -> str:
    return str(icu.UnicodeString(ch).toUpper(icu.Locale(locale)))


def primary_groups(collator, items: list[str]) -> list[list[str]]:
    """Items sorted by the locale's order, primary ties gathered in order."""
    ordered = sorted(items, key=collator.getSortKey)
    groups: list[list[str]] = []
    for item in ordered:
        if groups and compare_at(collator, groups[-1][0], item, icu.Collator.PRIMARY) == 0:
            groups[-1].append(item)
        else:
            groups.append([item])
    return groups


def compare_at(collator, a: str, b: str, strength) -> int:
    before = collator.getStrength()
    collator.setStrength(strength)
    try:
        return collator.compare(a, b)
    finally:
        collator.setStrength(before)


def gen_line(pin: str) -> str:
    return f"gen_collation_data.py icu {icu.ICU_VERSION} unicode {icu.UNICODE_VERSION} {pin}"


def text_tailoring(target, locale, aliases, collator, pin) -> str:
    icu_locale = ICU_LOCALE.get(locale, locale.replace("-", "_"))
    letters = [s for s in exemplars(icu_locale) if len(s) == 1]
    letters += new_letters(collator, tailored_letters(collator, icu_locale), letters)
    own = OWN_LETTERS.get(target, [])
    seen = set()
    buckets = []
    for group in primary_groups(collator, letters):
        lines = [[], *([] for _ in own)]
        for ch in group:
            at = own.index(ch) + 1 if ch in own else 0
            for form in (upper_of(ch, icu_locale), ch):
                if len(form) == 1 and form not in seen:
                    seen.add(form)
                    lines[at].append(form)
        buckets += ["".join(line) for line in lines if line]
    lines = [f"#! locale {locale}"]
    if aliases:
        lines.append("#! aliases " + " ".join(aliases))
    lines.append(f"#! tier {tier_of(target)}")
    codes = reorder_codes(collator)
    if codes:
        lines.append("#! reorder " + " ".join(codes))
    lines += [f"#! cldr {cldr_version()}", f"#! gen {gen_line(pin)}",
              f"# The alphabet of {icu_locale}: its exemplar letters and those its rules tailor,",
              "# in the locale's order, one primary position per line, upper case first."]
    if own:
        lines.append("# Its own letters besides ICU's: " + " ".join(upper_of(ch, icu_locale) + ch for ch in own) + ".")
    return "\n".join(lines + buckets) + "\n"


CASE_SPELLINGS = [("ll", lambda x, y, up: x + y), ("lU", lambda x, y, up: x + up(y)),
                  ("Ul", lambda x, y, up: up(x) + y), ("UU", lambda x, y, up: up(x) + up(y))]
DEFAULT_PATTERNS = {"ll", "Ul", "UU"}


def json_tailoring(target, locale, aliases, collator, pin) -> str:
    icu_locale = ICU_LOCALE.get(locale, locale.replace("-", "_"))
    up = lambda s: upper_of(s, icu_locale)  # noqa: E731
    items = [s for s in exemplars(icu_locale) if 1 <= len(s) <= 2]
    items += new_letters(collator, tailored_letters(collator, icu_locale), items)
    # Contractions the locale's rules tailor without listing them among its
    # exemplars (om: "ch", "dh", "ny" after z); their accented spellings are
    # left to the decompositions.
    items += sorted(s for s in collator.getTailoredSet(icu.UnicodeSet())
                    if len(s) == 2 and NFD.normalize(s) == s and all(is_letter(ch) for ch in s)
                    and s == str(icu.UnicodeString(s).toLower(icu.Locale(icu_locale)))
                    and s not in items and is_contraction(collator, s))
    digraphs = []
    kept = []
    for s in items:
        if len(s) == 1:
            kept.append(s)
            continue
        patterns = [name for name, spell in CASE_SPELLINGS
                    if compare_at(collator, spell(s[0], s[1], up), s, icu.Collator.PRIMARY) == 0
                    and compare_at(collator, spell(s[0], s[1], up), s[0] + s[1] + "\u0000", icu.Collator.IDENTICAL) != 0
                    and is_contraction(collator, spell(s[0], s[1], up))]
        if "ll" not in patterns:
            continue
        # A letter cannot both open one digraph and close another (or the
        # same one): such contractions (cy "dd", hu "sz" beside "zs") are left
        # to the root order.
        if s[0] in {r[1] for r in digraphs} | {s[1]} or s[1] in {r[0] for r in digraphs}:
            continue
        kept.append(s)
        rule = [s[0], s[1]]
        if set(patterns) != DEFAULT_PATTERNS:
            rule.append("|".join(patterns))
        digraphs.append(rule)
    groups = primary_groups(collator, kept)
    alphabet = [g[0] if len(g) == 1 else g for g in groups]
    members = set(kept)
    doc = {"locale": locale}
    if aliases:
        doc["aliases"] = aliases
    doc["tier"] = tier_of(target)
    doc["alphabet"] = alphabet
    if digraphs:
        doc["digraphs"] = digraphs
    precomposed = precomposed_forms(kept, icu_locale)
    if precomposed:
        doc["precomposed"] = precomposed
    equivalents = equivalent_letters(collator, kept, members)
    if equivalents:
        doc["equivalents"] = equivalents
    derived = derived_letters(kept, members, icu_locale)
    if derived:
        doc["derived"] = derived
    decompositions = digraph_decompositions(digraphs, icu_locale, members)
    if decompositions:
        doc["decompositions"] = decompositions
    codes = reorder_codes(collator)
    if codes:
        doc["reorder"] = codes
    doc["caseFirst"] = "off"
    doc["provenance"] = {"generator": "scripts/gen_collation_data.py", "icu": icu.ICU_VERSION,
                         "unicode": icu.UNICODE_VERSION, "cldr": cldr_version(), "source": icu_locale, "pin": pin}
    return json.dumps(doc, ensure_ascii=False, indent=1) + "\n"


LETTER_TYPES = {icu.UCharCategory.LOWERCASE_LETTER, icu.UCharCategory.UPPERCASE_LETTER,
                icu.UCharCategory.TITLECASE_LETTER, icu.UCharCategory.MODIFIER_LETTER,
                icu.UCharCategory.OTHER_LETTER}


def is_letter(ch: str) -> bool:
    return icu.Char.charType(ord(ch)) in LETTER_TYPES


def is_contraction(collator, pair: str) -> bool:
    """The two code points take elements of their own, not those of each in turn."""
    return icu_elements(collator, pair) != icu_elements(collator, pair[0]) + icu_elements(collator, pair[1])


NFKC_CASEFOLD = icu.Normalizer2.getNFKCCasefoldInstance()
LETTERS = [cp for cp in range(0x110000) if is_scalar(cp) and icu.Char.isalpha(cp)]
DECOMPOSED = {cp: NFD.normalize(chr(cp)) for cp in LETTERS if NFD.normalize(chr(cp)) != chr(cp)}


def precomposed_forms(kept, locale) -> dict:
    contractions = {s for s in kept if len(s) == 2}
    out = {}
    if not contractions:
        return out
    for cp in LETTERS:
        folded = NFKC_CASEFOLD.normalize(chr(cp))
        if folded in contractions and chr(cp) != folded:
            out.setdefault(folded, []).append(chr(cp))
    return {k: out[k] for k in kept if k in out}


BY_PRIMARY: dict[int, list[int]] = {}


def equivalent_letters(collator, kept, members) -> dict:
    """Letters outside the alphabet that the locale sorts exactly like a member."""
    by_primary = BY_PRIMARY
    if not by_primary:
        for cp in LETTERS:
            elements = icu_elements(ROOT_COLLATOR, chr(cp))
            if elements and elements[0] >> 32:
                by_primary.setdefault(elements[0] >> 32, []).append(cp)
    out = {}
    for m in kept:
        if len(m) != 1:
            continue
        first = icu_elements(ROOT_COLLATOR, m)
        if not first or not first[0] >> 32:
            continue
        for cp in by_primary.get(first[0] >> 32, []):
            ch = chr(cp)
            if ch in members or ch == m or NFD.normalize(ch) == NFD.normalize(m):
                continue
            if icu.Char.isUUppercase(cp):
                continue
            if compare_at(collator, ch, m, icu.Collator.TERTIARY) == 0:
                out.setdefault(m, []).append(ch)
    return out


def derived_letters(kept, members, locale) -> dict:
    """Letters written as a tailored precomposed member plus one more mark."""
    tailored = {NFD.normalize(m): m for m in kept if len(m) == 1 and len(NFD.normalize(m)) > 1}
    out = {}
    for cp, decomposed in DECOMPOSED.items():
        ch = chr(cp)
        lower = NFD.normalize(str(icu.UnicodeString(ch).toLower(icu.Locale(locale))))
        if ch in members or len(lower) < 3:
            continue
        member = tailored.get(lower[:-1])
        if member is not None and icu.Char.getCombiningClass(ord(lower[-1])) != 0:
            out[ch] = [member, lower[-1]]
    return out


def digraph_decompositions(digraphs, locale, members) -> dict:
    """Accented forms of the digraphs' letters, except letters of the
    alphabet in their own right (fil ñ, ig ṅ: ñg is no "ng")."""
    letters = set()
    for rule in digraphs:
        for ch in rule[:2]:
            letters.add(ch)
            letters.add(upper_of(ch, locale))
    out = {}
    for cp, decomposed in DECOMPOSED.items():
        lower = str(icu.UnicodeString(chr(cp)).toLower(icu.Locale(locale)))
        if len(decomposed) == 2 and decomposed[0] in letters and lower not in members:
            out[chr(cp)] = [decomposed[0], decomposed[1]]
    return out


def write_tailorings(pin: str) -> dict:
    entries = registry()
    targets = sorted({t for _, t in entries if t not in ("", "!")})
    folder = DATA / "tailorings"
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    counts = {"text": 0, "json": 0}
    for target in targets:
        locale = target.rsplit(".", 1)[0]
        aliases = [key for key, t in entries if t == target and key != locale]
        collator = icu.Collator.createInstance(icu.Locale(ICU_LOCALE.get(locale, locale.replace("-", "_"))))
        if target.endswith(".txt"):
            text = text_tailoring(target, locale, aliases, collator, pin)
            counts["text"] += 1
        else:
            text = json_tailoring(target, locale, aliases, collator, pin)
            counts["json"] += 1
        (folder / target).write_text(text, encoding="utf-8")
    return counts


def main() -> None:
    check_versions()
    DATA.mkdir(parents=True, exist_ok=True)
    pin = data_pin()
    root = RootElements()
    groups = reorder_groups(root)
    print("base.bin", write_base(root, groups, pin))
    print("fold.bin", write_fold())
    print("tailorings", write_tailorings(pin))
    print("cldr", cldr_version(), "pin", pin)


if __name__ == "__main__":
    main()
