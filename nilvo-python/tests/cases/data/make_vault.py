"""Writes the fact vault the cases copy ("copy: data/vault"): two states over entries at
docs/a.txt and docs/b.md, written by the tests' vault writer (b3sum names the cells).
Entry ids and times are fixed, so a rerun gives the same bytes; no index.db is kept.
Run it from anywhere: python3 make_vault.py"""

import pathlib
import shutil
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent))

from vault_fixture import two_state_vault  # noqa: E402

if __name__ == "__main__":
    target = HERE / "vault"
    shutil.rmtree(target, ignore_errors=True)
    made = two_state_vault(target)
    print(target, made["head"])
