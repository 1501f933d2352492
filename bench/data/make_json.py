#!/usr/bin/env python3
"""Writes a JSON document of a realistic shape, grown to about N MB by repeating
the shape's arrays. Seeded and deterministic: the same arguments give the same bytes.

  make_json.py --shape twitter --mb 50 --out FILE   statuses with users, entities, retweets, unicode text
  make_json.py --shape citm --mb 17 --out FILE      events and performances keyed by numeric ids, prices
  make_json.py --shape canada --mb 50 --out FILE    one GeoJSON polygon: rings of [lon, lat] float pairs
  make_json.py --shape twitter-lines --mb 50 --out FILE   the twitter statuses as JSON lines, one a line

Ids stay below 2**53 so that every reader that keeps numbers as doubles reads them exactly.
"""

import argparse
import json
import random
import sys

SEED = 20261217

WORDS = (
    "the of and to in is you that it he was for on are as with his they at be this have from or one had by "
    "word but not what all were we when your can said there use an each which she do how their if will up other "
    "about out many then them these so some her would make like him into time has look two more write go see "
    "number no way could people my than first water been call who oil its now find long down day did get come "
    "made may part over new sound take only little work know place year live me back give most very after thing "
    "our just name good sentence man think say great where help through much before line right too mean old any "
    "same tell boy follow came want show also around form three small set put end does another well large must "
    "big even such because turn here why ask went men read need land different home us move try kind hand picture "
    "again change off play spell air away animal house point page letter mother answer found study still learn"
).split()
# Text beyond ASCII, as tweets have it: accents, CJK, emoji (astral, so escaped as surrogate pairs).
UNICODE_BITS = [
    "café", "naïve", "über", "señor", "Ελληνικά", "русский", "日本語のテキスト", "東京", "大阪", "こんにちは",
    "한국어", "中文", "العربية", "עברית", "😀", "🎉", "👍🏽", "🚀", "♥", "→", "✓", "…", "«guillemets»", "ß",
]
LANGS = ["en", "ja", "es", "fr", "de", "pt", "ru", "ko", "und"]
SOURCES = [
    '<a href="http://twitter.com/download/iphone" rel="nofollow">Twitter for iPhone</a>',
    '<a href="http://twitter.com/download/android" rel="nofollow">Twitter for Android</a>',
    '<a href="https://mobile.twitter.com" rel="nofollow">Mobile Web</a>',
    "web",
]
ZONES = [("Tokyo", 32400), ("Pacific Time (US & Canada)", -25200), ("London", 3600), ("Madrid", 7200), (None, None)]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]


def words(rng, lo, hi):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(lo, hi)))


def tweet_text(rng):
    parts = []
    for _ in range(rng.randint(4, 18)):
        r = rng.random()
        parts.append(rng.choice(UNICODE_BITS) if r < 0.25 else rng.choice(WORDS))
    if rng.random() < 0.2:
        parts.append('"quoted" \\ back\tslash')
    return " ".join(parts)


def created_at(rng):
    return "%s %s %02d %02d:%02d:%02d +0000 %d" % (
        rng.choice(DAYS), rng.choice(MONTHS), rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59),
        rng.randint(0, 59), rng.randint(2007, 2014))


