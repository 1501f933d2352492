"""Queries from several Python threads: the interpreter lock is let go while the
engine works, the engine's calls take turns, and every answer and error is the
one a single thread gets."""

import json
import os
import subprocess
import sys
import textwrap
import threading

import pytest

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


# Readers blocked inside the engine on pipes only the main thread fills. Were
# the interpreter lock kept while the engine works, or while a call waits for
# the engine's turn (held here by the opened pipe), or did a document read from
# text wait for that turn, the main thread could never write and the child hangs.
BLOCKED_READERS = textwrap.dedent("""
    import os, sys, threading, time
    import nilvo
    folder = sys.argv[1]
    opened, read = os.path.join(folder, "opened.json"), os.path.join(folder, "read.json")
    plain = os.path.join(folder, "plain.json")
    with open(plain, "w") as f:
        f.write('{"c": 4}')
    os.mkfifo(opened)
    os.mkfifo(read)
    answers = {}
    def put(name, call):
        answers[name] = call()
    workers = [
        threading.Thread(target=put, args=("open", lambda: nilvo.open(opened).values("/a/*::"))),
        threading.Thread(target=put, args=("run_file", lambda: nilvo.run_file("/a/*::", read))),
    ]
    for worker in workers:
        worker.start()
    time.sleep(0.3)
    # Waits for the turn the blocked open() holds.
    workers.append(threading.Thread(target=put, args=("second open", lambda: nilvo.open(plain).values("/c::"))))
    workers[-1].start()
    time.sleep(0.3)
    answers["text"] = (nilvo.run("/b::", '{"b": 2}', "json"), nilvo.loads('{"c": 3}', "json").values("/c::"))
    for pipe in (read, opened):
        with open(pipe, "w") as f:
            f.write('{"a": [1, "x"]}')
    for worker in workers:
        worker.join()
    print(sorted(answers.items()))
""")


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="needs named pipes")
def test_the_engine_works_without_the_interpreter_lock(tmp_path):
    done = subprocess.run([sys.executable, "-c", BLOCKED_READERS, str(tmp_path)], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout == ("[('open', [1, 'x']), ('run_file', ['1', 'x']), ('second open', [4]), "
                           "('text', (['2'], [3]))]\n")


# The interpreter exits while a daemon thread holds the engine's turn inside
# an open() of a pipe nobody fills. An opened document left in a reference
# cycle is freed by the last collection of the exit, and freeing it would take
# the turn: it is left to the ending process instead of waiting forever.
EXIT_WHILE_READING = textwrap.dedent("""
    import gc, os, sys, threading, time
    import nilvo
    folder = sys.argv[1]
    plain, pipe = os.path.join(folder, "plain.json"), os.path.join(folder, "never.json")
    with open(plain, "w") as f:
        f.write('{"a": 1}')
    os.mkfifo(pipe)
    gc.disable()
    cycle = [nilvo.open(plain)]
    cycle.append(cycle)
    del cycle
    threading.Thread(target=lambda: nilvo.open(pipe), daemon=True).start()
    time.sleep(0.3)
    print("exiting")
""")


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="needs named pipes")
def test_the_interpreter_exits_while_a_daemon_thread_holds_the_turn(tmp_path):
    done = subprocess.run([sys.executable, "-c", EXIT_WHILE_READING, str(tmp_path)], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "exiting\n"
