"""Generated SELECT statements run in SQLite and, translated, over the same rows as JSON.

The table's columns have no declared type, so SQLite keeps each value's storage class as
JSON gives it. Each statement answers as SQLite does, differs exactly as a note states
(the note's rewrite of the statement, answered by SQLite), or is refused as unsupported.
CI runs the fixed seeds; NILVO_SQL_SEED adds one.
"""

from __future__ import annotations

import collections
import json
import math
import os
import random
import re
import sqlite3

import nilvo

SEEDS = [1, 2, 3] + ([int(os.environ["NILVO_SQL_SEED"])] if os.environ.get("NILVO_SQL_SEED") else [])
VALUES = [None, 0, 1, -3, 9, 10, 2**40, -(2**40), 9.5, -0.0, 10.0, 2.25, "10", "9", " 10", "1e3", "ann", "Bob",
          "éva", "Éva", "", "b%c", "o'x", True, False]
COLUMNS = ["a", "b", "c"]
LITERALS = ["NULL", "0", "9", "10", "-3", "9.5", "'10'", "'9'", "'ann'", "'B'", "''", "'éva'"]
OPS = ["=", "<>", "!=", "<", "<=", ">", ">="]
# Each note's departure as a rewrite of the statement that SQLite answers.
def _like_texts_only(sql):
    # x LIKE p matches texts only; NULL stays unknown.
    return re.sub(r"\b(\w+) (NOT )?LIKE ('[^']*')",
                  r"\2(CASE WHEN \1 IS NULL THEN NULL ELSE typeof(\1) = 'text' AND \1 LIKE \3 END)", sql)


def _groups_with_a_count(sql):
    # a group whose column is NULL in every row is left out
    if " HAVING " in sql:
        return sql.replace(" HAVING ", " HAVING COUNT(a) > 0 AND ")
    return sql.replace(" GROUP BY b", " GROUP BY b HAVING COUNT(a) > 0")


REWRITES = {
    "is null in every row is left out, where SQL counts 0": _groups_with_a_count,
    "LIKE: a number never matches here": _like_texts_only,
    "only its numbers count here": lambda sql: sql.replace("SUM(a)", "SUM(CASE WHEN typeof(a) IN ('integer', 'real') THEN a END)")
    .replace("AVG(a)", "AVG(CASE WHEN typeof(a) IN ('integer', 'real') THEN a END)"),
}


def _table(rng):
    return [{"id": i, **{c: rng.choice(VALUES) for c in COLUMNS}} for i in range(rng.randint(0, 12))]


def _condition(rng, depth=0):
    column = rng.choice(COLUMNS)
    forms = [
        lambda: f"{column} {rng.choice(OPS)} {rng.choice(LITERALS)}",
        lambda: f"{column} {rng.choice(OPS)} {rng.choice(COLUMNS)}",
        lambda: f"{column} IS {rng.choice(['', 'NOT '])}NULL",
        lambda: f"{column} {rng.choice(['', 'NOT '])}IN ({', '.join(rng.sample(LITERALS, rng.randint(1, 3)))})",
        lambda: f"{column} {rng.choice(['', 'NOT '])}LIKE '{rng.choice(['a%', '%a', '%b%', 'ann', '1%', 'é%', '', '%', 'B%', '%É%', '%c'])}'",
        lambda: f"{column} {rng.choice(['', 'NOT '])}BETWEEN {rng.choice(LITERALS)} AND {rng.choice(LITERALS)}",
    ]
    if depth < 2 and rng.random() < 0.4:
        joiner = rng.choice([" AND ", " OR "])
        inner = joiner.join(_condition(rng, depth + 1) for _ in range(2))
        return f"NOT ({inner})" if rng.random() < 0.3 else f"({inner})"
    return rng.choice(forms)()


# Valid SQL the translator refuses by name: each must be refused as unsupported.
REFUSED = [
    "SELECT COUNT(DISTINCT a) FROM t",
    "SELECT id FROM t ORDER BY a, b",
    "SELECT id FROM t ORDER BY a LIMIT 2 OFFSET 1",
    "SELECT id FROM t WHERE a LIKE 'a_n'",
    "SELECT DISTINCT a, b FROM t",
    "SELECT b, COUNT(*), SUM(a) FROM t GROUP BY b",
    "SELECT * FROM t LEFT JOIN t AS u ON t.id = u.id",
    "SELECT id FROM t ORDER BY a DESC NULLS LAST",
]


