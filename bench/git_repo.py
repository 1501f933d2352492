"""The git source against git itself on a repository made here.

A repository of N commits (100,000 by default) is written once with
`git fast-import`: each commit changes one of 10,000 small files, so the last
tree holds 10,000 blobs. Prints the medians of three runs, each in a fresh
process:
- listing `/commits/*` against `git rev-list --all --format=%s` (the peer a
  user would pick), and the listing's time per commit at a tenth of N;
- reading the text of the 10,000 blobs of HEAD's tree through the long-lived
  cat-file child, against `git cat-file --batch` fed the same names;
- the children of 1,000 commits (`<--`), the index built once.

    python3 bench/git_repo.py [commits]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import subprocess
import sys
import tempfile

from timing import median_seconds

FILES = 10_000

LIST = """
import sys, nilvo
print(len(nilvo.open("git:" + sys.argv[1]).nodes("/commits/*")))
"""

BLOBS = """
import sys, nilvo
print(len(nilvo.open("git:" + sys.argv[1]).values("/HEAD/files/*::")))
"""

CHILDREN = """
import sys, nilvo
d = nilvo.open("git:" + sys.argv[1])
print(len(d.nodes("/commits/*[1..1000]<--")))
"""


def make_repository(path: pathlib.Path, commits: int) -> None:
    subprocess.run(["git", "init", "-q", "-b", "main", str(path)], check=True)
    lines = []
    for n in range(commits):
        name = f"files/f{n % FILES:05d}.txt"
        body = f"line {n}\n"
        lines.append(f"commit refs/heads/main\nmark :{n + 1}\ncommitter Ann <ann@example.org> {1700000000 + n} +0000\n"
                     f"data {len(f'change {n}')}\nchange {n}\n")
        if n:
            lines.append(f"from :{n}\n")
        lines.append(f"M 100644 inline {name}\ndata {len(body)}\n{body}\n")
    subprocess.run(["git", "-C", str(path), "fast-import", "--quiet"], input="".join(lines).encode(), check=True)




def main() -> None:
    commits = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    with tempfile.TemporaryDirectory() as scratch:
        small = pathlib.Path(scratch) / "small"
        large = pathlib.Path(scratch) / "large"
        make_repository(small, max(commits // 10, FILES))
        make_repository(large, commits)
        ours = median_seconds([sys.executable, "-c", LIST, str(large)])
        peer = median_seconds(["git", "-C", str(large), "rev-list", "--all", "--format=%s"])
        ours_small = median_seconds([sys.executable, "-c", LIST, str(small)])
        small_count = max(commits // 10, FILES)
        print(f"repository of {commits} commits")
        print(f"  /commits/*               {ours:8.3f} s")
        print(f"  git rev-list --format=%s {peer:8.3f} s   ratio {ours / peer:.2f}x of git")
        print(f"  per commit: {ours_small / small_count * 1e6:.2f} us at {small_count}, {ours / commits * 1e6:.2f} us at {commits}")
        names = subprocess.run(["git", "-C", str(large), "ls-tree", "--object-only", "HEAD:files"], capture_output=True,
                               check=True).stdout
        blobs = median_seconds([sys.executable, "-c", BLOBS, str(large)])
        batch = median_seconds(["git", "-C", str(large), "cat-file", "--batch"], names)
        print(f"  {FILES} blob texts        {blobs:8.3f} s")
        print(f"  git cat-file --batch     {batch:8.3f} s   ratio {blobs / batch:.2f}x of git")
        children = median_seconds([sys.executable, "-c", CHILDREN, str(large)])
        print(f"  children of 1000 commits {children:8.3f} s (one listing, one index)")


if __name__ == "__main__":
    main()
