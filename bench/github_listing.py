"""The GitHub source against a shell loop of the same `gh api` calls.

A canned service for the fake client of nilvo-github/tests is written once:
a user with R repositories (5,000 by default) and one repository with 4R
issues (20,000), 100 entries a page as the service pages them. Prints the
medians of three runs, each in a fresh process:
- listing the user's repositories and the issues' titles through the source;
- the same pages fetched by `sh` running the client once per page (the peer:
  the cost of both is mostly the client's process starts);
- the requests the source made (one per page plus the open's one) and the
  time per page at a tenth of the size.

    python3 bench/github_listing.py [repositories]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import json
import os
import pathlib
import subprocess
import sys
import tempfile
import urllib.parse

from timing import median_seconds

FAKE = pathlib.Path(__file__).resolve().parents[1] / "nilvo-github" / "tests" / "fake_gh.py"

OURS = """
import nilvo
d = nilvo.open("github:u")
print(len(d.nodes("/u/*")), len(d.values("/u/big/issues/*::title")))
"""


def put(folder: pathlib.Path, path: str, record) -> None:
    (folder / (urllib.parse.quote(path, safe="-._~") + ".json")).write_text(json.dumps(record))


def pages(count: int) -> int:
    return count // 100 + 1  # a last short (maybe empty) page ends a listing


def make_service(folder: pathlib.Path, repositories: int) -> list[str]:
    """Writes the canned answers; returns the paths the listings ask, in order."""
    folder.mkdir(parents=True)
    put(folder, "/users/u", {"login": "u", "type": "User", "created_at": "2011-01-25T18:44:36Z"})
    put(folder, "/repos/u/big", {"name": "big", "full_name": "u/big", "owner": {"login": "u"},
                                 "subscribers_count": 1})
    asked = []
    names = ["big"] + [f"r{n:05d}" for n in range(1, repositories)]
    for page in range(pages(repositories)):
        path = f"/users/u/repos?per_page=100&page={page + 1}"
        put(folder, path, [{"name": name, "full_name": f"u/{name}", "owner": {"login": "u"}}
                           for name in names[page * 100:(page + 1) * 100]])
        asked.append(path)
    issues = 4 * repositories
    for page in range(pages(issues)):
        path = f"/repos/u/big/issues?per_page=100&page={page + 1}"
        first = page * 100 + 1
        put(folder, path, [{"number": n, "title": f"issue {n}", "state": "open"}
                           for n in range(first, min(first + 100, issues + 1))])
        asked.append(path)
    return asked




def measure(folder: pathlib.Path, repositories: int) -> tuple[float, float, int, int]:
    asked = make_service(folder, repositories)
    env = dict(os.environ, FAKE_GH_DIR=str(folder), NILVO_GH=str(FAKE))
    ours = median_seconds([sys.executable, "-c", OURS], env=env)
    requests = len((folder / "calls.log").read_text().splitlines()) // 3
    loop = "".join(f"'{FAKE}' api '{path}' > /dev/null\n" for path in ["/users/u"] + asked)
    peer = median_seconds(["sh", "-e", "-c", loop], env=env)
    return ours, peer, requests, len(asked)


def main() -> None:
    repositories = int(sys.argv[1]) if len(sys.argv) > 1 else 5_000
    with tempfile.TemporaryDirectory() as scratch:
        ours, peer, requests, listed = measure(pathlib.Path(scratch) / "large", repositories)
        small, _, _, small_listed = measure(pathlib.Path(scratch) / "small", max(repositories // 10, 100))
    print(f"user of {repositories} repositories, {4 * repositories} issues, {listed} pages")
    print(f"  source                   {ours:8.3f} s   {requests} requests")
    print(f"  shell loop of gh api     {peer:8.3f} s   ratio {ours / peer:.2f}x of the loop")
    print(f"  per page: {small / (small_listed + 1) * 1e3:.2f} ms at {small_listed}, "
          f"{ours / (listed + 1) * 1e3:.2f} ms at {listed}")


if __name__ == "__main__":
    main()
