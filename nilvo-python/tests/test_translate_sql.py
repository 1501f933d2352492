"""SQL translated into query text, cross-checked against SQLite on the same rows.

The test writes one small database and the same rows as JSON (``/users/*`` and
``/orders/*`` records); every statement of the table runs in SQLite and, translated,
over the JSON. Where the translation's meaning departs from SQL's (the bridge notes
it), the row gives the SQL that states the departure, and the answers must agree
with that instead.
"""

import collections
import json
import sqlite3

import pytest

import nilvo

USERS = ("id", "name", "age", "city", "email")
ORDERS = ("id", "user_id", "amount", "item")
USER_ROWS = [
    (1, "ann", 31, "Oslo", "ann@x.no"),
    (2, "Bob", 17, "Rome", None),
    (3, "cyd", 45, "Lima", "cyd@x.pe"),
    (4, "Dee", 28, "Oslo", "dee@x.no"),
    (5, "o'neil", 31, None, "o@x.ie"),
    (6, "eve", None, "Rome", "eve@x.it"),
    (7, "Fay", 52, "oslo", None),
    (8, "gus", 17, "Lima", "gus@x.pe"),
    (9, "Émile", 40, "Rome", "em@x.fr"),
    (10, "hal", 28, "Oslo", None),
    (11, "ivy", 63, None, "ivy@x.uk"),
    (12, "jo", 22, "Lima", "jo@x.pe"),
]
ORDER_ROWS = [
    (1, 1, 10.5, "pen"),
    (2, 1, 3, "ink"),
    (3, 3, 99, "desk"),
    (4, 4, 12, "pen"),
    (5, 5, 7, "o'clock"),
    (6, 9, None, "gift"),
    (7, 11, 40, "chair"),
    (8, 3, 1, "pin"),
    (9, 99, 5, "orphan"),
    (10, 12, 22, "lamp"),
]

