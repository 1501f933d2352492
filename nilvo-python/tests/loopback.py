"""A server script of the C++ tests (the loopback_server.py side) run as a
child of the pytest process: its port from the first line, the second line
kept (its details, or why no server runs), lines asked one at a time, and the
server stopped when standard input closes."""

import subprocess
import sys


class LoopbackScript:
    def __init__(self, script, *arguments):
        self.process = subprocess.Popen([sys.executable, str(script), *arguments], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline() or 0)
        self.second_line = self.process.stdout.readline().strip()

    def ask(self, line):
        """One line to the script; it must answer "ready"."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer == "ready", answer

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)
        self.process.stdout.close()