def _statement(rng):
    """A statement and the index of the result column its order is checked on (None: unordered)."""
    where = f" WHERE {_condition(rng)}" if rng.random() < 0.7 else ""
    column = rng.choice(COLUMNS)
    direction = rng.choice(["", " ASC", " DESC"])
    limit = f" LIMIT {rng.randint(0, 5)}" if rng.random() < 0.2 else ""
    shape = rng.randrange(20)
    if shape < 4:
        # by the column, or by its alias
        if rng.random() < 0.3:
            return f"SELECT id, {column} AS k FROM t{where} ORDER BY k{direction}{limit}", 1
        return f"SELECT id, {column} FROM t{where} ORDER BY {column}{direction}{limit}", 1
    if shape < 7:
        if rng.random() < 0.4:
            return f"SELECT DISTINCT {column} FROM t{where} ORDER BY {column}{direction}{limit}", 0
        return f"SELECT DISTINCT {column} FROM t{where}", None
    if shape < 10:
        aggregate = rng.choice(["COUNT(*)", "COUNT(a)", "SUM(a)", "AVG(a)", "MIN(a)", "MAX(a)"])
        return f"SELECT {aggregate} FROM t{where}", None
    if shape < 14:
        aggregate = rng.choice(["COUNT(*)", "COUNT(a)", "SUM(a)", "AVG(a)", "MIN(a)", "MAX(a)"])
        bound = rng.choice(["1", "9", "'a'", "2.5", "-3"])
        having = f" HAVING v {rng.choice(OPS)} {bound}" if rng.random() < 0.3 else ""
        order, checked = rng.choice([("", None), (f" ORDER BY b{direction}", 0), (f" ORDER BY v{direction}", 1)])
        return f"SELECT b, {aggregate} AS v FROM t{where} GROUP BY b{having}{order}", checked
    if shape < 16:
        return f"SELECT * FROM t{where}", None
    if shape < 18:
        return f"SELECT id, a AS x, {column} FROM t{where}{limit if not limit else ' ORDER BY id' + limit}", None
    if shape < 19:
        joined_where = rng.choice(["", f" WHERE t.{column} IS NOT NULL", f" WHERE u.w {rng.choice(OPS)} 'w4'",
                                   f" WHERE t.{column} {rng.choice(OPS)} {rng.choice(LITERALS)}"])
        return f"SELECT t.id, u.w FROM t JOIN u ON t.{column} = u.k{joined_where}", None
    return rng.choice(REFUSED), None


def _same(x, y):
    if isinstance(x, bool) or isinstance(y, bool):
        return x is y
    if isinstance(x, float) or isinstance(y, float):
        return isinstance(x, (int, float)) and isinstance(y, (int, float)) and math.isclose(x, y, rel_tol=1e-9)
    return type(x) is type(y) and x == y


def _key(row):
    return tuple((type(v).__name__ if isinstance(v, bool) or not isinstance(v, (int, float)) else "n",
                  round(v, 6) if isinstance(v, float) else v) for v in row)


def _agree(ours, theirs, order_column):
    if len(ours) != len(theirs):
        return False
    if order_column is not None:
        if not all(_same(a[order_column], b[order_column]) for a, b in zip(ours, theirs)):
            return False
    return collections.Counter(map(_key, ours)) == collections.Counter(map(_key, theirs))


def _ours(document, query, rows):
    answer = []
    for value in document.values(query):
        if isinstance(value, dict):
            answer.append(tuple(value.values()))
        elif isinstance(value, str) and value.startswith("/t/"):
            row = rows[int(value.rsplit("/", 1)[1])]
            answer.append(tuple(row.get(c) for c in ["id"] + COLUMNS))
        else:
            answer.append((value,))
    return answer


def _held(value):
    # The booleans' note: a kind of their own after texts, false before true; SQLite's class
    # after texts is the blob, so SQLite holds them as the blobs x'00' and x'01' here.
    return bytes([value]) if isinstance(value, bool) else value


def _answer(database, sql):
    return [tuple(bool(v[0]) if isinstance(v, bytes) else v for v in r) for r in database.execute(sql)]


# The joined table: its keys unique as SQLite tells values apart, so that each row of t has at
# most one match and the JOIN's first witness is its only one.
JOINED = [{"k": k, "w": f"w{i}"} for i, k in enumerate([1, "1", 10, "10", 9.5, "ann", "Éva", "", None, True, False])]


def _peers(rows):
    database = sqlite3.connect(":memory:")
    database.execute("CREATE TABLE t (id, a, b, c)")
    database.executemany("INSERT INTO t VALUES (?, ?, ?, ?)", [(r["id"], *(_held(r[c]) for c in COLUMNS)) for r in rows])
    database.execute("CREATE TABLE u (k, w)")
    database.executemany("INSERT INTO u VALUES (?, ?)", [(_held(r["k"]), r["w"]) for r in JOINED])
    return database, nilvo.loads(json.dumps({"t": rows, "u": JOINED}, ensure_ascii=False), "json")


