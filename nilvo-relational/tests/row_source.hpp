#pragma once

// A row source for the model's tests: it keeps whole tables, answers the two
// reader contracts over them (a whole read in table order; a keyed read of the
// rows whose key or column reads as one of the values) and logs every call, so a
// test sees exactly what the model asked and when.

#include "nilvo-relational/src/model/model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {

inline Value I(std::int64_t n) { return Value::integer(n); }
inline Value T(std::string s) { return Value::text(std::move(s)); }
inline Value N() { return Value(); }

inline FetchedRow row(std::vector<Value> cells, std::optional<std::int64_t> rowid = std::nullopt) {
  return FetchedRow{rowid, std::move(cells)};
}

struct ReaderCall {
  bool keyed = false;
  std::size_t table = 0;
  bool by_column = false;
  std::uint64_t column = 0;
  std::vector<std::string> values;  // display texts
  std::vector<ValueTag> tags;
};

class RowSource {
 public:
  std::vector<TableSchema> schemas;
  std::vector<std::vector<FetchedRow>> data;  // per table, in table order
  std::vector<ReaderCall> calls;
  std::set<std::size_t> failing_whole;
  std::set<std::size_t> failing_keyed;
  std::uint64_t last_most = 0;  // what the last whole read was allowed

  std::size_t add(TableSchema schema, std::vector<FetchedRow> rows) {
    schemas.push_back(std::move(schema));
    data.push_back(std::move(rows));
    return data.size() - 1;
  }

  std::size_t whole_reads(std::size_t table) const { return count(table, false); }
  std::size_t keyed_reads(std::size_t table) const { return count(table, true); }

  RowReader whole_reader() {
    return [this](std::size_t table, const TableRecord& record, ReadBound& bound) -> RowsOrError {
      EXPECT_EQ(record.name, schemas[table].name);
      calls.push_back(ReaderCall{false, table, false, 0, {}, {}});
      last_most = bound.rows;
      if (failing_whole.contains(table)) return std::unexpected(std::string("boom"));
      // As a database reader does: each row's bytes claimed before it is taken.
      std::vector<FetchedRow> out;
      for (const FetchedRow& row : data[table]) {
        if (out.size() >= bound.rows) break;
        std::uint64_t bytes = ReadBound::row_bytes;
        for (const Value& cell : row.cells)
          bytes += ReadBound::cell_bytes + (cell.tag() == ValueTag::Text ? ReadBound::text_bytes(cell.as_text().size()) : 0);
        if (!bound.claim(bytes)) break;
        out.push_back(row);
      }
      return out;
    };
  }

  FilteredReader keyed_reader() {
    return [this](std::size_t table, const TableRecord& record, bool by_column, std::uint64_t column,
                  std::span<const Value> values) -> RowsOrError {
      EXPECT_LE(values.size(), 400u);
      ReaderCall call{true, table, by_column, column, {}, {}};
      for (const Value& v : values) {
        EXPECT_FALSE(v.is_null()) << "a Null was sent";
        call.values.push_back(display_text(v));
        call.tags.push_back(v.tag());
      }
      calls.push_back(call);
      if (failing_keyed.contains(table)) return std::unexpected(std::string("refused"));
      std::vector<FetchedRow> out;
      for (const FetchedRow& r : data[table]) {
        std::string text;
        if (by_column) {
          text = display_text(r.cells[column]);
        } else if (record.key_column) {
          text = display_text(r.cells[*record.key_column]);
        } else {
          text = r.rowid ? std::to_string(*r.rowid) : "0";
        }
        if (!(by_column && r.cells[column].is_null()) &&
            std::find(call.values.begin(), call.values.end(), text) != call.values.end()) {
          out.push_back(r);
        }
      }
      return out;
    };
  }

  // A lazy model over this source, with or without the keyed reader.
  RelationalModel lazy(bool keyed = true) {
    auto model = new_lazy_relational_model(schemas, whole_reader(), max_mounted_table_number);
    EXPECT_TRUE(model.has_value());
    if (!model) return {};
    if (!keyed) return std::move(*model);
    return set_filtered_read_source(std::move(*model), keyed_reader());
  }

 private:
  std::size_t count(std::size_t table, bool keyed) const {
    std::size_t n = 0;
    for (const ReaderCall& c : calls) n += c.table == table && c.keyed == keyed;
    return n;
  }
};

inline TableSchema schema(std::string name, std::vector<std::string> columns,
                          std::optional<std::uint64_t> key_column = std::nullopt,
                          std::vector<KeyReference> references = {}) {
  return TableSchema{key_column, std::move(name), std::move(columns), std::move(references)};
}

// The node paths of the ids.
inline std::vector<std::string> paths_of(const RelationalModel& model,
                                         const std::optional<std::vector<RelationalNodeId>>& ids) {
  std::vector<std::string> out;
  if (ids) {
    for (RelationalNodeId id : *ids) out.push_back(relational_node_path(model, id));
  }
  return out;
}

}  // namespace nilvo::testing
