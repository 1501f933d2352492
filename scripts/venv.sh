#!/usr/bin/env bash
# Makes the project's virtual environment in .venv (once) and installs the
# Python packages given as arguments when they are missing (a pinned one,
# NAME==VERSION, is checked by its name and installed at its pin).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x .venv/bin/python ]; then
  python3 -m venv .venv
fi
for p in "$@"; do
  if ! .venv/bin/python -m pip show -q "${p%%==*}" >/dev/null 2>&1; then
    .venv/bin/python -m pip install -q "$p"
  fi
done
