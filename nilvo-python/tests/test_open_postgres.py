"""open over a PostgreSQL server that these tests start on loopback (a fresh
cluster in a temporary directory, stopped when the module's tests end), mounted
composed (cells holding documents carry them) and bare (no_graft=True)."""

import pytest

import nilvo
from loopback import LoopbackServer, running

SHOP = (
    "CREATE TABLE customers(id integer PRIMARY KEY, name text);"
    " INSERT INTO customers VALUES (1, 'ann'), (2, 'bob');"
    " CREATE TABLE orders(id integer PRIMARY KEY, customer integer REFERENCES customers(id), payload jsonb, total numeric);"
    " INSERT INTO orders VALUES (10, 1, '{\"a\": 1}', 12.50), (11, 1, NULL, NULL);"
    " CREATE TABLE lines(a int, b int);"
    " INSERT INTO lines VALUES (1, 2), (3, 4);"
)


class Server(LoopbackServer):
    def __init__(self):
        super().__init__("nilvo-postgres/tests/server/postgres_server.py")
        self.password = self.second_line()

    def command(self, line):
        answer = super().command(line)
        assert answer == "ready", answer

    def uri(self, database, scheme="postgresql", password=None):
        return f"{scheme}://tester:{password or self.password}@127.0.0.1:{self.port}/{database}"


@pytest.fixture(scope="module")
def server():
    with running(Server()) as server:
        server.command("createdb shop")
        server.command("sql shop " + SHOP)
        server.command("createdb crm")
        server.command("sql crm CREATE TABLE people(id integer PRIMARY KEY, name text); INSERT INTO people VALUES (7, 'bob');")
        yield server


def test_a_database_mounts_its_tables_rows_and_cells(server):
    d = nilvo.open(server.uri("shop"), no_graft=True)
    assert d.format == "postgres"
    assert d.nodes("/*") == ["/customers", "/lines", "/orders"]
    assert d.nodes("/customers/*") == ["/customers/1", "/customers/2"]
    assert d.values("/customers/2/name::") == ["bob"]
    assert d.nodes('/customers/*[::name = "ann"]') == ["/customers/1"]
    # Non-native types arrive as their text; bare, a JSON cell is only its text.
    assert d.values("/orders/10::total") == ["12.50"]
    assert d.values("/orders/10/payload::") == ['{"a": 1}']
    assert d.values("/orders/10/payload/a::") == []
    # No single-column key: rows are named by position.
    assert d.nodes("/lines/*") == ["/lines/1", "/lines/2"]
    assert d.values("/orders/* @| count") == [2]


def test_foreign_keys_are_references_both_ways(server):
    d = nilvo.open(server.uri("shop", "postgres"), no_graft=True)
    assert d.nodes("/customers/1<--(/orders/*::customer)") == ["/orders/10", "/orders/11"]
    assert d.nodes("/customers/2<--(/orders/*::customer)") == []
    assert d.nodes("/orders/10::customer-->") == ["/customers/1"]
    assert d.nodes("/customers/1<--") == ["/orders/10", "/orders/11"]


def test_settings_targets_and_mounts(server):
    settings = f"host=127.0.0.1 port={server.port} user=tester password={server.password} dbname=shop"
    assert nilvo.open(settings, no_graft=True).values("/customers/1::name") == ["ann"]
    # Mounted side by side, each under its database's name, never its password.
    m = nilvo.mount([server.uri("shop"), server.uri("crm", "postgres")], no_graft=True)
    assert m.nodes("/*") == ["/shop", "/crm"]
    assert m.nodes('/crm/people/*[::name = "bob"]') == ["/crm/people/7"]
    assert m.values("/shop/customers/2::name") == ["bob"]


def test_failures_show_no_password(server):
    cases = [
        (server.uri("shop", password="Wr0ngPw9"),
         f'connecting to PostgreSQL: postgres: connection to server at "127.0.0.1", port {server.port} failed:'
         ' FATAL:  password authentication failed for user "tester"'),
        (server.uri("shop") + "?sslmode=require",
         f'connecting to PostgreSQL: postgres: connection to server at "127.0.0.1", port {server.port} failed:'
         " server does not support SSL, but SSL was required"),
        (server.uri("nowhere"),
         f'connecting to PostgreSQL: postgres: connection to server at "127.0.0.1", port {server.port} failed:'
         ' FATAL:  database "nowhere" does not exist'),
    ]
    for target, message in cases:
        for options in ({}, {"no_graft": True}):
            with pytest.raises(ValueError) as caught:
                nilvo.open(target, **options)
            shown = str(caught.value)
            assert shown.startswith(message), shown
            assert server.password not in shown and "Wr0ngPw9" not in shown, shown


def holds_piece(text, password):
    return any(password[i:i + 2] in text for i in range(len(password) - 1))


# Letters rare in the client's own words, so a hit is a leak; with spaces, quotes,
# "/", "@", "#", "?", "=" and one- and two-letter pieces.
ODD_PASSWORDS = ["QZ jx KW", "Qj/Zx7", "Q@Zj@7", "Qj#Zx", "Zq?x=J", "Zj='Qx", 'K"Zq"x', "Q Z jx", "7Q/ Zx", "Zx%Jq"]


@pytest.mark.parametrize("password", ODD_PASSWORDS)
def test_no_message_holds_a_piece_of_a_wrong_password(server, password):
    targets = [f"postgresql://tester:{password}@127.0.0.1:{server.port}/shop",
               f"host=127.0.0.1 port={server.port} user=tester password={password} dbname=shop"]
    for target in targets:
        with pytest.raises(ValueError) as caught:
            nilvo.open(target, no_graft=True)
        assert not holds_piece(str(caught.value), password), str(caught.value)


def test_the_right_odd_password_logs_in_and_no_origin_holds_it(server):
    password = "Qj/Z@x #7?'"
    server.command("sql shop CREATE ROLE odd LOGIN PASSWORD 'Qj/Z@x #7?''';"
                   " GRANT SELECT ON ALL TABLES IN SCHEMA public TO odd;")
    targets = [f"postgresql://odd:{password}@127.0.0.1:{server.port}/shop",
               f"host=127.0.0.1 port={server.port} user=odd password='Qj/Z@x #7?\\'' dbname=shop"]
    for target in targets:
        for options in ({}, {"no_graft": True}):
            d = nilvo.open(target, **options)
            assert d.values("/customers/1::name") == ["ann"]
    # A mount keeps each target as its origin: shown without the password.
    m = nilvo.mount(targets, no_graft=True)
    names = m.nodes("/*")
    assert len(names) == 2
    sources = [m.values(f"/*[{i}]/customers/1::name | $_:::source")[0] for i in (1, 2)]
    assert sources[0] == f"postgresql://odd:***@127.0.0.1:{server.port}/shop"
    for shown in names + sources:
        assert shown is None or not holds_piece(shown, password), shown


def test_a_database_opens_composed_by_default(server):
    d = nilvo.open(server.uri("shop"))
    assert d.format == "postgres"
    assert d.nodes("/*") == ["/customers", "/lines", "/orders"]
    assert d.nodes("/customers/*") == ["/customers/1", "/customers/2"]
    assert d.values("/customers/2/name::") == ["bob"]
    assert d.nodes('/customers/*[::name = "ann"]') == ["/customers/1"]
    # A jsonb cell grafts as JSON by its first character; its text stays the cell's value.
    assert d.values("/orders/10/payload/a::") == [1]
    assert d.values("/orders/10/payload::") == ['{"a": 1}']
    assert d.values("/orders/10::total") == ["12.50"]
