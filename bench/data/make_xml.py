#!/usr/bin/env python3
"""Writes an auction-site XML document of about N MB, shaped like the XMark benchmark's:

  site/regions/{africa,asia,australia,europe,namerica,samerica}/item   (id, name, payment, description, mailbox)
  site/categories/category, site/catgraph/edge
  site/people/person                (id, name, profile with an income attribute, watches)
  site/open_auctions/open_auction   (id, bidders with personrefs, itemref, seller)
  site/closed_auctions/closed_auction

The entity counts keep XMark's proportions (scale 1 is about 116 MB); ids and idrefs
point at entities that exist. At 116 MB the shape is the XMark generator's at scale 1:
about 1.67 M elements, 382 k attributes and 81 MB of text, 12.7 MB of it blank (text
between tags that is only white space). The counts written are printed at the end.
Seeded and deterministic: the same --mb gives the same bytes.

  make_xml.py --mb 12 --out FILE
"""

import argparse
import random
import re
import sys

SEED = 20261217

# Entity counts at scale 1.
REGIONS = [("africa", 550), ("asia", 2000), ("australia", 2200), ("europe", 6000), ("namerica", 10000),
           ("samerica", 1000)]
CATEGORIES = 1000
PEOPLE = 25500
OPEN = 12000
CLOSED = 9750
# The text's shape: words per description, list item and mail, and the share of
# words marked up inline (bold, keyword, emph, cumulative).
DESCRIPTION_WORDS = (20, 300)
LISTITEM_WORDS = (10, 80)
MAIL_WORDS = (30, 150)
INLINE = (0.01, 0.02, 0.025)
# Watches per person, drawn evenly from these.
WATCHES = (0, 1, 2, 3, 5, 7)

WORDS = (
    "abide abode above abroad absence accept account accuse acquaint act action adder adieu admit adore advance "
    "afar affair affection afford afraid again against age agree aim air alack alas alive alone along aloud amaze "
    "amend amiss ancient angel anger answer apart apparel appear appetite approach arise arm arms army arrow art "
    "ask asleep assault attend attire audience aught avoid awake aweary babe back bait bald ban band banish bank "
    "bar bare bark base bate battle bay beam bear beard beast beat beauty become bed beggar begin behold belie "
    "bell bend beneath bequeath beseech beshrew besides bestow betray better beware bid bill bind bird birth bite "
    "bitter blade blame blank bless blind blood bloody blot blow blunt blush board boast body bold bond bone "
    "book boot born bosom bound bow bowl brain brave breach bread break breast breath breed brief bright brimstone "
    "bring brook brother brow brute build burden burn bury bush business buy cake call calm candle cap captain "
    "care carry case cast castle cause cease chamber chance change charge charity chaste cheek cheer child choose "
    "church circle city claim clear cloak clock close cloud coal coast coat cold colour come comfort command "
    "common company complain conceit confess content contrary cool copy corn cost counsel count country courage "
    "course court cousin cover coward crack creature crown cruel cry cunning cup cure curse custom cut dagger "
    "damn dance danger dare dark daughter dead deaf dear death debt deceive deed deep defend delight deny depart"
).split()
FIRST = ("Kasidit Jaak Mehrdad Shooichi Yechezkel Wieslaw Moni Feipei Dietrich Aloys Eitan Ruth Hyung Jarek "
         "Mitsuo Ivana Nathalie Pranav Sylvie Takahiro Ulrich Zdenek Anand Bela Chiara Dolores Edda Farid").split()
LAST = ("Treweek Ramaiah Gaede Glinert Takano Bhatt Morrison Chandy Schaap Whitcomb Erva Lavington Jessope "
        "Pettis Deyer Sheard Kolinko Rowley Tsuji Fontet Klerer Zuberek Heijenga Lichtner Moreau").split()
