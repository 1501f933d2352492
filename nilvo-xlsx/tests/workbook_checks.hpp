#pragma once

// What the workbook tests look at: a table's columns, a row's cells as
// tagged texts, the notices a listing leaves, and the source opened or its
// failure shown.

#include "nilvo-xlsx/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-xlsx/tests/workbook_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace nilvo::testing {

inline std::vector<std::string> columns_of(const XlsxAdapter& book, NodeId table);

// A row's cells as "tag:display" texts, one per column of its table, Null as "-".
inline std::string row_text(const XlsxAdapter& book, NodeId row) {
  std::string out;
  for (const std::string& column : columns_of(book, *book.parent(row))) {
    const std::optional<std::string> name = column;
    const auto value = book.property(row, *name);
    if (!out.empty()) out += " | ";
    out += *name + "=";
    if (!value || value->is_null()) {
      out += "-";
      continue;
    }
    switch (value->tag()) {
      case ValueTag::Integer: out += "int:"; break;
      case ValueTag::Float: out += "float:"; break;
      case ValueTag::Text: out += "text:"; break;
      case ValueTag::Boolean: out += "bool:"; break;
      case ValueTag::Instant: out += "instant:"; break;
      default: out += "other:"; break;
    }
    if (value->is(ValueTag::Instant)) {
      const Instant& i = value->as_instant();
      out += std::to_string(i.seconds) + "." + std::to_string(i.nanos) + (i.offset ? "+offset" : "");
    } else {
      display_value(*value, out);
    }
  }
  return out;
}

inline std::vector<std::string> names_of(const XlsxAdapter& book, NodeId node) {
  std::vector<std::string> out;
  for (NodeId child : book.children(node)) out.push_back(book.name(child).value_or("?"));
  return out;
}

inline std::vector<std::string> columns_of(const XlsxAdapter& book, NodeId table) {
  std::vector<std::string> out;
  const std::optional<Value> columns = book.metadata(table, "columns");
  for (const Value& name : columns->as_list()) out.push_back(name.as_text());
  return out;
}

// Runs `body` in a run of its own and gives the notices it left.
template <class Body>
std::vector<std::string> notices_of(Body body) {
  std::vector<std::string> notices;
  std::thread worker([&] {
    push_run_frame();
    body();
    pop_run_frame();
    notices = take_notices();
  });
  worker.join();
  return notices;
}

// The tests' three sheets in any format: Data (name, when; rows from sheet
// row 5, a third column from D7), a hidden Lookup with a header only, an
// empty Notes.
inline void expect_three_sheets(const XlsxAdapter& book) {
  EXPECT_EQ(names_of(book, 0), (std::vector<std::string>{"Data", "Lookup", "Notes"}));
  EXPECT_EQ(columns_of(book, table_node_id(0)), (std::vector<std::string>{"name", "when", "c3"}));
  EXPECT_EQ(names_of(book, table_node_id(0)), (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_EQ(row_text(book, row_node_id(0, 0)), "name=text:ann | when=instant:1704067200.0 | c3=-");
  EXPECT_EQ(row_text(book, row_node_id(0, 1)), "name=text:bob | when=int:45293 | c3=text:extra");
  EXPECT_EQ(row_text(book, row_node_id(0, 2)), "name=text:cy | when=- | c3=-");
  EXPECT_EQ(columns_of(book, table_node_id(1)), std::vector<std::string>{"key"});
  EXPECT_TRUE(book.children(table_node_id(1)).empty());
  EXPECT_TRUE(columns_of(book, table_node_id(2)).empty());
}

class OpenedWorkbooks : public WorkbookDir {
 protected:
  std::shared_ptr<const XlsxAdapter> open(const std::string& path) {
    auto book = open_workbook_source(path);
    if (!book) {
      std::string shown;
      book.error().display(shown);
      ADD_FAILURE() << shown;
      return nullptr;
    }
    return *book;
  }
  std::string failure(const std::filesystem::path& path) {
    auto book = open_workbook_source(path.string());
    if (book) return "opened";
    std::string shown;
    book.error().display(shown);
    return shown;
  }

};

}  // namespace nilvo::testing