# (statement, how the answers compare, the SQL SQLite answers instead where the meaning
# departs). "bag": as multisets; "order:N": as multisets and the N-th column in order;
# "rows": SELECT * of users, the translation's row locators read back as rows.
TABLE = [
    ("SELECT name FROM users", "bag", None),
    ("SELECT name, age FROM users WHERE age > 30 ORDER BY name", "order:0", None),
    ("SELECT name FROM users WHERE age >= 28 AND city = 'Oslo'", "bag", None),
    ("SELECT name FROM users WHERE city = 'Oslo' OR age < 20 AND email IS NOT NULL", "bag", None),
    ("SELECT name FROM users WHERE city IN ('Lima', 'Rome')", "bag", None),
    ("SELECT name FROM users WHERE email IS NULL", "bag", None),
    ("SELECT name, age FROM users WHERE age IS NOT NULL AND age <= 28 ORDER BY age DESC", "order:1", None),
    ("SELECT name FROM users WHERE name LIKE 'd%'", "bag", None),
    ("SELECT name FROM users WHERE name LIKE '%E'", "bag", None),
    ("SELECT name FROM users WHERE name LIKE '%''%'", "bag", None),
    # SQLite folds ASCII letters only, and so does the translation.
    ("SELECT name FROM users WHERE name LIKE 'é%'", "bag", None),
    ("SELECT name FROM users WHERE name LIKE 'É%' OR name NOT LIKE '%o%'", "bag", None),
    ("SELECT name AS who FROM users WHERE name = 'o''neil' OR age = 31", "bag", None),
    # NOT and != keep SQL's unknown: a null column passes neither.
    ("SELECT name FROM users WHERE NOT (age > 30)", "bag", None),
    ("SELECT name FROM users WHERE city <> 'Oslo'", "bag", None),
    ("SELECT name FROM users WHERE NOT (city = 'Oslo' AND email IS NULL) AND age NOT BETWEEN 20 AND 40", "bag", None),
    ("SELECT name FROM users WHERE city NOT IN ('Oslo', NULL)", "bag", None),
    ("SELECT DISTINCT city FROM users", "bag", None),
    ("SELECT DISTINCT age FROM users WHERE age < 40 ORDER BY age DESC LIMIT 3", "order:0", None),
    ("SELECT name FROM users ORDER BY id LIMIT 4", "order:0", None),
    # NULL sorts first, and last with DESC, as in SQLite.
    ("SELECT name, age FROM users ORDER BY age", "order:1", None),
    ("SELECT name, city FROM users ORDER BY city DESC", "order:1", None),
    # A repeated column is a field of its own, as SQLite gives it twice.
    ("SELECT name, age, name FROM users WHERE age > 40", "bag", None),
    ("SELECT * FROM users WHERE age < 20 OR city = 'Lima'", "rows", None),
    ("SELECT COUNT(*) FROM users", "bag", None),
    ("SELECT COUNT(email) FROM users WHERE age > 20", "bag", None),
    ("SELECT AVG(age) FROM users WHERE city = 'Oslo'", "bag", None),
    ("SELECT MIN(age) FROM users", "bag", None),
    ("SELECT SUM(amount) FROM orders WHERE item <> 'gift'", "bag", None),
    # The null key's group is kept, as in SQL.
    ("SELECT city, COUNT(*) AS n FROM users GROUP BY city", "bag", None),
    ("SELECT COUNT(email) AS n, city FROM users GROUP BY city", "bag",
     "SELECT COUNT(email) AS n, city FROM users GROUP BY city HAVING COUNT(email) > 0"),
    ("SELECT city, MAX(age) AS oldest FROM users WHERE city IS NOT NULL GROUP BY city HAVING oldest > 40 "
     "ORDER BY city", "order:0", None),
    ("SELECT user_id, SUM(amount) AS total FROM orders GROUP BY user_id HAVING SUM(amount) >= 12", "bag", None),
    # COUNT(x)'s filter runs before the group: a group without one x is dropped, not 0.
    ("SELECT city, COUNT(email) FROM users WHERE city IS NOT NULL GROUP BY city", "bag",
     "SELECT city, COUNT(email) FROM users WHERE city IS NOT NULL GROUP BY city HAVING COUNT(email) > 0"),
    # The join binds each user to the first matching order, not to every one.
    ("SELECT u.name, o.item FROM users u JOIN orders o ON u.id = o.user_id", "bag",
     "SELECT u.name, o.item FROM users u JOIN orders o ON o.id = "
     "(SELECT MIN(id) FROM orders WHERE user_id = u.id)"),
    ("SELECT * FROM users u JOIN orders o ON o.user_id = u.id WHERE o.amount > 10 AND u.age > 30", "rows",
     "SELECT * FROM users u WHERE u.age > 30 AND EXISTS "
     "(SELECT 1 FROM orders o WHERE o.user_id = u.id AND o.amount > 10)"),
]


@pytest.fixture(scope="module")
def peers(tmp_path_factory):
    where = tmp_path_factory.mktemp("sql")
    database = sqlite3.connect(where / "shop.db")
    database.execute("CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, age INTEGER, city TEXT, email TEXT)")
    database.execute("CREATE TABLE orders (id INTEGER PRIMARY KEY, user_id INTEGER, amount REAL, item TEXT)")
    database.executemany("INSERT INTO users VALUES (?, ?, ?, ?, ?)", USER_ROWS)
    database.executemany("INSERT INTO orders VALUES (?, ?, ?, ?)", ORDER_ROWS)
    rows = {
        "users": [dict(zip(USERS, row)) for row in USER_ROWS],
        "orders": [dict(zip(ORDERS, row)) for row in ORDER_ROWS],
    }
    (where / "shop.json").write_text(json.dumps(rows, ensure_ascii=False), encoding="utf-8")
    yield database, nilvo.open(str(where / "shop.json")), rows
    database.close()