COUNTRIES = ["United States", "Canada", "Germany", "Japan", "Moldova, Republic Of", "Australia", "Brazil", "Kenya"]
CITIES = ["Toronto", "Portland", "Ouagadougou", "Kyoto", "Tallahassee", "Dubrovnik", "Kiev", "Biarritz"]
PAYMENTS = ["Creditcard", "Money order", "Personal Check", "Cash"]
SHIPPING = ["Will ship internationally", "Will ship only within country", "Buyer pays fixed shipping charges",
            "See description for charges"]
EDUCATION = ["High School", "College", "Graduate School", "Other"]


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Site:
    def __init__(self, rng, scale, out):
        self.rng = rng
        self.out = out
        self.size = 0
        self.regions = [(name, max(1, round(n * scale))) for name, n in REGIONS]
        self.items = sum(n for _, n in self.regions)
        self.categories = max(1, round(CATEGORIES * scale))
        self.people = max(1, round(PEOPLE * scale))
        self.open = max(1, round(OPEN * scale))
        self.closed = max(1, round(CLOSED * scale))

    def w(self, text):
        self.out.write(text)
        self.size += len(text)

    def words(self, lo, hi):
        rng = self.rng
        return " ".join(rng.choice(WORDS) for _ in range(rng.randint(lo, hi)))

    def date(self):
        rng = self.rng
        return "%02d/%02d/%d" % (rng.randint(1, 12), rng.randint(1, 28), rng.randint(1998, 2001))

    def money(self, lo, hi):
        return "%.2f" % self.rng.uniform(lo, hi)

    def rich_text(self, lo, hi):
        """Text with the inline markup of the shape: bold, keyword, emph."""
        rng = self.rng
        parts = []
        for _ in range(rng.randint(lo, hi)):
            word = rng.choice(WORDS)
            r = rng.random()
            if r < INLINE[0]:
                word = "<bold>%s</bold>" % word
            elif r < INLINE[1]:
                word = "<keyword>%s</keyword>" % word
            elif r < INLINE[2]:
                word = "<emph>%s &amp; %s</emph>" % (word, rng.choice(WORDS))
            parts.append(word)
        return "<text>%s</text>" % " ".join(parts)

    def description(self, indent):
        rng = self.rng
        if rng.random() < 0.7:
            return "%s<description>%s</description>\n" % (indent, self.rich_text(*DESCRIPTION_WORDS))
        items = "".join("%s  <listitem>%s</listitem>\n" % (indent, self.rich_text(*LISTITEM_WORDS))
                        for _ in range(rng.randint(2, 5)))
        return "%s<description>\n%s <parlist>\n%s%s </parlist>\n%s</description>\n" % (
            indent, indent, items, indent, indent)

    def person_ref(self):
        return "person%d" % self.rng.randrange(self.people)

    def item(self, number, region):
        rng = self.rng
        featured = ' featured="yes"' if rng.random() < 0.1 else ""
        self.w('    <item id="item%d"%s>\n' % (number, featured))
        self.w("      <location>%s</location>\n" % esc(rng.choice(COUNTRIES)))
        self.w("      <quantity>%d</quantity>\n" % rng.choice([1, 1, 1, 2]))
        self.w("      <name>%s</name>\n" % self.words(1, 4))
        self.w("      <payment>%s</payment>\n" % ", ".join(rng.sample(PAYMENTS, rng.randint(1, 3))))
        self.w(self.description("      "))
        self.w("      <shipping>%s</shipping>\n" % rng.choice(SHIPPING))
        for c in rng.sample(range(self.categories), min(self.categories, rng.randint(1, 4))):
            self.w('      <incategory category="category%d"/>\n' % c)
        self.w("      <mailbox>\n")
        for _ in range(rng.choice([0, 0, 1, 1, 2, 3])):
            self.w("        <mail>\n          <from>%s %s mailto:%s@%s.com</from>\n" % (
                rng.choice(FIRST), rng.choice(LAST), rng.choice(LAST), rng.choice(WORDS)))
            self.w("          <to>%s %s mailto:%s@%s.com</to>\n" % (
                rng.choice(FIRST), rng.choice(LAST), rng.choice(LAST), rng.choice(WORDS)))
            self.w("          <date>%s</date>\n          %s\n        </mail>\n" % (self.date(), self.rich_text(*MAIL_WORDS)))
        self.w("      </mailbox>\n    </item>\n")

    def person(self, number):
        rng = self.rng
        first, last = rng.choice(FIRST), rng.choice(LAST)
        self.w('    <person id="person%d">\n      <name>%s %s</name>\n' % (number, first, last))
        self.w("      <emailaddress>mailto:%s@%s.com</emailaddress>\n" % (last, rng.choice(WORDS)))
        if rng.random() < 0.5:
            self.w("      <phone>+%d (%d) %d</phone>\n" % (rng.randint(0, 99), rng.randint(100, 999),
                                                           rng.randint(10**6, 10**8)))
        if rng.random() < 0.5:
            self.w("      <address>\n        <street>%d %s St</street>\n        <city>%s</city>\n"
                   "        <country>%s</country>\n        <zipcode>%d</zipcode>\n      </address>\n" % (
                       rng.randint(1, 99), rng.choice(LAST), rng.choice(CITIES), esc(rng.choice(COUNTRIES)),
                       rng.randint(1, 99)))
        if rng.random() < 0.5:
            self.w("      <homepage>http://www.%s.com/~%s</homepage>\n" % (rng.choice(WORDS), last))
        if rng.random() < 0.5:
            self.w("      <creditcard>%d %d %d %d</creditcard>\n" % tuple(rng.randint(1000, 9999) for _ in range(4)))
        if rng.random() < 0.75:
            income = ' income="%s"' % self.money(9876, 100000) if rng.random() < 0.7 else ""
            self.w("      <profile%s>\n" % income)
            for c in rng.sample(range(self.categories), min(self.categories, rng.randint(0, 5))):
                self.w('        <interest category="category%d"/>\n' % c)
            if rng.random() < 0.5:
                self.w("        <education>%s</education>\n" % rng.choice(EDUCATION))
            if rng.random() < 0.5:
                self.w("        <gender>%s</gender>\n" % rng.choice(["male", "female"]))
            self.w("        <business>%s</business>\n" % rng.choice(["Yes", "No"]))
            if rng.random() < 0.5:
                self.w("        <age>%d</age>\n" % rng.randint(18, 60))
            self.w("      </profile>\n")
        self.w("      <watches>\n")
        for _ in range(rng.choice(WATCHES)):
            self.w('        <watch open_auction="open_auction%d"/>\n' % rng.randrange(self.open))
        self.w("      </watches>\n    </person>\n")

    def annotation(self):
        return ('      <annotation>\n        <author person="%s"/>\n%s        <happiness>%d</happiness>\n'
                '      </annotation>\n' % (self.person_ref(), self.description("        "), self.rng.randint(1, 10)))

    def open_auction(self, number):
        rng = self.rng
        self.w('    <open_auction id="open_auction%d">\n      <initial>%s</initial>\n' % (number, self.money(1, 300)))
        if rng.random() < 0.5:
            self.w("      <reserve>%s</reserve>\n" % self.money(50, 500))
        # Mostly a few bidders, sometimes a crowd.
        for _ in range(min(20, int(rng.expovariate(1 / 3.5)))):
            self.w("      <bidder>\n        <date>%s</date>\n        <time>%02d:%02d:%02d</time>\n"
                   '        <personref person="%s"/>\n        <increase>%s</increase>\n      </bidder>\n' % (
                       self.date(), rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59), self.person_ref(),
                       self.money(1, 50)))
        self.w("      <current>%s</current>\n" % self.money(1, 800))
        if rng.random() < 0.5:
            self.w("      <privacy>%s</privacy>\n" % rng.choice(["Yes", "No"]))
        self.w('      <itemref item="item%d"/>\n      <seller person="%s"/>\n' % (
            rng.randrange(self.items), self.person_ref()))
        self.w(self.annotation())
        self.w("      <quantity>%d</quantity>\n      <type>%s</type>\n" % (
            rng.choice([1, 1, 2]), rng.choice(["Regular", "Featured", "Dutch"])))
        self.w("      <interval>\n        <start>%s</start>\n        <end>%s</end>\n      </interval>\n"
               "    </open_auction>\n" % (self.date(), self.date()))

    def closed_auction(self):
        rng = self.rng
        self.w('    <closed_auction>\n      <seller person="%s"/>\n      <buyer person="%s"/>\n'
               '      <itemref item="item%d"/>\n      <price>%s</price>\n      <date>%s</date>\n'
               "      <quantity>%d</quantity>\n      <type>%s</type>\n" % (
                   self.person_ref(), self.person_ref(), rng.randrange(self.items), self.money(5, 900),
                   self.date(), rng.choice([1, 1, 2]), rng.choice(["Regular", "Featured"])))
        self.w(self.annotation())
        self.w("    </closed_auction>\n")

    def write(self):
        rng = self.rng
        self.w('<?xml version="1.0" standalone="yes"?>\n<site>\n  <regions>\n')
        number = 0
        for name, count in self.regions:
            self.w("   <%s>\n" % name)
            for _ in range(count):
                self.item(number, name)
                number += 1
            self.w("   </%s>\n" % name)
        self.w("  </regions>\n  <categories>\n")
        for c in range(self.categories):
            self.w('    <category id="category%d">\n      <name>%s</name>\n%s    </category>\n' % (
                c, self.words(1, 3), self.description("      ")))
        self.w("  </categories>\n  <catgraph>\n")
        for _ in range(self.categories):
            self.w('    <edge from="category%d" to="category%d"/>\n' % (
                rng.randrange(self.categories), rng.randrange(self.categories)))
        self.w("  </catgraph>\n  <people>\n")
        for p in range(self.people):
            self.person(p)
        self.w("  </people>\n  <open_auctions>\n")
        for a in range(self.open):
            self.open_auction(a)
        self.w("  </open_auctions>\n  <closed_auctions>\n")
        for _ in range(self.closed):
            self.closed_auction()
        self.w("  </closed_auctions>\n</site>\n")


