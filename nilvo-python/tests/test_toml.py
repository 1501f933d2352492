"""TOML through nilvo.loads: values the case files cannot spell, and a long line."""

import nilvo


def test_escape_and_date_time_kinds_as_values():
    d = nilvo.loads('e = "\\e"\nx = "\\xe9"\no = 1979-05-27T07:32:00Z\nl = 1979-05-27T07:32:00\n'
                    'day = 1979-05-27\nt = 07:32\n', "toml")
    assert d.value("/e::") == "\x1b"
    assert d.value("/x::") == "\u00e9"
    assert [d.value(f"/{k}::") for k in ("o", "l", "day", "t")] == [
        "1979-05-27T07:32:00Z", "1979-05-27T07:32:00", "1979-05-27", "07:32:00"]


def test_a_line_of_two_hundred_thousand_items_reads():
    d = nilvo.loads("a = [" + ", ".join(str(i % 10) for i in range(200_000)) + "]\n", "toml")
    assert len(d.nodes("/a/*")) == 200_000
    assert d.value("/a/199999::") == 9

