/*
 * Runs a query and returns its rows as text, either on a connection the caller keeps or on a file
 * opened for that one query.
 */
#pragma once

// Reads an index database back for the tests: each row as its columns joined by "|",
// NULL shown as "NULL".

#include <sqlite3.h>

#include <string>
#include <vector>

namespace nilvo::pobrunsil::testing {

inline std::vector<std::string> rows_of(sqlite3* handle, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* statement = nullptr;
  // A statement that does not compile becomes a single row with the message, so the caller's
  // comparison fails and shows why.
  if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    return {std::string("(sql error) ") + sqlite3_errmsg(handle)};
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      if (i > 0) row += '|';
      const auto* text = sqlite3_column_text(statement, i);
      row += text == nullptr ? "NULL" : reinterpret_cast<const char*>(text);
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  return rows;
}

inline std::vector<std::string> rows_of_file(const std::string& path, const std::string& sql) {
  sqlite3* handle = nullptr;
  // Read-only, so a look at the index never creates the file; being a separate connection, it sees
  // committed rows alone.
  sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  auto rows = rows_of(handle, sql);
  sqlite3_close_v2(handle);
  return rows;
}

}  // namespace nilvo::pobrunsil::testing