class Twitter:
    def __init__(self, rng):
        self.rng = rng
        self.next_id = 505874924095815681 % (2**53)  # a tweet-like id, kept exact in doubles
        self.next_user = 1186275104

    def take_id(self):
        self.next_id += self.rng.randint(1, 5000)
        return self.next_id

    def user(self):
        rng = self.rng
        self.next_user += rng.randint(1, 100000)
        uid = self.next_user
        screen = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz_0123456789") for _ in range(rng.randint(5, 14)))
        zone, offset = rng.choice(ZONES)
        url = rng.random() < 0.4
        return {
            "id": uid,
            "id_str": str(uid),
            "name": words(rng, 1, 2) if rng.random() < 0.7 else rng.choice(UNICODE_BITS),
            "screen_name": screen,
            "location": rng.choice(["", "東京", "Madrid, Spain", "NYC", "São Paulo", "London"]),
            "description": tweet_text(rng),
            "url": "http://t.co/" + screen if url else None,
            "entities": {
                **({"url": {"urls": [{"url": "http://t.co/" + screen, "expanded_url": "http://example.com/" + screen,
                                      "display_url": "example.com/" + screen, "indices": [0, 22]}]}} if url else {}),
                "description": {"urls": []},
            },
            "protected": False,
            "followers_count": int(rng.lognormvariate(5.5, 2.0)),
            "friends_count": int(rng.lognormvariate(5, 1.5)),
            "listed_count": rng.randint(0, 50),
            "created_at": created_at(rng),
            "favourites_count": rng.randint(0, 20000),
            "utc_offset": offset,
            "time_zone": zone,
            "geo_enabled": rng.random() < 0.3,
            "verified": rng.random() < 0.02,
            "statuses_count": rng.randint(1, 100000),
            "lang": rng.choice(LANGS),
            "contributors_enabled": False,
            "is_translator": False,
            "is_translation_enabled": False,
            "profile_background_color": "%06X" % rng.randint(0, 0xFFFFFF),
            "profile_background_image_url": "http://abs.twimg.com/images/themes/theme1/bg.png",
            "profile_image_url": "http://pbs.twimg.com/profile_images/%d/%s_normal.jpeg" % (uid, screen),
            "profile_link_color": "%06X" % rng.randint(0, 0xFFFFFF),
            "profile_sidebar_border_color": "C0DEED",
            "profile_use_background_image": True,
            "default_profile": rng.random() < 0.5,
            "default_profile_image": False,
            "following": False,
            "follow_request_sent": False,
            "notifications": False,
        }

    def status(self, nested=True):
        rng = self.rng
        sid = self.take_id()
        text = tweet_text(rng)
        hashtags = [{"text": rng.choice(WORDS + UNICODE_BITS[:12]), "indices": [i * 7, i * 7 + 6]}
                    for i in range(rng.choice([0, 0, 1, 1, 2, 3]))]
        mentions = [{"screen_name": "u%d" % rng.randint(1, 10**6), "name": words(rng, 1, 2),
                     "id": rng.randint(10**6, 10**10), "id_str": "", "indices": [0, 9]}
                    for _ in range(rng.choice([0, 0, 1, 2]))]
        for m in mentions:
            m["id_str"] = str(m["id"])
        lang = rng.choice(LANGS)
        out = {
            "metadata": {"result_type": "recent", "iso_language_code": lang},
            "created_at": created_at(rng),
            "id": sid,
            "id_str": str(sid),
            "text": text,
            "source": rng.choice(SOURCES),
            "truncated": False,
            "in_reply_to_status_id": None,
            "in_reply_to_status_id_str": None,
            "in_reply_to_user_id": None,
            "in_reply_to_user_id_str": None,
            "in_reply_to_screen_name": None,
            "user": self.user(),
            "geo": None,
            "coordinates": None,
            "place": None,
            "contributors": None,
        }
        if nested and rng.random() < 0.3:
            out["retweeted_status"] = self.status(nested=False)
        out.update({
            "retweet_count": rng.randint(0, 3000),
            "favorite_count": rng.randint(0, 3000),
            "entities": {"hashtags": hashtags, "symbols": [], "urls": [], "user_mentions": mentions},
            "favorited": False,
            "retweeted": False,
            "lang": lang,
        })
        if rng.random() < 0.1:
            out["possibly_sensitive"] = False
        return out


def write_twitter(rng, target, out, lines=False):
    gen = Twitter(rng)
    if not lines:
        out.write('{"statuses":[')
    size = 14
    first = True
    count = 0
    while size < target:
        s = gen.status()
        # Some documents escape everything beyond ASCII, others write UTF-8 as is.
        text = json.dumps(s, ensure_ascii=rng.random() < 0.15, separators=(",", ":"))
        if lines:
            out.write(text + "\n")
        else:
            if not first:
                out.write(",")
            out.write(text)
        size += len(text.encode()) + 1
        first = False
        count += 1
    if lines:
        return
    meta = {"completed_in": 0.087, "max_id": gen.next_id, "max_id_str": str(gen.next_id),
            "next_results": "?max_id=%d&q=%%E4%%B8%%80&count=100&include_entities=1" % gen.next_id,
            "query": "%E4%B8%80", "refresh_url": "?since_id=%d&q=%%E4%%B8%%80&include_entities=1" % gen.next_id,
            "count": count, "since_id": 0, "since_id_str": "0"}
    out.write('],"search_metadata":' + json.dumps(meta, separators=(",", ":")) + "}\n")


