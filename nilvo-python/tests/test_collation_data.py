"""The committed collation data against ICU, the source it was generated from:
the root elements of every assigned code point below U+40000, the simple case
folding of every code point, and the reorder groups. The generator's own
weight conversion (ICU's implicit primaries to the computed ones, its trailing
lead byte to 0xEF) is applied to ICU's answers; a file edited by hand, stale
after a change of the generator, or made with another ICU fails here."""

import importlib.util
import struct
from pathlib import Path

import pytest

from needs import need_module

REPO = Path(__file__).resolve().parents[2]
DATA = REPO / "farnesk" / "data"


@pytest.fixture(scope="module")
def gen():
    icu = need_module("icu", "icukit-pyicu==78.3.1")
    found = importlib.util.spec_from_file_location("gen_collation_data", REPO / "scripts" / "gen_collation_data.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    assert icu.ICU_VERSION == module.ICU_PIN, "the data is pinned to this ICU"
    return module


class Base:
    """A reader of its own for base.bin, independent of the library's."""

    def __init__(self, data: bytes):
        assert data[:4] == b"FNKB" and struct.unpack_from("<I", data, 4)[0] == 1
        self.data = data
        self.pages, self.count, self.high_count, self.group_count, self.implicit_base = struct.unpack_from(
            "<5I", data, 20)
        self.element_at = 8240 + self.pages * 256
        self.high_at = self.element_at + self.count * 8
        self.high = dict(struct.unpack_from("<II", data, self.high_at + 8 * i) for i in range(self.high_count))

    def elements(self, cp: int):
        if cp < 0x40000:
            page = struct.unpack_from("<H", self.data, 48 + 2 * (cp // 64))[0]
            if page == 0xFFFF:
                return None
            slot = struct.unpack_from("<I", self.data, 8240 + page * 256 + (cp % 64) * 4)[0]
        else:
            slot = self.high.get(cp, 0xFFFFFFFF)
        if slot == 0xFFFFFFFF:
            return None
        start = self.element_at + (slot >> 5) * 8
        return list(struct.unpack_from(f"<{slot & 31}Q", self.data, start))

    def groups(self):
        at = self.high_at + self.high_count * 8
        out = []
        for _ in range(self.group_count):
            first, flag, length = struct.unpack_from("<IBB", self.data, at)
            out.append((self.data[at + 6:at + 6 + length].decode(), first, flag != 0))
            at += 6 + length
        return out


@pytest.fixture(scope="module")
def root(gen):
    return gen.RootElements()


@pytest.fixture(scope="module")
def base():
    return Base((DATA / "base.bin").read_bytes())


def test_root_elements_match_icu(gen, root, base):
    icu = gen.icu
    assert base.implicit_base == gen.IMPLICIT_BASE
    mismatches = []
    stored = 0
    for cp in range(0x40000):
        if not gen.is_scalar(cp) or icu.Char.charType(cp) == icu.UCharCategory.UNASSIGNED:
            continue
        table = base.elements(cp)
        raw = gen.icu_elements(gen.ROOT_COLLATOR, chr(cp))
        if table is None:
            # Left to the element stream: ICU computes the element from the
            # code point itself, or the code point is a Hangul syllable.
            if not (0xAC00 <= cp <= 0xD7A3 or gen.is_self_implicit(cp, raw)):
                mismatches.append((hex(cp), "missing", [hex(e) for e in raw]))
            continue
        stored += 1
        expected = root.convert(raw)
        if table != expected:
            mismatches.append((hex(cp), [hex(e) for e in table], [hex(e) for e in expected]))
    assert mismatches[:20] == []
    assert stored > 40000
    # Above the page index only the tag and variation selector ignorables.
    assert sorted(base.high) == [0xE0001] + list(range(0xE0020, 0xE0080)) + list(range(0xE0100, 0xE01F0))
    assert all(base.elements(cp) == [0] for cp in base.high)


def test_examples_of_the_root_order(base):
    assert base.elements(ord("a")) == [0x2B00000005000500]
    assert base.elements(ord("A")) == [0x2B00000005009C00]
    assert base.elements(0xE9) == [0x3300000005000500, 0x0000000088000500]
    assert base.elements(0xFFFE) == [0x0200000005000500]
    assert base.elements(0xFFFF) == [0xEFFF000005000500]
    assert len(base.elements(0xFDFA)) == 18
    assert base.elements(0x4E00) is None and base.elements(0xAC00) is None


def test_fold_table_matches_icu(gen):
    data = (DATA / "fold.bin").read_bytes()
    assert data[:4] == b"FNKF"
    count = struct.unpack_from("<I", data, 8)[0]
    pairs = [struct.unpack_from("<II", data, 12 + 8 * i) for i in range(count)]
    icu = gen.icu
    expected = [(cp, icu.Char.foldCase(cp, icu.Char.FOLD_CASE_DEFAULT)) for cp in range(0x110000)
                if gen.is_scalar(cp) and icu.Char.foldCase(cp, icu.Char.FOLD_CASE_DEFAULT) != cp]
    assert pairs == expected
    assert (0x1E9E, 0xDF) in pairs and (0x130, 0x130) not in pairs


def test_reorder_groups_match_icu(gen, root, base):
    groups = base.groups()
    assert groups == gen.reorder_groups(root)
    names = [name for name, _, _ in groups]
    assert names[:6] == ["space", "punct", "symbol", "currency", "digit", "Latn"] and names[-1] == "Hani"
    # Every group's first primary lies below the implicit base, in order.
    firsts = [first for _, first, _ in groups]
    assert firsts == sorted(firsts) and firsts[-1] < base.implicit_base


def test_tailorings_name_the_data_build(gen, base):
    pin = base.data[8:20].decode("ascii")
    files = sorted((DATA / "tailorings").iterdir())
    assert len(files) == 100
    for path in files:
        text = path.read_text(encoding="utf-8")
        if path.suffix == ".txt":
            assert f"\n#! gen {gen.gen_line(pin)}\n" in text, path.name
        else:
            assert f'"pin": "{pin}"' in text, path.name
