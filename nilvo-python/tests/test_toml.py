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



def test_the_deepest_documents_read_on_a_small_thread_stack():
    # The reader recurses with the nesting: its deepest accepted documents must
    # fit the 256 KiB stack the query parser is held to, and one level more is
    # refused, not followed.
    import threading

    def nest(opener, middle, closer, n):
        return "a = " + opener * n + middle + closer * n + "\n"

    texts = [nest("[", "", "]", 126), nest("{b = ", "1", "}", 126), nest("[", "", "]", 127)]
    outcomes = []

    def read_all():
        for text in texts:
            try:
                nilvo.loads(text, "toml")
                outcomes.append("read")
            except ValueError as error:
                outcomes.append(str(error))

    previous = threading.stack_size(256 * 1024)
    try:
        worker = threading.Thread(target=read_all)
        worker.start()
        worker.join()
    finally:
        threading.stack_size(previous)
    assert outcomes[:2] == ["read", "read"]
    assert "nests more than 127 levels deep" in outcomes[2]
