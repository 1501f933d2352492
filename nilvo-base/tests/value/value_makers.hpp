#pragma once

// Short makers of values, so that test tables read as the values they hold.
// They sit in a namespace of their own: the short names must not reach the
// files that take in all of nilvo::testing.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing::value_makers {

inline Value i(std::int64_t n) { return Value::integer(n); }
inline Value f(double x) { return Value::real(x); }
inline Value t(std::string s) { return Value::text(std::move(s)); }
inline Value b(bool v) { return Value::boolean(v); }
inline Value list(List items) { return list_value(std::move(items)); }

inline Value ints(std::vector<std::int64_t> values) {
  List items;
  for (std::int64_t n : values) items.push_back(Value::integer(n));
  return list_value(std::move(items));
}

// The integers from `from` to `to`, both included.
inline Value integers(std::int64_t from, std::int64_t to) {
  List items;
  for (std::int64_t n = from; n <= to; ++n) items.push_back(Value::integer(n));
  return list_value(std::move(items));
}

// The fields in the order given; a repeated name stays repeated.
inline Value record(std::vector<std::pair<std::string, Value>> fields) {
  Fields out;
  for (auto& [name, value] : fields) out.push_back(Field{name, std::move(value)});
  return Value::record(std::move(out));
}

}  // namespace nilvo::testing::value_makers