TAG = re.compile(r"<([^>]*)>")
ATTRIBUTE = re.compile(r"""\s[^\s=]+\s*=\s*["']""")
REFERENCE = re.compile(r"&[^;]*;")


def shape(path):
    """Elements, attributes, text bytes (references as the one character they stand for) and
    blank text bytes of the document at `path`, as written by this script (no comments or CDATA)."""
    elements = attributes = text = blank = 0
    pending = ""
    with open(path, encoding="ascii") as f:
        while True:
            chunk = f.read(1 << 22)
            data = pending + chunk
            # Up to the last whole tag; the rest is read with the next chunk.
            cut = data.rfind(">") + 1 if chunk else len(data)
            data, pending = data[:cut], data[cut:]
            at = 0
            for m in TAG.finditer(data):
                run = data[at:m.start()]
                if run:
                    text += len(run) - sum(len(r) - 1 for r in REFERENCE.findall(run))
                    if not run.strip():
                        blank += len(run)
                at = m.end()
                tag = m.group(1)
                if tag[:1] not in ("/", "?", "!"):
                    elements += 1
                    attributes += len(ATTRIBUTE.findall(tag))
            if not chunk:
                break
    return elements, attributes, text, blank


class Counter:
    def write(self, text):
        pass


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--mb", type=float, required=True, help="approximate size in MB (10**6 bytes)")
    ap.add_argument("--out", required=True)
    args = ap.parse_args(argv)
    # The scale comes from a small trial document's size; the content is all ASCII, so characters are bytes.
    trial_scale = 0.02
    trial = Site(random.Random("xml-trial/%d" % SEED), trial_scale, Counter())
    trial.write()
    scale = args.mb * 1e6 / (trial.size / trial_scale)
    with open(args.out, "w", encoding="ascii", newline="\n") as out:
        Site(random.Random("xml/%d" % SEED), scale, out).write()
    elements, attributes, text, blank = shape(args.out)
    print("%s: %d elements, %d attributes, %d bytes of text (%d blank)" % (args.out, elements, attributes, text, blank))


if __name__ == "__main__":
    main(sys.argv[1:])
