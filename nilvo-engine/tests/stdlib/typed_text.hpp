/*
 * Renders a Value as one line of text, prefixed by kind for the common kinds, so that tests can
 * compare results as plain strings. Tables recurse into their cells, and a kind without a case of
 * its own is written as its query literal, without a prefix.
 */
#pragma once

// A value written with its kind, so a test tells Integer 6 from Float 6.0 and
// a quantity's SI magnitude from the form it was written in.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <string>
#include <vector>

namespace nilvo::testing {

inline std::string typed_text(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Integer:
      return "i:" + display_text(v);
    case ValueTag::Float: {
      std::string out = "f:";
      append_query_literal(v, out);
      return out;
    }
    case ValueTag::Text:
      return "t:" + v.as_text();
    case ValueTag::Duration:
      // Both parts are printed as stored, with no carrying between them: 1 second and 5
      // nanoseconds give "d:1s5ns".
      return "d:" + std::to_string(v.as_duration().seconds) + "s" + std::to_string(v.as_duration().nanos) + "ns";
    case ValueTag::Quantity: {
      const Quantity& q = v.as_quantity();
      std::string out = "q:" + number_text(q.magnitude) + " " + q.unit;
      if (q.written) out += " (" + number_text(q.written->number) + " " + q.written->unit + ")";
      return out;
    }
    case ValueTag::Table: {
      const TableData& table = v.as_table();
      std::string out = table.header ? "frame" : "array";
      // The header alone tells the two table forms apart. Without one, a single row of Integer 1
      // and Integer 2 gives "array | i:1 i:2".
      if (table.header)
        for (const std::string& name : *table.header) out += " " + name;
      for (const std::vector<Value>& row : table.rows) {
        out += " |";
        for (const Value& cell : row) out += " " + typed_text(cell);
      }
      return out;
    }
    default: {
      std::string out;
      append_query_literal(v, out);
      return out;
    }
  }
}

inline std::vector<std::string> typed_texts(const std::vector<Value>& values) {
  std::vector<std::string> out;
  for (const Value& v : values) out.push_back(typed_text(v));
  return out;
}

}  // namespace nilvo::testing
