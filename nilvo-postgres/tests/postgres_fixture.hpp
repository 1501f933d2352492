#pragma once

// Tests against the throwaway server: each test gets a database of its own,
// named after the test, made with the statements it gives.

#include "nilvo-postgres/src/adapter/adapter.hpp"
#include "nilvo-postgres/tests/server/postgres_server.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::testing {

class PostgresTest : public ::testing::Test {
 protected:
  static PostgresServer& server() { return postgres_server(); }

  void SetUp() override { ASSERT_TRUE(server().running()) << "no test server: " << server().failure(); }

  // A database of this test's own, with the statements run in it.
  std::string make_database(std::string_view statements, std::string_view suffix = "") {
    std::string name;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    for (char c : std::string(info->name()) + std::string(suffix))
      name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    const std::string failed = server().database(name, statements);
    EXPECT_EQ(failed, "") << name;
    return name;
  }

  std::shared_ptr<const PostgresAdapter> open_database(const std::string& name) {
    auto opened = open_postgres_source(server().uri(name));
    if (!opened) {
      ADD_FAILURE() << chain_text(opened.error());
      return nullptr;
    }
    return *opened;
  }
};

inline std::vector<std::string> node_names(const Adapter& source, const std::vector<NodeId>& ids) {
  std::vector<std::string> out;
  for (NodeId id : ids) out.push_back(source.name(id).value_or("?"));
  return out;
}

// The first table of the name among the root's children.
inline NodeId table_named(const Adapter& source, std::string_view name) {
  for (NodeId id : source.children(0))
    if (source.name(id) == name) return id;
  ADD_FAILURE() << "no table " << name;
  return 0;
}

}  // namespace nilvo::testing
