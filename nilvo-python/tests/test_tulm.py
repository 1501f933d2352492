"""tulm documents through the module: the authored file and the two streams
this build's compiler wrote from it (data/tulm/trip.rulm and trip.dulm) mount
as the same typed tree."""

import os
import shutil

import pytest

import nilvo

DATA = os.path.join(os.path.dirname(__file__), "data", "tulm")
FIELDS = [
    "/trip::name",
    "/trip::length",
    "/trip::wait",
    "/trip::leg",
    "/trip::start",
    "/trip::paved",
    "/trip::toll",
    "/trip::stops",
    "/trip/@legs/*::from",
    "/trip/@legs/*::km",
]


@pytest.fixture
def trip(tmp_path):
    for name in os.listdir(DATA):
        shutil.copy(os.path.join(DATA, name), tmp_path / name)
    return tmp_path


def test_values_are_typed_by_type_and_unit(trip):
    doc = nilvo.open(str(trip / "trip.tulm"))
    assert doc.values("/trip::name") == ["Coast road"]
    assert doc.values("/trip::stops") == [4]
    assert doc.values("/trip::paved") == [True]
    assert doc.values("/trip::toll") == [None]
    assert doc.values("/trip/length::::unit") == ["km"]
    assert doc.values("/trip/length::::type") == ["float"]
    assert doc.values("/trip/leg::::unit") == ["furlong"], "the alias fur was rewritten"
    assert doc.values("/trip/@legs/*::from") == ["Lyon", "Vienne"]
    assert len(doc.nodes("/trip/@legs/*")) == 2


def test_provenance_reads_as_metadata_and_origins(trip):
    doc = nilvo.open(str(trip / "trip.tulm"))
    assert doc.values("/trip/length:: | @($_:::source; $_:::dpid; $_:::elided)") == [["phone-gps-export-7", "p1", 2]]
    assert doc.values("/trip/length::::sources") == [["gps", "cam"]]
    assert doc.values("/trip/length::::timestamp") == ["2026-07-03T19:00:00Z"]
    assert doc.values("/trip/length::::dpid") == ["p1"]
    assert doc.values("/trip/length::::source-uri") == ["phone-gps-export-7"]
    assert doc.values("/trip/@legs/0/km::::dpid") == ["p9"]
    assert doc.values("/trip/stops::::sources") == [[]]


@pytest.mark.parametrize("stream", ["trip.rulm", "trip.dulm"])
def test_the_compiled_streams_give_the_same_values(trip, stream):
    authored = nilvo.open(str(trip / "trip.tulm"))
    compiled = nilvo.open(str(trip / stream))
    for field in FIELDS:
        assert compiled.values(field) == authored.values(field), field
        node = field.replace("::", "/") + "::::unit"
        assert compiled.values(node) == authored.values(node), field


def test_a_broken_configuration_is_ignored(trip):
    (trip / "tulm.tulm").write_text(".!tulm\n!int\n")
    assert nilvo.open(str(trip / "trip.tulm")).values("/trip/leg::::unit") == ["furlong"]
