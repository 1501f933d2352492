#!/usr/bin/env python3
"""Loads one XML file with pugixml and runs one XPath over it, the pugixml peer of bench/compare:
prints a line per node of the answer (an attribute's or text node's value, an element's name).

  pugixml_query.py XPATH FILE
"""

import sys

from pugixml import pugi


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    xpath, path = argv
    doc = pugi.XMLDocument()
    result = doc.load_file(path)
    if not result:
        sys.exit("pugixml: %s" % result.description())
    out = []
    for n in doc.select_nodes(xpath):
        attribute = n.attribute()
        if attribute:
            out.append(attribute.value())
        else:
            node = n.node()
            out.append(node.value() if node.type() == pugi.NODE_PCDATA else "<%s>" % node.name())
    sys.stdout.write("".join(line + "\n" for line in out))


if __name__ == "__main__":
    main(sys.argv[1:])
