#pragma once

// The engine's one dynamic value.

#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

class Value;
struct Field;
struct TableData;
class LibraryValue;

using List = std::vector<Value>;
using Fields = std::vector<Field>;
using ListHandle = std::shared_ptr<List>;
using TableHandle = std::shared_ptr<TableData>;
using LibraryHandle = std::shared_ptr<LibraryValue>;
using QuantityBox = std::shared_ptr<const Quantity>;

// Tag numbers, in the order other code switches on.
enum class ValueTag : std::uint8_t {
  Null = 0,
  Boolean = 1,
  Integer = 2,
  Float = 3,
  Text = 4,
  List = 5,
  Record = 6,
  Table = 7,
  Instant = 8,
  Duration = 9,
  Period = 10,
  Quantity = 11,
  LibraryValue = 12,
};

// Lists and tables are shared handles, copied on write: change one in place only
// when it is held once (`mutable_list`, `mutable_table`). Records hold their
// fields inline. A quantity is boxed to keep the value small.
class Value {
 public:
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, ListHandle, Fields,
                               TableHandle, Instant, Duration, Period, QuantityBox, LibraryHandle>;

  Value() noexcept = default;
  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  // Deep lists and records are taken apart without recursion.
  ~Value();

  static Value null() { return Value(); }
  static Value boolean(bool b) { return Value(Storage(std::in_place_index<1>, b)); }
  static Value integer(std::int64_t n) { return Value(Storage(std::in_place_index<2>, n)); }
  static Value real(double x) { return Value(Storage(std::in_place_index<3>, x)); }
  static Value text(std::string s) { return Value(Storage(std::in_place_index<4>, std::move(s))); }
  static Value list(ListHandle items) { return Value(Storage(std::in_place_index<5>, std::move(items))); }
  static Value record(Fields fields) { return Value(Storage(std::in_place_index<6>, std::move(fields))); }
  static Value table(TableHandle table) { return Value(Storage(std::in_place_index<7>, std::move(table))); }
  static Value instant(Instant i) { return Value(Storage(std::in_place_index<8>, i)); }
  static Value duration(Duration d) { return Value(Storage(std::in_place_index<9>, d)); }
  static Value period(Period p) { return Value(Storage(std::in_place_index<10>, p)); }
  static Value quantity(Quantity q);
  static Value library(LibraryHandle object) { return Value(Storage(std::in_place_index<12>, std::move(object))); }

  ValueTag tag() const noexcept { return static_cast<ValueTag>(storage_.index()); }
  bool is(ValueTag t) const noexcept { return tag() == t; }
  bool is_null() const noexcept { return tag() == ValueTag::Null; }

  // Payload access; each must only be called for its own tag.
  bool as_bool() const { return std::get<1>(storage_); }
  std::int64_t as_int() const { return std::get<2>(storage_); }
  double as_float() const { return std::get<3>(storage_); }
  const std::string& as_text() const { return std::get<4>(storage_); }
  std::string& as_text() { return std::get<4>(storage_); }
  const List& as_list() const { return *std::get<5>(storage_); }
  const ListHandle& list_handle() const { return std::get<5>(storage_); }
  const Fields& as_record() const { return std::get<6>(storage_); }
  Fields& as_record() { return std::get<6>(storage_); }
  const TableData& as_table() const { return *std::get<7>(storage_); }
  const TableHandle& table_handle() const { return std::get<7>(storage_); }
  const Instant& as_instant() const { return std::get<8>(storage_); }
  const Duration& as_duration() const { return std::get<9>(storage_); }
  const Period& as_period() const { return std::get<10>(storage_); }
  const Quantity& as_quantity() const { return *std::get<11>(storage_); }
  const LibraryHandle& as_library() const { return std::get<12>(storage_); }

  // Copy on write: the list or table, copied first when it is shared.
  List& mutable_list();
  TableData& mutable_table();

  const Storage& storage() const noexcept { return storage_; }
  Storage& storage() noexcept { return storage_; }

 private:
  explicit Value(Storage s) noexcept : storage_(std::move(s)) {}
  Storage storage_;
};

struct Field {
  std::string name;
  Value value;
};

// Rows need not have equal lengths. The column count is the header's length,
// else the first row's length, else 0.
struct TableData {
  std::vector<std::vector<Value>> rows;
  std::optional<std::vector<std::string>> header;

  std::size_t column_count() const;
};

// An object from a source or a model carried as a value (a database, a model).
// Two library values are equal only when they are the same object.
class LibraryValue {
 public:
  virtual ~LibraryValue() = default;
  // The kind word, used in messages ("sqlite").
  virtual std::string kind() const = 0;
  // The text form.
  virtual std::string text() const = 0;
  // A plain value that stands for the object (the JSON form uses it).
  virtual std::optional<Value> as_value() const { return std::nullopt; }
  // Reserved slot; no caller yet.
  virtual void reserved() const {}
  // The object as the host binding sees it (null when it did not come from the host).
  virtual void* host_object() const { return nullptr; }
};

// Constructors.
Value list_value(List items);
Value table_value(TableData table);
// A size in bytes: Quantity n "B" without written form.
Value byte_size_value(std::int64_t n);
void record_push_field(Fields& fields, std::string name, Value value);

// Conversions: none when the value does not convert.
std::optional<Value> value_as_number(const Value& v);  // Integer or Float
std::optional<double> value_as_f64(const Value& v);
struct SecondsNanos {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;
  friend bool operator==(const SecondsNanos&, const SecondsNanos&) = default;
};
std::optional<SecondsNanos> value_as_instant(const Value& v);
std::optional<SecondsNanos> value_as_duration(const Value& v);
std::optional<Period> value_as_period(const Value& v);
// The items of a List (moved out when held once); none for other values.
std::optional<List> value_into_list(Value v);

// Float to signed 64-bit, saturating at the limits; NaN gives 0.
std::int64_t saturating_f64_to_i64(double x) noexcept;
// A finite float split into floor seconds and nanoseconds below 10^9.
std::optional<SecondsNanos> float_seconds(double x) noexcept;

}  // namespace nilvo