def write_citm(rng, target, out):
    """Events keyed by id, performances pointing at them, and the name tables keyed by numeric ids."""
    sections = {k: [] for k in ("areaNames", "audienceSubCategoryNames", "blockNames", "events", "performances",
                                "seatCategoryNames", "subTopicNames", "subjectNames", "topicNames",
                                "topicSubTopics", "venueNames")}
    dumps = lambda v: json.dumps(v, ensure_ascii=False, separators=(",", ":"))  # noqa: E731
    size = 0

    def add(section, text):
        nonlocal size
        sections[section].append(text)
        size += len(text.encode()) + 1

    area_ids = []
    seat_ids = []
    audience_ids = []
    topic_ids = []
    sub_topic_ids = []
    venues = []
    next_id = [205705993]

    def new_id():
        next_id[0] += rng.randint(1, 97)
        return next_id[0]

    def named(section, ids, name):
        i = new_id()
        ids.append(i)
        add(section, '"%d":%s' % (i, dumps(name)))
        return i

    while size < target:
        # Each round adds a few names to the tables (filling each to a least size
        # first), an event and its performances.
        while len(area_ids) < 20 or rng.random() < 0.1:
            named("areaNames", area_ids, rng.choice(["Arrière-scène central", "1er balcon central", "Parterre",
                                                     "2ème balcon côté", "Loge"]) + " " + str(len(area_ids)))
        while len(audience_ids) < 3 or rng.random() < 0.02:
            named("audienceSubCategoryNames", audience_ids, rng.choice(["Abonné", "Jeune", "Senior", "Groupe"]))
        while len(seat_ids) < 10 or rng.random() < 0.05:
            named("seatCategoryNames", seat_ids, "Catégorie %d" % (len(seat_ids) + 1))
        while len(topic_ids) < 5 or rng.random() < 0.05:
            tid = named("topicNames", topic_ids, words(rng, 1, 3).title())
            subs = [named("subTopicNames", sub_topic_ids, words(rng, 1, 2).title())
                    for _ in range(rng.randint(1, 3))]
            add("topicSubTopics", '"%d":%s' % (tid, dumps(subs)))
        while len(venues) < 2 or rng.random() < 0.01:
            code = "VENUE_%d" % len(venues)
            venues.append(code)
            add("venueNames", '"%s":%s' % (code, dumps("Salle " + words(rng, 1, 2).title())))
        eid = new_id()
        event = {
            "description": None,
            "id": eid,
            "logo": "/images/UE0AAAAACEKo6QAAAAZDSVRN" if rng.random() < 0.5 else None,
            "name": words(rng, 1, 5).title(),
            "subTopicIds": rng.sample(sub_topic_ids, min(len(sub_topic_ids), rng.randint(1, 3))),
            "subjectCode": None,
            "subtitle": None,
            "topicIds": rng.sample(topic_ids, min(len(topic_ids), rng.randint(1, 2))),
        }
        add("events", '"%d":%s' % (eid, dumps(event)))
        for _ in range(rng.choice([0, 1, 1, 1, 2, 2, 3])):
            cats = rng.sample(seat_ids, min(len(seat_ids), rng.randint(1, 5)))
            perf = {
                "eventId": eid,
                "id": new_id(),
                "logo": None,
                "name": None,
                "prices": [{"amount": rng.randrange(10000, 200000, 250),
                            "audienceSubCategoryId": rng.choice(audience_ids), "seatCategoryId": c} for c in cats],
                "seatCategories": [{"areas": [{"areaId": a, "blockIds": []}
                                              for a in rng.sample(area_ids, rng.randint(1, 6))],
                                    "seatCategoryId": c} for c in cats],
                "seatMapImage": None,
                "start": 1372701600000 + rng.randint(0, 10**10) // 1000 * 1000,
                "venueCode": rng.choice(venues),
            }
            add("performances", dumps(perf))
    out.write("{")
    for n, (name, items) in enumerate(sections.items()):
        if n:
            out.write(",")
        if name == "performances":
            out.write('"performances":[' + ",".join(items) + "]")
        else:
            out.write('"%s":{%s}' % (name, ",".join(items)))
    out.write("}\n")


def write_canada(rng, target, out):
    """One polygon feature: rings of [lon, lat] pairs walking along a coast, with full-precision floats."""
    out.write('{"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Canada"},'
              '"geometry":{"type":"Polygon","coordinates":[')
    size = 120
    first_ring = True
    while size < target:
        lon, lat = rng.uniform(-141.0, -52.6), rng.uniform(41.7, 83.1)
        points = []
        for _ in range(rng.randint(8, 4000)):
            lon += rng.gauss(0, 0.01)
            lat += rng.gauss(0, 0.01)
            points.append("[%r,%r]" % (round(lon, 15), round(lat, 15)))
        text = ("" if first_ring else ",") + "[" + ",".join(points) + "]"
        out.write(text)
        size += len(text)
        first_ring = False
    out.write("]}}]}\n")


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--shape", required=True, choices=["twitter", "citm", "canada", "twitter-lines"])
    ap.add_argument("--mb", type=float, required=True, help="approximate size in MB (10**6 bytes)")
    ap.add_argument("--out", required=True)
    args = ap.parse_args(argv)
    rng = random.Random("%s/%d" % (args.shape, SEED))
    target = int(args.mb * 1e6)
    write = {"twitter": write_twitter, "citm": write_citm, "canada": write_canada,
             "twitter-lines": lambda rng, target, out: write_twitter(rng, target, out, lines=True)}[args.shape]
    with open(args.out, "w", encoding="utf-8", newline="\n") as out:
        write(rng, target, out)


if __name__ == "__main__":
    main(sys.argv[1:])
