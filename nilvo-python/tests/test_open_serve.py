"""open over "serve:" targets: a served program (nilvo-serve/tests/served/server.py)
answering in either framing, each distinct request asked once, and the
failures of a program that does not complete the handshake."""

import gc
import os
import pathlib
import shlex
import signal
import subprocess
import sys
import time

import pytest

import nilvo

SERVER = pathlib.Path(__file__).resolve().parents[2] / "nilvo-serve" / "tests" / "served" / "server.py"


def served(tmp_path, *options):
    log = tmp_path / "requests.log"
    command = " ".join(shlex.quote(str(part)) for part in (sys.executable, SERVER, "--log", log, *options))
    return nilvo.open("serve:" + command), log


@pytest.mark.parametrize("framing", [[], ["--dulm"]], ids=["json lines", "dulm frames"])
def test_a_query_walks_the_served_tree(tmp_path, framing):
    d, log = served(tmp_path, *framing)
    assert d.format == "serve"
    assert d.nodes("/*") == ["/a", "/b"]
    assert d.values("/a::") == [5]
    asked = log.read_text().splitlines()
    assert asked, "the program saw no request"
    assert len(asked) == len(set(asked)), asked
    if framing:
        assert asked[1] == '{"op":"format","format":"dulm"}'
        assert all(line.startswith(".!tulm|") for line in asked[2:]), asked


def test_a_second_query_is_answered_from_the_cache(tmp_path):
    d, log = served(tmp_path)
    assert d.values("/a::") == [5]
    before = log.read_text()
    assert d.values("/a::") == [5]
    assert log.read_text() == before


@pytest.mark.parametrize(
    "command,messages",
    [
        ("", ["serve: server closed the stream", "serve: Broken pipe"]),
        ("""read hello; echo '{"serve":2}'""", ['serve: handshake failed (no {"serve":1})']),
        ("""read hello; echo '{"error":"busy"}'""", ["serve: busy"]),
    ],
)
def test_a_failed_handshake_fails_the_open(command, messages):
    with pytest.raises(ValueError) as caught:
        nilvo.open("serve:" + command)
    # The write failure's chain ends with the system's text again.
    assert any(str(caught.value) == "spawning served adapter: " + m or
               str(caught.value).startswith("spawning served adapter: " + m + ": ") for m in messages), caught.value


def leaving_children(tmp_path):
    """A served program `sh` runs without exec, beside a background child of its
    own; both write their ids."""
    inner = "echo $$ > {}; exec {} {}".format(
        shlex.quote(str(tmp_path / "foreground")), shlex.quote(sys.executable), shlex.quote(str(SERVER)))
    return "sleep 600 & echo $! > {}; sh -c {}; true".format(shlex.quote(str(tmp_path / "background")),
                                                          shlex.quote(inner))


def written_pids(tmp_path):
    deadline = time.monotonic() + 60
    pids = []
    for name in ("background", "foreground"):
        path = tmp_path / name
        while not (path.exists() and path.read_text().endswith("\n")):
            assert time.monotonic() < deadline, name + " was never written"
            time.sleep(0.01)
        pids.append(int(path.read_text()))
    return pids


def ended(pid):
    # Orphans are reaped by whoever adopts them: a zombie has ended too.
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except FileNotFoundError:
        return True
    return stat[stat.rindex(")") + 2] == "Z"


def assert_all_end(pids, what):
    deadline = time.monotonic() + 60
    try:
        while not all(ended(pid) for pid in pids):
            assert time.monotonic() < deadline, f"{what}: left running: {[p for p in pids if not ended(p)]}"
            time.sleep(0.01)
    finally:
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def test_a_dropped_document_ends_the_program_and_all_it_started(tmp_path):
    d = nilvo.open("serve:" + leaving_children(tmp_path))
    assert d.values("/a::") == [5]
    pids = written_pids(tmp_path)
    del d
    gc.collect()
    assert_all_end(pids, "after the document went")


def test_the_interpreters_exit_ends_a_program_still_open(tmp_path):
    script = "import nilvo, sys\nd = nilvo.open(sys.argv[1])\nassert d.values('/a::') == [5]\n"
    ran = subprocess.run([sys.executable, "-c", script, "serve:" + leaving_children(tmp_path)], timeout=120,
                         capture_output=True, text=True)
    assert ran.returncode == 0, ran.stderr
    assert_all_end(written_pids(tmp_path), "after the interpreter exited")


def test_an_interpreter_killed_by_a_signal_leaves_no_program_running(tmp_path):
    # SIGKILL runs no exit handler: the program's watcher meets the end of
    # the interpreter's pipe and ends the group.
    script = ("import nilvo, sys, time\nd = nilvo.open(sys.argv[1])\nassert d.values('/a::') == [5]\n"
              "print('ready', flush=True)\ntime.sleep(600)\n")
    child = subprocess.Popen([sys.executable, "-c", script, "serve:" + leaving_children(tmp_path)],
                             stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "ready\n"
        pids = written_pids(tmp_path)
        child.send_signal(signal.SIGKILL)
        assert child.wait(timeout=120) == -signal.SIGKILL
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        child.stdout.close()
    assert_all_end(pids, "after the interpreter was killed")


def test_an_interpreter_killed_after_a_fork_leaves_no_program_running(tmp_path):
    # The fork lives on, holding a copy of all the interpreter held: the
    # program's group ends all the same when the interpreter that started it
    # is killed.
    script = ("import nilvo, os, sys, time\nd = nilvo.open(sys.argv[1])\nassert d.values('/a::') == [5]\n"
              "fork = os.fork()\nif fork == 0:\n    time.sleep(600)\n    os._exit(0)\n"
              "print(fork, flush=True)\ntime.sleep(600)\n")
    child = subprocess.Popen([sys.executable, "-c", script, "serve:" + leaving_children(tmp_path)],
                             stdout=subprocess.PIPE, text=True)
    fork = None
    try:
        fork = int(child.stdout.readline())
        pids = written_pids(tmp_path)
        child.send_signal(signal.SIGKILL)
        assert child.wait(timeout=120) == -signal.SIGKILL
        assert not ended(fork)
        assert_all_end(pids, "after the interpreter was killed, its fork alive")
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        child.stdout.close()
        if fork is not None:
            try:
                os.kill(fork, signal.SIGKILL)
            except ProcessLookupError:
                pass
