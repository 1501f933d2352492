"""The GitLab source against a shell loop of the same `glab api` calls.

A canned service for the fake client of nilvo-gitlab/tests is written once:
a group g with P projects (2,000 by default), one project g/big with 5P
issues (10,000) and P/4 pipelines (500) of 20 jobs each, 100 entries a page.
Prints the medians of three runs, each in a fresh process: the source
listing the group, the issues' titles and every job's status; the same pages
fetched by `sh` running the client once per page (the peer); the requests
the source made; and the time per page at a tenth of the size.

    python3 bench/gitlab_listing.py [projects]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import os
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from github_listing import median_seconds, pages, put  # noqa: E402

FAKE = pathlib.Path(__file__).resolve().parents[1] / "nilvo-gitlab" / "tests" / "fake_glab.py"

OURS = """
import nilvo
d = nilvo.open("gitlab:g")
print(len(d.nodes("/g/*")), len(d.values("/g/big/issues/*::title")), len(d.values("/g/big/pipelines/*/*::status")))
"""


def paged(folder: pathlib.Path, path: str, entries: list, asked: list[str]) -> None:
    sep = "&" if "?" in path else "?"
    for page in range(pages(len(entries))):
        full = f"{path}{sep}per_page=100&page={page + 1}"
        put(folder, full, entries[page * 100:(page + 1) * 100])
        asked.append(full)


def make_service(folder: pathlib.Path, projects: int) -> list[str]:
    """Writes the canned answers; returns the paths the source asks, in order."""
    folder.mkdir(parents=True)
    put(folder, "groups/g", {"id": 1, "full_path": "g", "name": "g"})
    asked = ["groups/g"]
    paged(folder, "groups/g/subgroups?all_available=true", [], asked)
    names = ["big"] + [f"p{n:05d}" for n in range(1, projects)]
    paged(folder, "groups/g/projects", [{"path_with_namespace": f"g/{name}", "name": name} for name in names], asked)
    paged(folder, "projects/g%2Fbig/issues?state=opened",
          [{"iid": n, "title": f"issue {n}", "state": "opened"} for n in range(1, 5 * projects + 1)], asked)
    pipelines = list(range(1, projects // 4 + 1))
    paged(folder, "projects/g%2Fbig/pipelines", [{"id": n, "status": "success"} for n in pipelines], asked)
    for n in pipelines:
        paged(folder, f"projects/g%2Fbig/pipelines/{n}/jobs",
              [{"name": f"job{j}", "status": "success"} for j in range(20)], asked)
    return asked


def measure(folder: pathlib.Path, projects: int) -> tuple[float, float, int, int]:
    asked = make_service(folder, projects)
    env = dict(os.environ, FAKE_GLAB_DIR=str(folder), NILVO_GLAB=str(FAKE))
    ours = median_seconds([sys.executable, "-c", OURS], env)
    requests = len((folder / "calls.log").read_text().splitlines()) // 3
    loop = "".join(f"'{FAKE}' api '{path}' > /dev/null\n" for path in asked)
    peer = median_seconds(["sh", "-e", "-c", loop], env)
    return ours, peer, requests, len(asked)


def main() -> None:
    projects = int(sys.argv[1]) if len(sys.argv) > 1 else 2_000
    with tempfile.TemporaryDirectory() as scratch:
        ours, peer, requests, listed = measure(pathlib.Path(scratch) / "large", projects)
        small, _, _, small_listed = measure(pathlib.Path(scratch) / "small", max(projects // 10, 100))
    print(f"group of {projects} projects, {5 * projects} issues, {projects // 4} pipelines of 20 jobs, {listed} requests")
    print(f"  source                   {ours:8.3f} s   {requests} requests")
    print(f"  shell loop of glab api   {peer:8.3f} s   ratio {ours / peer:.2f}x of the loop")
    print(f"  per page: {small / small_listed * 1e3:.2f} ms at {small_listed}, {ours / listed * 1e3:.2f} ms at {listed}")


if __name__ == "__main__":
    main()
