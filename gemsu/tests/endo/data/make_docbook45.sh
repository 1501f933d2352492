#!/bin/sh
# The DocBook 4.5 fixtures are written by hand; this checks them against the
# DTD of Debian's docbook-xml (through the system catalog, no network).
set -e
cd "$(dirname "$0")"
xmllint --valid --nonet --noout manual45.xml sect2_45.xml
