#pragma once

// The fixture of the SQLite source's tests: each test runs in a scratch
// directory of its own, where it writes real database files with the
// library itself.

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace nilvo::testing {

inline std::string display_of(const ErrorValue& error) {
  std::string out;
  error.display(out);
  return out;
}

class SqliteFileTest : public ScratchDirectoryTest {
 protected:
  // Runs the script on a new database file of that name.
  static void make_database(const std::string& name, const std::string& script) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    char* message = nullptr;
    const int ran = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message);
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(ran, SQLITE_OK) << text;
  }

  static std::string file_bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
};

}  // namespace nilvo::testing
