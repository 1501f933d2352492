#!/usr/bin/env python3
"""Writes a JSON benchmark file of a given shape and size, with no download.

    python3 bench/data/make_json.py --shape {twitter,citm,canada} --mb N --out FILE

Each shape repeats the records of a small realistic document until the file
holds about N megabytes (10**6 bytes):
  twitter  a search result: statuses with users, entities and metadata, text in
           several scripts, some escapes ("\\/", "\\n", "\\uXXXX"), indented by two;
  citm     a ticketing catalogue: name tables keyed by numeric ids, events and
           performances with prices and seat areas, many integers and nulls, indented by four;
  canada   a GeoJSON feature collection: polygons of coordinate pairs written with
           seventeen significant digits, no white space.
The output is the same for the same arguments (a fixed seed).
"""

import argparse
import json
import random
import sys

WORDS = ["data", "query", "tree", "node", "path", "value", "stream", "cache", "index", "merge",
         "release", "build", "night", "coffee", "train", "city", "river", "music", "game", "light"]
SCRIPTS = ["東京の天気は晴れです", "Привет, мир", "café crème brûlée", "καλημέρα κόσμε", "😀 emoji 🎉", "مرحبا بالعالم"]


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def tweet(rng, i):
    uid = 100000 + rng.randrange(10**9)
    handle = "user_%d" % rng.randrange(10**6)
    text = "%s %s #%s @%s http:\\/\\/t.co\\/%06d" % (rng.choice(SCRIPTS), sentence(rng, 6), rng.choice(WORDS),
                                                     handle, i % 10**6)
    user = {
        "id": uid,
        "id_str": str(uid),
        "name": rng.choice(SCRIPTS)[:8],
        "screen_name": handle,
        "location": rng.choice(["", "Tokyo", "Berlin", "São Paulo"]),
        "description": sentence(rng, 10) + ("\n" if i % 3 == 0 else ""),
        "url": None if i % 2 else "http://example.com/%d" % i,
        "entities": {"description": {"urls": []}},
        "protected": False,
        "followers_count": rng.randrange(100000),
        "friends_count": rng.randrange(5000),
        "listed_count": rng.randrange(100),
        "created_at": "Sun Aug 31 00:29:15 +0000 2014",
        "favourites_count": rng.randrange(10000),
        "utc_offset": None if i % 4 else 32400,
        "time_zone": None if i % 4 else "Tokyo",
        "geo_enabled": bool(i % 2),
        "verified": False,
        "statuses_count": rng.randrange(100000),
        "lang": rng.choice(["ja", "en", "es", "ru"]),
        "profile_background_color": "C0DEED",
        "profile_image_url": "http://pbs.twimg.com/profile_images/%d/a_normal.jpeg" % rng.randrange(10**9),
        "profile_use_background_image": True,
        "default_profile": bool(i % 3),
        "following": False,
        "follow_request_sent": False,
        "notifications": False,
    }
    tid = 500000000000000000 + i
    return {
        "metadata": {"result_type": "recent", "iso_language_code": user["lang"]},
        "created_at": "Sun Aug 31 00:29:15 +0000 2014",
        "id": tid,
        "id_str": str(tid),
        "text": text,
        "source": "<a href=\"http://twitter.com/download/iphone\" rel=\"nofollow\">Twitter for iPhone</a>",
        "truncated": False,
        "in_reply_to_status_id": None,
        "in_reply_to_user_id": None if i % 5 else uid + 1,
        "in_reply_to_screen_name": None,
        "user": user,
        "geo": None,
        "coordinates": None,
        "place": None,
        "contributors": None,
        "retweet_count": rng.randrange(1000),
        "favorite_count": rng.randrange(1000),
        "entities": {
            "hashtags": [{"text": rng.choice(WORDS), "indices": [10, 20]}],
            "symbols": [],
            "urls": [{"url": "http://t.co/%06d" % (i % 10**6), "expanded_url": "http://example.com/a/%d" % i,
                      "display_url": "example.com/a/%d" % i, "indices": [40, 62]}],
            "user_mentions": [{"screen_name": handle, "name": user["name"], "id": uid, "id_str": str(uid),
                               "indices": [3, 3 + len(handle)]}],
        },
        "favorited": False,
        "retweeted": False,
        "lang": user["lang"],
    }


