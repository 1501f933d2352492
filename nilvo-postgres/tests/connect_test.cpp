// Connecting: the target forms, the settings added to them, and the failures
// as the opener shows them, never with the password.

#include "nilvo-postgres/src/connect/connect.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-postgres/tests/postgres_fixture.hpp"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::PostgresTest;
using Names = std::vector<std::string>;

// The value the connection was made with for a setting.
std::string connection_setting(const SharedPostgresConnection& connection, std::string_view keyword) {
  std::string value;
  PQconninfoOption* options = PQconninfo(connection->handle());
  for (const PQconninfoOption* option = options; option && option->keyword; ++option)
    if (keyword == option->keyword && option->val) value = option->val;
  PQconninfoFree(options);
  return value;
}

class PostgresConnecting : public PostgresTest {
 protected:
  std::string failure_of(const std::string& target) {
    auto opened = open_postgres_source(target);
    if (opened) {
      ADD_FAILURE() << "opened " << target;
      return "";
    }
    return chain_text(opened.error());
  }
  std::string one_cell(const SharedPostgresConnection& connection, const std::string& sql) {
    auto rows = postgres_text_rows(connection, sql);
    if (!rows || rows->size() != 1 || rows->front().size() != 1) {
      ADD_FAILURE() << sql << ": " << (rows ? "not one cell" : rows.error());
      return "";
    }
    return rows->front().front();
  }
};

TEST_F(PostgresConnecting, EveryTargetFormReachesTheSameDatabase) {
  const std::string database = make_database("CREATE TABLE customers(id integer PRIMARY KEY, name text);");
  for (const std::string& target :
       {server().uri(database, "postgres"), server().uri(database, "postgresql"), server().settings(database)}) {
    auto opened = open_postgres_source(target);
    ASSERT_TRUE(opened.has_value()) << chain_text(opened.error());
    EXPECT_EQ(testing::node_names(**opened, (*opened)->children(0)), Names{"customers"});
    EXPECT_EQ(source_kind_word_of<PostgresAdapter>(), "postgres");
  }
}

// Texts arrive as UTF-8 whatever the target asks; the time-out and keepalives
// are added only where the target gives none.
TEST_F(PostgresConnecting, SettingsAddedToTheTarget) {
  const std::string database = make_database("CREATE TABLE t(v text); INSERT INTO t VALUES ('\u00e9');");
  auto connection = connect_postgres(server().settings(database) + " client_encoding=LATIN1");
  ASSERT_TRUE(connection.has_value()) << connection.error();
  EXPECT_EQ(one_cell(*connection, "SELECT v FROM t"), "\u00e9");
  EXPECT_EQ(one_cell(*connection, "SHOW client_encoding"), "UTF8");
  EXPECT_EQ(connection_setting(*connection, "connect_timeout"), "30");
  EXPECT_EQ(connection_setting(*connection, "keepalives"), "1");
  EXPECT_EQ(connection_setting(*connection, "sslmode"), "prefer");
  const std::string given = server().settings(database) + " connect_timeout=7 keepalives=0";
  auto own = connect_postgres(given);
  ASSERT_TRUE(own.has_value()) << own.error();
  EXPECT_EQ(connection_setting(*own, "connect_timeout"), "7");
  EXPECT_EQ(connection_setting(*own, "keepalives"), "0");
  // The extra settings come last and override the target's.
  const PostgresSetting name{"application_name", "nilvo-test"};
  auto named = connect_postgres(server().settings(database) + " application_name=other", std::span(&name, 1));
  ASSERT_TRUE(named.has_value()) << named.error();
  EXPECT_EQ(one_cell(*named, "SHOW application_name"), "nilvo-test");
}