def _check(database, document, rows, sql, order):
    """'same', 'noted' or 'refused'; or the difference, as a tuple."""
    try:
        query, notes = nilvo.translate(sql, "sql", notes=True)
    except ValueError as refused:
        if str(refused).startswith("unsupported SQL construct: "):
            return "refused"
        return (sql, "refused", str(refused))
    theirs = _answer(database, sql)
    try:
        ours = _ours(document, query, rows)
    except ValueError as failed:
        return (sql, query, str(failed), theirs)
    limited = "LIMIT" in sql and order is not None
    if limited:
        # ties at the limit may keep other rows: the keys decide
        ours, theirs = [(r[order],) for r in ours], [(r[order],) for r in theirs]
    if _agree(ours, theirs, 0 if limited else order):
        return "same"
    rewritten = sql
    for fragment, rewrite in REWRITES.items():
        if any(fragment in n for n in notes):
            rewritten = rewrite(rewritten)
    if rewritten != sql:
        noted = _answer(database, rewritten)
        if limited:
            noted = [(r[order],) for r in noted]
        if _agree(ours, noted, 0 if limited else order):
            return "noted"
    return (sql, query, ours, theirs)


# A table holding every value at least once, in all three columns.
FIXED_ROWS = [{"id": i, "a": VALUES[i % len(VALUES)], "b": VALUES[(i * 7 + 3) % len(VALUES)],
               "c": VALUES[(i * 5 + 11) % len(VALUES)]} for i in range(2 * len(VALUES))]
# Statements that seeds found answering otherwise (each as the fault it showed).
FIXED = [
    # a type test glued to "(" read as a regex up to a LIKE's pattern
    ("SELECT id, a FROM t WHERE (a > a AND b LIKE '') ORDER BY a", 1),
    ("SELECT DISTINCT c FROM t WHERE (a > c AND (b <> '10' OR b LIKE 'ann'))", None),
    ("SELECT b, MIN(a) AS v FROM t WHERE (c <= b AND a NOT LIKE 'a%') GROUP BY b", None),
    # an OR's "(" before an IS NULL's "!(" read as a node-id anchor
    ("SELECT id, a AS x, b FROM t WHERE ((b IS NULL OR c <> 9.5) OR b LIKE 'ann')", None),
    ("SELECT COUNT(a) FROM t WHERE NOT ((a IS NOT NULL AND b NOT LIKE '%a') AND (a != c OR a <> 0))", None),
    # MIN/MAX after a WHERE: two predicates in one expression
    ("SELECT MAX(a) FROM t WHERE b LIKE '1%'", None),
    ("SELECT MIN(a) FROM t WHERE (c LIKE 'é%' OR (a NOT IN ('B') AND b IS NOT NULL))", None),
    # SUM/AVG in a group whose column mixes texts and numbers
    ("SELECT b, SUM(a) AS v FROM t GROUP BY b HAVING v != 9", None),
    ("SELECT b, AVG(a) AS v FROM t GROUP BY b", None),
    # LIKE '%' matches every text; ORDER BY an alias orders by its column
    ("SELECT id FROM t WHERE a LIKE '%' OR b NOT LIKE '%'", None),
    ("SELECT id, c AS k FROM t ORDER BY k DESC", 1),
    # a noted difference under a LIMIT, compared on the order's keys
    ("SELECT id, c FROM t WHERE NOT ((c NOT LIKE '%b%' OR c = '') AND (c NOT LIKE '%' OR c >= 'ann')) ORDER BY c LIMIT 3", 1),
    # true and false: equal to themselves, false before true, both after every text
    ("SELECT DISTINCT a FROM t ORDER BY a DESC", 0),
    ("SELECT id FROM t WHERE a = b OR a > 'zz' OR c >= 9", None),
    ("SELECT b, MAX(a) AS v FROM t GROUP BY b ORDER BY v", 1),
    # the JOIN's keys match by class: the text '10' meets '10', not 10
    ("SELECT t.id, u.w FROM t JOIN u ON t.a = u.k", None),
    ("SELECT COUNT(DISTINCT a) FROM t", None),
]


def test_fixed_statements_answer_as_sqlite():
    database, document = _peers(FIXED_ROWS)
    results = {sql: _check(database, document, FIXED_ROWS, sql, order) for sql, order in FIXED}
    assert {sql: r for sql, r in results.items() if not isinstance(r, str)} == {}
    assert results["SELECT COUNT(DISTINCT a) FROM t"] == "refused"
    assert list(results.values()).count("refused") == 1


def test_generated_statements_answer_as_sqlite():
    total = collections.Counter()
    wrong = []
    for seed in SEEDS:
        counts = collections.Counter()
        rng = random.Random(seed)
        for _ in range(10):
            rows = _table(rng)
            database, document = _peers(rows)
            for _ in range(60):
                sql, order = _statement(rng)
                counts["statements"] += 1
                result = _check(database, document, rows, sql, order)
                if isinstance(result, str):
                    counts[result] += 1
                else:
                    wrong.append((seed, *result))
        print(f"sql differential, seed {seed}:", dict(counts))
        total += counts
    print("sql differential:", dict(total), "differing:", len(wrong))
    assert total["statements"] >= 500 * len(SEEDS)
    assert 0 < total["refused"] and total["refused"] * 2 < total["statements"]
    assert not wrong, "\n".join(map(repr, wrong[:10]))
