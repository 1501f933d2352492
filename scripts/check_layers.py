#!/usr/bin/env python3
"""Fails when a source includes a header from a layer above its own.

Every file belongs to the layer of the longest prefix below that names it
(its package); a file may include headers of its own layer and of the layers
below. The core is three packages (base: values and the helpers every reader
needs; syntax: the query's text and tree; engine: sources and evaluation),
and the packages above it follow. A package's tests are held to the same rule
as its sources: they link only what their package links.

  python3 scripts/check_layers.py [--root DIR] [--list]
"""

from __future__ import annotations

import argparse
import pathlib
import re
import sys

# (path prefix, layer): the longest prefix of a path decides.
LAYERS = [
    ("nilvo-time/", 0),
    ("tulm/", 1),
    # values, numbers, quantities, texts and the error forms
    ("nilvo-base/", 2),
    ("nilvo-zip/", 2),
    ("gemsu/", 2),
    ("nilvo-html5/", 2),
    ("bropelik/", 2),
    ("pobrunsil/", 2),
    ("kavritulo/", 2),
    ("farnesk/", 2),
    # the query's text and tree
    ("nilvo-syntax/", 3),
    # the query translators: query text from other languages
    ("nilvo-sql/", 3),
    ("nilvo-xpath/", 3),
    # sources and evaluation
    ("nilvo-engine/", 4),
    # sources over the engine, then what joins them
    ("nilvo-json/", 5),
    ("nilvo-csv/", 5),
    ("nilvo-xml/", 5),
    ("nilvo-html/", 5),
    ("nilvo-cbor/", 5),
    ("nilvo-tulm/", 5),
    ("nilvo-gemsu/", 5),
    ("nilvo-pdf/", 5),
    ("nilvo-text-pdf/", 5),
    ("nilvo-relational/", 5),
    ("nilvo-lines/", 5),
    ("nilvo-fs/", 5),
    ("nilvo-text-rtf/", 5),
    ("nilvo-text/", 5),
    ("nilvo-text-html/", 5),
    ("nilvo-text-latex/", 5),
    ("nilvo-text-markdown/", 5),
    ("nilvo-text-djvu/", 5),
    ("nilvo-text-ofd/", 5),
    ("nilvo-text-tasvu/", 5),
    ("nilvo-tree-sitter/", 5),
    ("nilvo-code/", 5),
    ("nilvo-archive/", 5),
    ("nilvo-text-doc/", 5),
    ("nilvo-text-docx/", 5),
    ("nilvo-text-odt/", 5),
    ("nilvo-text-epub/", 5),
    ("nilvo-text-uof/", 5),
    ("nilvo-text-hwpx/", 5),
    ("nilvo-xlsx/", 5),
    ("nilvo-aws/", 2),
    ("nilvo-objstore/", 5),
    ("nilvo-gsheet/", 5),
    ("nilvo-serve/", 5),
    ("nilvo-redis/", 5),
    ("nilvo-kafka/", 5),
    ("nilvo-ldap/", 5),
    ("nilvo-maildir/", 5),
    ("nilvo-git/", 5),
    ("nilvo-sparql/", 5),
    ("nilvo-imap/", 5),
    ("nilvo-github/", 5),
    ("nilvo-kubernetes/", 5),
    ("nilvo-dynamodb/", 5),
    ("nilvo-arangodb/", 5),
    ("nilvo-cypher/", 5),
    ("nilvo-neptune/", 5),
    ("nilvo-neo4j/", 5),
    ("nilvo-falkordb/", 5),
    ("nilvo-firestore/", 5),
    ("nilvo-datastore/", 5),
    ("nilvo-firebase/", 5),
    ("nilvo-cosmos/", 5),
    ("nilvo-memgraph/", 5),
    ("nilvo-gitlab/", 5),
    ("nilvo-logs/", 5),
    ("nilvo-gcplogs/", 5),
    ("nilvo-ddlogs/", 5),
    ("nilvo-cwlogs/", 5),
    ("nilvo-cflogs/", 5),
    ("nilvo-azlogs/", 5),
    ("nilvo-pobrunsil/", 5),
    # the translators of other query languages
    ("nilvo-jq/", 5),
    ("nilvo-sqlite/", 5),
    ("nilvo-postgres/", 5),
    ("nilvo-age/", 5),
    ("nilvo-web/", 6),
    ("nilvo-mount/", 6),
    ("nilvo-compose/", 6),
    ("nilvo-open/", 7),
    ("nilvo-pyvalue/", 7),
    ("nilvo-python/", 8),
    ("bench/", 9),
    ("fuzz/", 9),
    ("cmake/", 9),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path: str) -> int | None:
    best = None
    for prefix, layer in LAYERS:
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, layer)
    if best is None and re.match(r"nilvo-[a-z0-9-]+/", path):
        return 5  # a source package: over the engine, below the opener
    return None if best is None else best[1]


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parent.parent)
    parser.add_argument("--list", action="store_true", help="print every upward include")
    args = parser.parse_args()
    root = pathlib.Path(args.root)
    upward = []
    unplaced = set()
    for file in sorted(root.rglob("*")):
        rel = file.relative_to(root).as_posix()
        if file.suffix not in (".cpp", ".hpp") or rel.startswith(("build/", ".")):
            continue
        own = layer_of(rel)
        if own is None:
            unplaced.add(rel)
            continue
        for include in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
            target = layer_of(include)
            if target is None:
                if (root / include).exists():
                    unplaced.add(include)
                continue
            if target > own:
                upward.append((rel, include))
    for path in sorted(unplaced):
        print(f"not placed in any layer: {path}")
    if args.list or upward:
        for rel, include in upward:
            print(f"{rel}: includes {include} from a higher layer")
    print(f"{len(upward)} include(s) from a higher layer")
    return 1 if upward or unplaced else 0


if __name__ == "__main__":
    sys.exit(main())
