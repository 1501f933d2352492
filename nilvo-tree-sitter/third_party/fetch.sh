#!/usr/bin/env bash
# Downloads the source distributions of the parsing runtime and the grammars
# (sources.txt, headers.txt) into DIR (default: build/sources/tree-sitter at
# the checkout's top), each checked against its SHA-256. Safe to run again:
# a directory that holds every archive already is left alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
dir=${1:-$top/build/sources/tree-sitter}
python=${PYTHON:-python3}
mkdir -p "$dir"

have_all() {
  local list=$1 name version
  while read -r pin _; do
    [[ -z $pin || $pin == \#* ]] && continue
    name=${pin%%==*}
    version=${pin##*==}
    [ -f "$dir/$name-$version.tar.gz" ] || [ -f "$dir/${name//-/_}-$version.tar.gz" ] || return 1
  done <"$list"
}

# Reading an sdist's metadata builds it with setuptools: the one at hand when
# there is one, rather than a fresh copy per archive.
isolation=()
"$python" -c 'import setuptools' 2>/dev/null && isolation=(--no-build-isolation)
for list in "$here/sources.txt" "$here/headers.txt"; do
  have_all "$list" && continue
  "$python" -m pip download -q --disable-pip-version-check --no-deps --no-binary :all: "${isolation[@]}" \
    --require-hashes -r "$list" -d "$dir"
done
