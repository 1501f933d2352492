#!/usr/bin/env bash
# Rebuilds ru.chm from its project (chmcmd is in Debian's fp-utils, not a
# build dependency: the help file is checked in). page.htm is windows-1251
# text without a charset declaration; the project's language is 0x419.
set -euo pipefail
cd "$(dirname "$0")"
chmcmd ru.hhp
