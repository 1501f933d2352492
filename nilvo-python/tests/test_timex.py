"""The timex built-in through the module: records of a text's time expressions,
anchored by time_anchor, and English full dates cross-checked with dateutil."""

import json
import subprocess

import nilvo
from needs import need_system_module

SENTENCE = '{"t": "We met on 3 May 2024 and again two weeks later."}'


def test_timex_records_and_their_anchored_periods():
    records = nilvo.loads(SENTENCE, "json").values("/t:: | timex")
    assert records == [
        {"text": "3 May 2024", "at": 10, "kind": "date", "value": "2024-05-03", "grain": "day"},
        {"text": "two weeks later", "at": 31, "kind": "relative", "value": "+P2W", "grain": None},
    ]
    periods = nilvo.loads(SENTENCE, "json").values("/t:: | timex | time_anchor(2024-05-03)")
    assert [str(p) for p in periods] == ["2024-05-03", "2024-05-17"]


# Single-date sentences. dateutil fills what a sentence leaves out from its
# default; every row here names day, month and year. The rows marked False
# are where the recogniser deliberately differs: an impossible date gives no
# match there, and dateutil refuses it too, so both sides agree on nothing.
DATE_SENTENCES = [
    ("We met on 3 May 2024 at the station.", True),
    ("The treaty was signed on March 3rd, 1899.", True),
    ("Letters dated 12 October 1901 survive.", True),
    ("On Monday, May 6, 2024 we left.", True),
    ("The 5th of May 2021 was warm.", True),
    ("It happened on 2024-05-12 in Leeds.", True),
    ("By December 25, 1999 it was over.", True),
    ("She wrote on the 1st of January 2000.", True),
    ("Born 29 February 2024, a leap day.", True),
    ("The shop opened on Sept. 9, 2013.", True),
    ("From 17 June 1815 onwards.", True),
    ("It rained on Jan 2 2020 all day.", True),
    ("The meeting is on August 15, 2022 at noon.", True),
    ("Nothing happened on 30 February 2024.", False),
    ("On 31 April 2024 nothing was due.", False),
]

PEER = """
import json, sys
from datetime import datetime
from dateutil import parser
out = []
for s in json.load(sys.stdin):
    try:
        out.append(parser.parse(s, fuzzy=True, default=datetime(1, 1, 1)).date().isoformat())
    except (ValueError, OverflowError):
        out.append(None)
print(json.dumps(out))
"""


def full_dates(sentence):
    doc = nilvo.loads(json.dumps({"t": sentence}), "json")
    return [r["value"] for r in doc.values("/t:: | timex") if r["kind"] == "date" and len(r["value"] or "") == 10]


def test_english_full_dates_agree_with_dateutil():
    python = need_system_module("dateutil", "python3-dateutil")
    sentences = [s for s, _ in DATE_SENTENCES]
    run = subprocess.run([python, "-c", PEER], input=json.dumps(sentences), capture_output=True, text=True, check=True)
    peer = json.loads(run.stdout)
    for (sentence, valid), expected in zip(DATE_SENTENCES, peer):
        ours = full_dates(sentence)
        if valid:
            assert ours == [expected], sentence
        else:
            assert ours == [] and expected is None, sentence
