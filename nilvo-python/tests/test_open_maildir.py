"""open over mailboxes the tests write: a Maildir folder and an mbox file,
their messages' fields, bodies, attributes, charsets and reply links."""

import datetime

import pytest

import nilvo


def write_maildir(root):
    (root / "cur").mkdir(parents=True)
    (root / "new").mkdir()
    (root / "tmp").mkdir()
    (root / "cur" / "1700000000.M1P2.host:2,S").write_bytes(
        b"Message-ID: <a@x>\nSubject: plans\nDate: Tue, 2 Jan 2024 10:00:00 +0100\n\nLet us meet.\n")
    (root / "new" / "1700000001.M1P2.host").write_bytes(
        b"Subject: =?utf-8?q?Re:_plans_caf=C3=A9?=\nIn-Reply-To: <a@x>\n\nYes.\n")
    (root / "tmp" / "1700000002.M1P2.host").write_bytes(b"Subject: half-written\n\n")


def test_a_maildir_mounts_its_messages_flat(tmp_path):
    write_maildir(tmp_path / "Maildir")
    d = nilvo.open("mail:" + str(tmp_path / "Maildir"))
    assert d.format == "maildir"
    assert d.nodes("/*") == ["/1700000000.M1P2.host", "/1700000001.M1P2.host"]
    assert d.values("/*::subject") == ["plans", "Re: plans café"]
    assert d.values("/*::::new") == [False, True]
    assert d.values("/*[::::new]::") == ["Yes.\n"]
    date = d.values("/1700000000.M1P2.host::::date")[0]
    assert date == datetime.datetime(2024, 1, 2, 10, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))
    assert date.utcoffset() == datetime.timedelta(hours=1)
    assert d.values("/1700000000.M1P2.host::::epoch") == [1704186000]
    assert d.values(".::::n-messages") == [2]
    # The reply's link, and the original's referrers.
    assert d.nodes("/1700000001.M1P2.host::in-reply-to-->") == ["/1700000000.M1P2.host"]
    assert d.nodes("/1700000000.M1P2.host<--") == ["/1700000001.M1P2.host"]


def test_a_maildir_reads_nothing_outside_itself(tmp_path):
    write_maildir(tmp_path / "Maildir")
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "secret").write_bytes(b"Subject: not mail of this box\n\n")
    (tmp_path / "Maildir" / "cur" / "linked").symlink_to(outside / "secret")
    (tmp_path / "Maildir" / "cur" / "again").symlink_to("1700000000.M1P2.host:2,S")
    d = nilvo.open("mail:" + str(tmp_path / "Maildir"))
    assert d.values("/*::subject") == ["plans", "plans", "Re: plans café"]
    # A cur/ leading elsewhere is not entered.
    (tmp_path / "Elsewhere").mkdir()
    (tmp_path / "Elsewhere" / "cur").symlink_to(outside)
    with pytest.raises(ValueError) as refused:
        nilvo.open("mail:" + str(tmp_path / "Elsewhere"))
    assert str(refused.value).endswith("Elsewhere is neither a Maildir (cur/ + new/) nor an mbox file")


def test_an_mbox_is_cut_at_its_from_lines(tmp_path):
    box = tmp_path / "archive.mbox"
    box.write_bytes(b"From a\nSubject: 1\n\nbody one\n>From here\n\nFrom b\nSubject: 2\n\nbody two\n")
    d = nilvo.open("mail:" + str(box))
    assert d.nodes("/*") == ["/1", "/2"]
    assert d.values("/2::") == ["body two"]
    assert d.values("/1::") == ["body one\n>From here\n"]
    assert d.values("/*::::encoding") == ["UTF-8", "UTF-8"]


def test_charsets_declared_by_messages_or_by_the_mount(tmp_path):
    box = tmp_path / "latin.mbox"
    box.write_bytes(b"From a\nContent-Type: text/plain; charset=iso-8859-1\nSubject: caf\xe9\n\nna\xefve\n")
    d = nilvo.open("mail:" + str(box))
    assert d.values("/1::subject") == ["café"]
    assert d.values("/1::::encoding") == ["windows-1252"]
    assert d.values("/1::::replaced") == [0]
    raw = tmp_path / "raw.mbox"
    raw.write_bytes(b"From a\nSubject: caf\xe9\n\n")
    with pytest.raises(ValueError) as failure:
        nilvo.open("mail:" + str(raw))
    assert str(failure.value) == (
        f"opening mailbox: maildir: {raw}:1: not valid UTF-8 at byte 12 (no byte-order mark, no declaration); "
        "say its encoding with ?encoding=LABEL")
    assert nilvo.open("mail:" + str(raw) + "?encoding=latin1").values("/1::subject") == ["café"]


@pytest.mark.parametrize(
    "make,message",
    [
        (lambda p: (p / "plain").mkdir(), "opening mailbox: maildir: {} is neither a Maildir (cur/ + new/) nor an mbox file"),
        (lambda p: (p / "plain").write_text("hello\n"),
         "opening mailbox: maildir: {} is neither a Maildir (cur/ + new/) nor an mbox file"),
        (lambda p: None, "opening mailbox: maildir: No such file or directory"),
    ],
)
def test_what_is_no_mailbox(tmp_path, make, message):
    make(tmp_path)
    path = tmp_path / "plain"
    with pytest.raises(ValueError) as failure:
        nilvo.open("mail:" + str(path))
    assert str(failure.value) == message.format(path)
