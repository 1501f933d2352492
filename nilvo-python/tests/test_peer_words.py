"""The word count the real-document tests set beside their peers: the split into words, and the
in-order share (an exact longest common subsequence; a near answer would pass a reader that lost
text or fail one that kept it)."""

import random
import subprocess

import pytest

import peer_words
from needs import need_tool
from peer_words import any_order_share, in_order_share, lcs_length, pandoc_text, share, words


@pytest.mark.parametrize("text,expected", [
    ("Hello, World! -- (hello)", ["hello", "world", "hello"]),
    ("snake_case don't 3.14", ["snake", "case", "don", "t", "3", "14"]),
    # case folded, compatibility forms read as their letters
    ("STRASSE Straße ﬁne x²", ["strasse", "strasse", "fine", "x2"]),
    # a soft hyphen or a joiner inside a word is no break; a zero-width space is
    ("co\u00adoperate Mi\u200dxed Thai\u200bwords", ["cooperate", "mixed", "thai", "words"]),
    # marks stay in their word: a vowel sign, a stress accent with no precomposed letter
    ("हिन्दी भाषा уда\u0301рение", ["हिन्दी", "भाषा", "уда\u0301рение"]),
    ("ΑΘΗΝΑ Москва 한국어", ["αθηνα", "москва", "한국어"]),
    # ideographs and kana: a word each
    ("東京タワーへ。", ["東", "京", "タ", "ワ", "ー", "へ"]),
    ("", []),
])
def test_words(text, expected):
    assert words(text) == expected


@pytest.mark.parametrize("ours,peer,expected", [
    ("the quick brown fox jumps", "the quick brown fox jumps", 1.0),
    ("the quick fox jumps", "the quick brown fox jumps", 0.8),
    ("jumps fox brown quick the", "the quick brown fox jumps", 0.2),
    ("three four one two", "one two three four", 0.5),
    # the longest common run (q…) is not the longest common subsequence (s…, apart in ours)
    ("s1 n s2 n s3 n s4 n s5 q1 q2 q3 q4", "q1 q2 q3 q4 s1 s2 s3 s4 s5", 5 / 9),
    ("Hello, WORLD. It's—fine!", "hello world it s fine", 1.0),
    ("東京のタワー", "東京タワー", 1.0),
    ("Москва, столица", "москва столица россии", 2 / 3),
    ("", "some words", 0.0),
    ("some words", "", 1.0),
    ("", "", 1.0),
])
def test_in_order_share(ours, peer, expected):
    assert share(ours, peer) == pytest.approx(expected)


def test_any_order_counts_each_word_as_often_as_the_peer_has_it():
    assert any_order_share(["a", "b", "a", "c"], ["c", "a", "b"]) == 0.75
    assert any_order_share([], ["a"]) == 1.0
    assert in_order_share(["a", "b", "a", "c"], ["c", "a", "b"]) == 0.5


def _dp(a, b):
    prev = [0] * (len(b) + 1)
    for x in a:
        row = [0]
        for j, y in enumerate(b):
            row.append(prev[j] + 1 if x == y else max(prev[j + 1], row[j]))
        prev = row
    return prev[-1]


@pytest.mark.parametrize("block", [peer_words.BLOCK, 7, 1])
def test_lcs_length_is_exact(block, monkeypatch):
    # Small blocks carry each row's addition across many of them.
    monkeypatch.setattr(peer_words, "BLOCK", block)
    rng = random.Random(block)
    for _ in range(300):
        alphabet = "abcde"[:rng.randint(1, 5)]
        a = [rng.choice(alphabet) for _ in range(rng.randint(0, 30))]
        b = [rng.choice(alphabet) for _ in range(rng.randint(0, 30))]
        # shared ends, set aside before the count, on some of them
        if rng.random() < 0.3:
            end = [rng.choice(alphabet) for _ in range(rng.randint(1, 5))]
            a, b = end + a + end, end + b + end
        assert lcs_length(a, b) == _dp(a, b), (a, b)


def test_pandoc_peer_parts_lines_and_terms_and_keeps_a_word_its_marks_split(tmp_path):
    # A line block's lines and a term beside its definition are words apart; a word whose first
    # letter is marked up (a drop capital) is one word; math is left out, the note read last.
    pandoc = need_tool("pandoc", "pandoc")
    (tmp_path / "doc.md").write_text("| line one\n| line two\n\nTerm\n:   its definition\n\n"
                                     "**Z**imbabwe[^1] and $x^2$ math.\n\n[^1]: The note.\n")
    assert words(pandoc_text(tmp_path / "doc.md", "markdown", pandoc)) == [
        "line", "one", "line", "two", "term", "its", "definition", "zimbabwe", "and", "math", "the", "note"]


def test_pandoc_peer_of_rtf_reads_the_notes_and_letters_pandoc_writes(tmp_path):
    """pandoc's RTF reader passes over {\\*\\footnote} and drops the letter after a \\u fallback written with no
    delimiter; the peer hands it the same RTF written so it reads both."""
    pandoc = need_tool("pandoc", "pandoc")
    (tmp_path / "t.md").write_text("cove81 fen82\\\n\u00a0\u00a0reef90 isle91[^a] x\u00a0y.\n\n[^a]: Qlee20 wharf21.\n",
                                   encoding="utf-8")
    subprocess.run([pandoc, "-f", "markdown", "-t", "rtf", "-s", "-o", "t.rtf", "t.md"], cwd=tmp_path, check=True)
    assert b"{\\*\\footnote" in (tmp_path / "t.rtf").read_bytes()
    _, text, notes = peer_words.pandoc_reading_words(tmp_path / "t.rtf", "rtf", pandoc)
    assert text == ["cove81", "fen82", "reef90", "isle91", "qlee20", "wharf21", "x", "y"]
    assert notes == [["qlee20", "wharf21"]]


def test_a_glued_word_is_parted_with_its_mark_last():
    """A word the reading lacks is parted into the fewest it holds; of two partings as short, the mark trails."""
    known = {"tide18", "tide181", "11", "1", "kelp"}
    assert peer_words.split_glued(["tide1811", "kelp", "tide18111"], known) == ["tide181", "1", "kelp", "tide181", "11"]
    assert peer_words.split_glued(["unknown9"], known) == ["unknown9"]
