"""Queries from several Python threads, each on documents of its own: every
answer and error is the one a single thread gets."""

import json
import threading

import nilvo

USERS = json.dumps({"users": [{"name": "u%d" % i, "age": i % 90, "tags": ["t%d" % (i % 7)]} for i in range(3000)]})
XML = "<r>" + "".join("<b n='%d'>%d</b>" % (i, i * 3) for i in range(2000)) + "</r>"

# (source, call, query): each answered once on this thread, then by every worker.
CALLS = [
    ("json", "values", "/users/*[::age > 80]::name"),
    ("json", "nodes", "/users/*/tags/*"),
    ("json", "records", "/users/*[::age = 7] | %(::name; ::age)"),
    ("json", "value", "/users/* @| count"),
    ("json", "table", "/users/*[::age = 3] | %(::name) @| table"),
    ("json", "values", "/users/*["),
    ("json", "run", "/users/*[::age < 2]"),
    ("xml", "values", "/r/b[::n > 1990]::"),
    ("xml", "run", "//b"),
]


def answer(documents, source, call, query):
    """The call's answer, or its exception's class and text."""
    try:
        if call == "run":
            return nilvo.run(query, USERS if source == "json" else XML, source)
        return getattr(documents[source], call)(query)
    except Exception as error:  # noqa: BLE001 - the error is the answer being compared
        return (type(error).__name__, str(error))


def fresh_documents():
    return {"json": nilvo.loads(USERS, "json"), "xml": nilvo.loads(XML, "xml")}


def test_threads_answer_as_one_thread_does():
    documents = fresh_documents()
    expected = [answer(documents, *c) for c in CALLS]
    assert expected[5][0] == "ValueError"  # the broken query fails the same way everywhere
    assert len(expected[1]) == 3000 and len(expected[8]) == 2000
    differences = []

    def work(seed):
        # Each worker owns its documents (a document stays on its thread), and
        # makes a new pair half-way, so documents are freed while others run.
        mine = fresh_documents()
        for round_number in range(6):
            if round_number == 3:
                mine = fresh_documents()
            for i in range(len(CALLS)):
                k = (i + seed + round_number) % len(CALLS)
                got = answer(mine, *CALLS[k])
                if got != expected[k]:
                    differences.append((seed, CALLS[k], got))

    workers = [threading.Thread(target=work, args=(n,)) for n in range(4)]
    for worker in workers:
        worker.start()
    # This thread keeps querying its own documents meanwhile.
    for i, c in enumerate(CALLS):
        assert answer(documents, *c) == expected[i]
    for worker in workers:
        worker.join()
    assert differences == []

