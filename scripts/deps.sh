#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again:
# it only installs what is missing, and never asks anything.
set -euo pipefail

packages=(
  # toolchain, and Python with its headers and venv for the module and its tests
  g++ cmake ninja-build ccache pkg-config python3-dev python3-venv
  # tests
  libgtest-dev
  # values: Unicode properties and legacy charsets, SHA-256, structured readers
  libicu-dev libssl-dev rapidjson-dev
  # query grammar: regular expressions in linear time
  libre2-dev
  # built-ins: the Snowball stemmers
  libstemmer-dev
  # HTML: the HTML5 tree construction
  libgumbo-dev
  # Markdown: CommonMark with the table, strikethrough, task-list and footnote extensions
  libcmark-gfm-dev libcmark-gfm-extensions-dev
  # HTML and Markdown text tests: pandoc and Python-Markdown (run by the system Python) write the pages;
  # pandoc is also the Markdown reader's peer
  pandoc python3-markdown
  # gemsu's reStructuredText import tests: docutils reads the fixture's section titles as the peer
  python3-docutils
  # DSL dictionary tests: dictzip compresses the dictionary fixture (gzip with its chunk table)
  dictzip
  # archives: raw inflate and gzip, bzip2, xz (with a memory limit), zstd
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  # archives: the 7z and RAR readers, the help-file reader
  libarchive-dev libchm-dev
  # archive tests: the zstd tool writes the .tar.zst fixture
  zstd
  # archive tests: the 7zz tool writes Deflate64 zip members and 7z archives
  7zip
  # workbooks: the streaming XML of xlsx and ods sheets
  libexpat1-dev
  # blob store tests: b3sum checks the hand-written BLAKE3
  b3sum
  # file-system tests: git makes the repositories whose .git folder the tree hides
  git
  # GitHub tests: the real client's signed-out message reaches the open's error
  gh
  # workbook tests: openpyxl writes one ordinary workbook (run by the system Python)
  python3-openpyxl
  python3-xlwt
  # Word tests: python3-docx writes headings, paragraphs and runs (run by the system Python)
  python3-docx
  # BibTeX tests: bibtexparser writes .bib files and is the peer of the bibliography benchmark (system Python)
  python3-bibtexparser
  # Timex tests: python3-dateutil is the peer for English dates (run by the system Python)
  python3-dateutil
  # YAML tests: Python's yaml module is the YAML reader's peer (run by the system Python)
  python3-yaml
  # OpenDocument tests: python3-odf writes text packages with styles, lists, notes and tables (system Python)
  python3-odf
  # EPUB tests: ebooklib writes publications with spines, chapters and links (system Python)
  python3-ebooklib
  # Word tests: pandoc writes footnotes, links and bookmarks from Markdown, and is the bench's peer
  pandoc
  # network sources: HTTP/1.1 and TLS with the system's roots (the object store)
  libcurl4-openssl-dev ca-certificates
  # the SQLite source
  libsqlite3-dev
  # the PostgreSQL source: libpq, and the server its tests start on loopback
  libpq-dev postgresql-15
  # AGE source tests: the server headers that build the extension's stand-in module (age_stub.c), and cc
  postgresql-server-dev-15 gcc
  # the Redis client: the server its tests start on loopback (with redis-cli, the peer that seeds it),
  # and the openssl command that makes the test's throw-away certificates
  redis-server openssl
  # the Kafka client: LZ4 frames and Snappy blocks of record batches (zlib and zstd are the archives')
  liblz4-dev libsnappy-dev
  # Kafka client tests: librdkafka's mock cluster and producer are the tests' broker (test-only, never linked
  # into the module)
  librdkafka-dev
  # Kafka bench: kcat is the peer the reads are timed against
  kcat
  # the LDAP source: libldap, and slapd (with ldap-utils: ldapsearch is the bench's peer) for its tests on loopback
  libldap-dev slapd ldap-utils
  # jq bridge tests: the jq program is the peer the translations are checked against
  jq
  # DjVu reader tests: djvulibre-bin's programs write the pages and streams (cjb2, c44, djvused, djvumake, djvm, djvmcvt, bzz) and are the peers (djvused print-*, djvm -l, djvutxt)
  djvulibre-bin
  # LaTeX and RTF reader tests: pandoc writes the sources and is the peer the words are checked against
  pandoc
  # RTF reader bench: unrtf --text is the peer it is timed against
  unrtf
  # CloudWatch Logs bench: aws logs filter-log-events is the peer it is timed against
  awscli
  # PDF: the object reader (Apache-2.0), bundled into the wheel by its repair
  libqpdf-dev
  # PDF tests: reportlab writes the fixtures (system Python, python-bidi placing
  # right-to-left glyphs), the qpdf tool rewrites them
  python3-reportlab python3-bidi qpdf
  # Word 97 reader tests: catdoc is the peer the paragraphs are checked against; antiword the real
  # documents' peer (catdoc where antiword gives up)
  catdoc antiword
  # Word 97 reader tests: LibreOffice (headless, --convert-to doc) writes the notes, tables, lists and headings
  libreoffice-writer-nogui
  # PDF page-text tests: the DejaVu font reportlab embeds and ghostscript finds; ps2pdf writes a fixture;
  # pdftotext (GPL, a peer only, never linked) cross-checks the lines and is the bench's peer
  fonts-dejavu-core ghostscript poppler-utils
  # PDF tests: pdflatex typesets a two-column (multicol) page whose columns do not share baselines,
  # two-column articles with microtype (latex-recommended) in Latin Modern; groff -Tpdf writes its own
  texlive-latex-base texlive-latex-recommended lmodern groff
  # PDF tests: make's manual page, a real groff page set through ps2pdf
  make
  # PDF CJK text: Adobe's CMaps (BSD) the CID tables are generated from, reportlab's CID fonts are
  # written with and pdftotext reads them by
  poppler-data
  # time expressions: PCRE2, the engine of the built-in timex rules (Unicode \b, \s and case folding);
  # its pcre2test is the tests' second front end for the generated patterns
  libpcre2-dev pcre2-utils
  # the IMAP source: it speaks IMAP only through the curl program
  curl
  # IMAP source tests: the server they start on loopback as the current user, with a private configuration
  dovecot-imapd
  # Kubernetes source tests: the real kubectl against the loopback fake API server
  kubernetes-client
  # code model tests: node and rustc check that the JavaScript and Rust fixtures are valid programs,
  # universal-ctags is the peer for the C fixture's definitions
  nodejs rustc universal-ctags
  # gemsu XML reader tests: libxml2's SAX parser is the peer the events are checked against
  # (the tests and the bench link it, never the module), and xmllint writes the fixtures
  libxml2-dev libxml2-utils
  # gemsu DocBook tests: xmllint --valid checks the DocBook 4.5 fixtures against this DTD
  docbook-xml
)

missing=()
for p in "${packages[@]}"; do
  # Another package's kubectl serves as well, and the two cannot be installed together.
  if [ "$p" = kubernetes-client ] && command -v kubectl >/dev/null 2>&1; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -ne 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi

# The parsing runtime and the grammars come as source distributions from the
# Python package index, pinned by digest, into build/sources/tree-sitter.
bash "$(dirname "$0")/../nilvo-tree-sitter/third_party/fetch.sh"