TEST_F(PostgresConnecting, FailuresShowTheClientsMessageAndNoPassword) {
  const std::string database = make_database("");
  const std::string port = std::to_string(server().port());
  const std::string refused =
      "connection to server at \"127.0.0.1\", port " + port +
      " failed: FATAL:  password authentication failed for user \"tester\"";
  const std::string wrong = "postgresql://tester:Wr0ngPw9@127.0.0.1:" + port + "/" + database;
  EXPECT_EQ(failure_of(wrong), "postgres: " + refused);
  EXPECT_EQ(failure_of("host=127.0.0.1 port=" + port + " user=tester password=Wr0ngPw9 dbname=" + database),
            "postgres: " + refused);
  // TLS asked for and the server has none (libpq's default, prefer, falls back).
  const std::string tls = failure_of(server().uri(database) + "?sslmode=require");
  EXPECT_TRUE(tls.ends_with("server does not support SSL, but SSL was required")) << tls;
  EXPECT_EQ(tls.find(server().password()), std::string::npos) << tls;
  // A port nobody listens on fails at once.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string closed = std::to_string(ntohs(address.sin_port));
  ::close(probe);
  const std::string none = failure_of("postgres://tester:Wr0ngPw9@127.0.0.1:" + closed + "/" + database);
  EXPECT_TRUE(none.starts_with("postgres: connection to server at \"127.0.0.1\", port " + closed +
                               " failed: Connection refused"))
      << none;
  // Targets the client cannot parse: the piece it quotes is hidden when it may be a secret.
  const std::pair<std::string, std::string> unparsed[] = {
      {"postgres://tester:Wr0ng%zzPw9@127.0.0.1/x", "postgres: invalid percent-encoded token: \"***\""},
      {"host=127.0.0.1 password", "postgres: missing \"=\" after \"password\" in connection info string"},
      {"host=127.0.0.1 password='Wr0ngPw9", "postgres: unterminated quoted string in connection info string"},
  };
  for (const auto& [target, message] : unparsed) {
    const std::string shown = failure_of(target);
    EXPECT_TRUE(shown.starts_with(message)) << shown;
    EXPECT_EQ(shown.find("Wr0ng"), std::string::npos) << shown;
  }
  for (const std::string& shown : {failure_of(wrong), none}) EXPECT_EQ(shown.find("Wr0ngPw9"), std::string::npos);
  // A password with an unencoded "/" is the password still, not a port and a path.
  const std::string slashed = failure_of("postgres://tester:Wr0ng/Pw9@127.0.0.1:" + port + "/" + database);
  EXPECT_EQ(slashed, "postgres: " + refused);
  EXPECT_EQ(failure_of(std::string("host=127.0.0.1\0x", 16)), "postgres: a connection target cannot hold a NUL byte");
}

// Whatever a password holds, in either target form, no message shows two bytes
// in a row of it: the right one logs in, a wrong one is refused by the server,
// and a target the client cannot read fails without quoting it.
TEST_F(PostgresConnecting, NoMessageHoldsAPieceOfThePassword) {
  const std::string database = make_database("");
  const std::string port = std::to_string(server().port());
  const auto holds_piece = [](const std::string& message, const std::string& password) {
    for (std::size_t i = 0; i + 2 <= password.size(); ++i)
      if (message.find(password.substr(i, 2)) != std::string::npos) return true;
    return false;
  };
  // Letters rare in the client's own words, so a hit is a leak (and no digit before "/",
  // which a port before the database path would give).
  const std::string passwords[] = {
      "QZ jx KW", "Qj/Zx7", "Q@Zj@7", "Qj#Zx", "Zq?x=J", "Zj='Qx", "K\"Zq\"x", "Q Z jx", "7Q/ Zx", "Zx%Jq",
  };
  for (const std::string& password : passwords) {
    const std::string uri = "postgresql://tester:" + password + "@127.0.0.1:" + port + "/" + database;
    const std::string settings =
        "host=127.0.0.1 port=" + port + " user=tester password=" + password + " dbname=" + database;
    for (const std::string& target : {uri, settings}) {
      const std::string shown = failure_of(target);
      EXPECT_FALSE(shown.empty()) << target;
      EXPECT_FALSE(holds_piece(shown, password)) << shown;
      EXPECT_FALSE(holds_piece(redact_target(target), password)) << redact_target(target);
    }
  }
  // The right password, with characters a connection string would misread, logs in in both forms.
  ASSERT_EQ(server().sql(database, "CREATE ROLE odd LOGIN PASSWORD 'Qj/Z@x #7?''';"), "");
  for (const std::string& target :
       {"postgresql://odd:Qj/Z@x #7?'@127.0.0.1:" + port + "/" + database,
        "postgresql://odd:Qj%2FZ%40x%20%237%3F'@127.0.0.1:" + port + "/" + database,
        "host=127.0.0.1 port=" + port + " user=odd password='Qj/Z@x #7?\\'' dbname=" + database}) {
    auto connection = connect_postgres(target);
    EXPECT_TRUE(connection.has_value()) << target << ": " << (connection ? "" : connection.error());
  }
}

}  // namespace
}  // namespace nilvo
