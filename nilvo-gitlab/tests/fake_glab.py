#!/usr/bin/env python3
"""A stand-in for the GitLab client: the GitHub fake with its answers in
$FAKE_GLAB_DIR (one file per percent-encoded path, NAME.json or NAME.err)
and glab's words; every argument list goes to calls.log there."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "nilvo-github" / "tests"))

import fake_gh  # noqa: E402

if __name__ == "__main__":
    sys.exit(fake_gh.main("FAKE_GLAB_DIR", "glab", "glab: 404 Not Found"))