def write_twitter(rng, size, out):
    parts, total, i = [], 0, 0
    while total < size:
        piece = json.dumps(tweet(rng, i), ensure_ascii=i % 7 == 0, indent=2)
        piece = piece.replace("\\\\/", "\\/")  # keep the escaped solidus of the source's URLs
        parts.append(piece)
        total += len(piece.encode()) + 2
        i += 1
    meta = {"completed_in": 0.087, "max_id": 505874924095815681, "query": "%E4%B8%80", "count": i}
    out.write('{\n"statuses": [\n' + ",\n".join(parts) + '\n],\n"search_metadata": ' + json.dumps(meta, indent=2) +
              "\n}\n")


def write_citm(rng, size, out):
    area_names, topic_names, events, performances = {}, {}, {}, []
    total, k = 0, 0
    while total < size:
        eid, area, topic, sub = 138586341 + k, 205705993 + k, 324846099 + k, 337184269 + k
        area_names[str(area)] = rng.choice(["Arrière-scène central", "1er balcon central", "Parterre", "Loge"])
        topic_names[str(topic)] = sentence(rng, 2).title()
        events[str(eid)] = {"description": None, "id": eid, "logo": None, "name": sentence(rng, 3).title(),
                            "subTopicIds": [sub, sub + 14, sub + 20], "subjectCode": None, "subtitle": None,
                            "topicIds": [topic, 107888604]}
        prices = [{"amount": 1000 * rng.randrange(10, 200), "audienceSubCategoryId": 337100890,
                   "seatCategoryId": 338937295 + j} for j in range(rng.randrange(1, 5))]
        seats = [{"areas": [{"areaId": area + j, "blockIds": []} for j in range(rng.randrange(1, 6))],
                  "seatCategoryId": 338937295 + s} for s in range(rng.randrange(1, 4))]
        performance = {"eventId": eid, "id": 339887544 + k, "logo": None if k % 3 else "/images/UE0AAAAACEKo6QAAAAZDSVRN",
                       "name": None, "prices": prices, "seatCategories": seats, "seatMapImage": None,
                       "start": 1372701600000 + 86400000 * k, "venueCode": "PLEYEL_PLEYEL"}
        performances.append(performance)
        # Four-space indentation makes the written text about 2.7 times the compact one.
        compact = len(json.dumps(performance, separators=(",", ":"))) + len(json.dumps(events[str(eid)], separators=(",", ":")))
        total += int(2.65 * (compact + 50))
        k += 1
    document = {"areaNames": area_names, "audienceSubCategoryNames": {"337100890": "Abonné"}, "blockNames": {},
                "events": events, "performances": performances,
                "seatCategoryNames": {"338937295": "1ère catégorie"}, "subTopicNames": {"337184262": "Musique amplifiée"},
                "subjectNames": {}, "topicNames": topic_names,
                "topicSubTopics": {"107888604": [337184283, 337184263], "324846099": [337184269, 337184263]},
                "venueNames": {"PLEYEL_PLEYEL": "Salle Pleyel"}}
    json.dump(document, out, indent=4, ensure_ascii=False)
    out.write("\n")


def write_canada(rng, size, out):
    out.write('{"type":"FeatureCollection","features":[')
    total, f = 0, 0
    while total < size:
        rings = []
        for _ in range(rng.randrange(1, 4)):
            lon, lat = rng.uniform(-141, -52), rng.uniform(41, 83)
            ring = []
            for _ in range(rng.randrange(200, 2000)):
                lon += rng.uniform(-0.01, 0.01)
                lat += rng.uniform(-0.01, 0.01)
                ring.append("[%.15f,%.15f]" % (lon, lat))
            rings.append("[" + ",".join(ring) + "]")
        piece = ('{"type":"Feature","properties":{"name":"Canada %d"},"geometry":{"type":"Polygon","coordinates":[%s]}}'
                 % (f, ",".join(rings)))
        out.write(("," if f else "") + piece)
        total += len(piece) + 1
        f += 1
    out.write("]}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shape", choices=["twitter", "citm", "canada"], required=True)
    parser.add_argument("--mb", type=float, required=True, help="about this many megabytes (10**6 bytes)")
    parser.add_argument("--out", required=True, help="the file to write ('-' for standard output)")
    args = parser.parse_args()
    rng = random.Random(20140831)
    size = int(args.mb * 1_000_000)
    write = {"twitter": write_twitter, "citm": write_citm, "canada": write_canada}[args.shape]
    if args.out == "-":
        write(rng, size, sys.stdout)
        return
    with open(args.out, "w", encoding="utf-8", newline="\n") as out:
        write(rng, size, out)


if __name__ == "__main__":
    main()
