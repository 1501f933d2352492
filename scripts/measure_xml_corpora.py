"""How much of each real XML document the gemsu importers read.

Opens every document of the HTML, DocBook, JATS, TEI, OSIS and USX folders of a corpus tree as a
user does (`nilvo.open("tasvu:" + path)`), takes the text of the root's blocks, and sets it
against the document's peer (see nilvo-python/tests/peer_words.py): the share of the peer's words
held in order. A document is read at 0.9 or more.

    .venv/bin/python scripts/measure_xml_corpora.py [CORPORA] [--formats html,tei] [--each]

CORPORA defaults to /work/shared/corpora; one line per format gives documents read, opened and
refused, and the mean share; --each adds a line per document (its share, or the refusal).
A measurement, not a test: nothing here fails."""

import argparse
import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "nilvo-python" / "tests"))

import nilvo  # noqa: E402
from peer_words import module_text, share, xml_peer_text  # noqa: E402

FORMATS = ["html", "docbook", "jats", "tei", "osis", "usx"]
READ = 0.9


def measure(path, kind, pandoc):
    started = time.monotonic()
    try:
        ours = module_text(nilvo.open("tasvu:" + str(path)))
    except ValueError as refusal:
        return None, str(refusal), time.monotonic() - started
    seconds = time.monotonic() - started
    return share(ours, xml_peer_text(kind, path.read_bytes(), pandoc)), None, seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpora", nargs="?", default="/work/shared/corpora")
    parser.add_argument("--formats", default=",".join(FORMATS))
    parser.add_argument("--each", action="store_true")
    args = parser.parse_args()
    pandoc = shutil.which("pandoc")
    for kind in args.formats.split(","):
        folder = Path(args.corpora) / kind
        files = sorted(p for p in folder.iterdir() if p.is_file() and p.suffix in (".xml", ".html", ".htm", ".usx"))
        shares, refused, slowest = [], 0, 0.0
        for path in files:
            share, refusal, seconds = measure(path, kind, pandoc)
            slowest = max(slowest, seconds)
            if share is None:
                refused += 1
                shares.append(0.0)
            else:
                shares.append(share)
            if args.each:
                shown = f"{share:.3f}" if share is not None else f"refused: {refusal}"
                print(f"  {kind:8} {path.name:48} {shown}  ({seconds:.2f} s)")
        read = sum(1 for s in shares if s >= READ)
        mean = sum(shares) / len(shares) if shares else 0.0
        print(f"{kind:8} read {read}/{len(files)}  refused {refused}  mean share {mean:.3f}  slowest open {slowest:.2f} s")


if __name__ == "__main__":
    main()