def _row(value, rows):
    if isinstance(value, dict):
        return tuple(value.values())
    if isinstance(value, str) and value.startswith("/users/"):
        return tuple(rows["users"][int(value.rsplit("/", 1)[1])].values())
    return (value,)


@pytest.mark.parametrize("sql,compare,departure", TABLE, ids=[row[0] for row in TABLE])
def test_answers_agree_with_sqlite(peers, sql, compare, departure):
    database, document, rows = peers
    query = nilvo.translate(sql, "sql")
    ours = [_row(value, rows) for value in document.values(query)]
    theirs = [tuple(row) for row in database.execute(departure or sql)]
    assert collections.Counter(ours) == collections.Counter(theirs), query
    if compare.startswith("order:"):
        column = int(compare.split(":")[1])
        assert [r[column] for r in ours] == [r[column] for r in theirs], query


def test_translate_answers_the_query_text():
    assert nilvo.translate("SELECT name FROM users", "sql") == "/users/* | %(::name)"
    assert nilvo.translate("SELECT * FROM t;", "sql") == "/t/*"
    assert nilvo.translate("SELECT name, name FROM users", "sql") == '/users/* | %(::name; "name:1" = ::name)'
    assert (
        nilvo.translate("SELECT name FROM users WHERE age > 30 ORDER BY name LIMIT 10", sql := "sql")
        == '/users/*[( ( /age::::type = "number" && ::age > 30) || ( /age::::type != "null" && !( /age::::type = "number")))]'
        ' @| sort_by(( ( /name::::type != "null") ? (( /name::::type = "number") ? 1 : ( /name::::type = "string") ? 2 : 3) : 0); '
        '(( /name::::type = "number") ? ::name : ( /name::::type = "boolean") ? (( ::name = true) ? 1 : 0) : 0); '
        '(( /name::::type = "string") ? "~${::name}" : "")) @| [..10] | %(::name)'

    ), sql


@pytest.mark.parametrize(
    "source,lang,message",
    [
        ("UPDATE t SET a = 1", "sql", "unsupported SQL construct: only SELECT statements translate"),
        ("SELECT a FROM t WHERE a = 'x", "sql", "SQL syntax error: unterminated string"),
        ("SELECT * FROM a JOIN b ON a.x = a.y", "sql",
         "unsupported SQL construct: JOIN condition must compare a column of each table"),
        ("x", "cobol", "unknown source language: cobol (jq | xpath | sql)"),
    ],
)
def test_refusals_raise_value_error(source, lang, message):
    with pytest.raises(ValueError) as caught:
        nilvo.translate(source, lang)
    assert str(caught.value) == message


NAMES = ["user_id", "first-name", "a.b", "x+y", "имя", "2024", "-x", "x.", "_a", "OR", "or", "_", "__", "+__",
         "a--b", "x..", "order id", ".hidden", "", "true", "null", "a\tb", 'say "hi"', "(,x)", "${a}"]
TEXTS = ["plain", 'say "hi"', "cost $5", "C:\\dir", "(,x)", "${a}", "a\\$b", "a`b", "end\\", "line\nbreak", "it's", ""]


def test_names_and_literals_reach_the_same_data():
    # Every name as a table and as a column, every text as a compared value.
    row = {name: i for i, name in enumerate(NAMES)}
    data = {name: [row] for name in NAMES}
    data["texts"] = [{"t": text, "i": i} for i, text in enumerate(TEXTS)]
    document = nilvo.loads(json.dumps(data), "json")
    for name in NAMES:
        # A quoted identifier cannot hold its own quote character; the other one can.
        q = "`" if '"' in name else '"'
        query = nilvo.translate(f"SELECT {q}{name}{q} FROM {q}{name}{q}", "sql")
        assert document.values(query) == [{name: row[name]}], query
    for i, text in enumerate(TEXTS):
        literal = text.replace("'", "''")
        query = nilvo.translate(f"SELECT i FROM texts WHERE t = '{literal}'", "sql")
        assert document.values(query) == [{"i": i}], query
