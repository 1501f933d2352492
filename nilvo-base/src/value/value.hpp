#pragma once

// The engine's one dynamic value and everything that reads or writes it as a whole. A
// `Value` is a tagged variant (null, boolean, integer, float, text, list, record, table,
// instant, duration, period, quantity, library value). Lists and tables are shared handles
// copied on write; records hold their fields inline; a quantity is boxed so the value stays
// small. Around it: the one total order and structural equality, the display, literal, JSON
// and line texts (one iterative writer behind them, internal to this folder), table views
// and column typing, origin records, the JSON-shaped document model the structured readers
// fill, the XML pull tokenizer under both XML readers, and the strict XML event reader
// over it that the office document readers walk their parts with.
// Invariants: no routine here recurses on the nesting of a value or a document (destruction,
// writing, comparison and conversion use work lists), so any depth a reader builds is safe;
// structural equality tells Integer 1 from Float 1.0, while the order ranks by class first
// (null, boolean, number, period, text, list, composite).

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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
  // Deep lists, records and tables are taken apart without recursion; every
  // other value holds none and is destroyed flat, in place.
  ~Value() {
    const std::size_t held = storage_.index();
    if (held >= 5 && held <= 7) take_apart();
  }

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
  void take_apart() noexcept;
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
  // Its columns as a value (the column reading), or the refusal message.
  virtual std::expected<Value, std::string> export_columns() const {
    return std::unexpected(kind() + " exports no columns");
  }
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

// ---------------------------------------------------------------- order and equality
// The one total order of values, and structural equality.

// Class 0 null, 1 boolean, 2 number, 3 period, 4 text, 5 list, 6 composite.
struct SortKey {
  std::uint8_t cls = 0;
  bool boolean = false;
  double approx = 0;       // class 2
  std::int64_t exact = 0;  // class 2: the integer the number denotes, else 0
  std::int64_t start = 0;  // class 3
  std::uint8_t grain = 0;  // class 3
  std::string text;        // classes 4..6
};

// Key a value once, then compare keys (sorts key each element once).
SortKey value_sort_key(const Value& v, const UnitResolver& resolver);
std::strong_ordering compare_sort_keys(const SortKey& a, const SortKey& b);
std::strong_ordering compare_values(const Value& a, const Value& b, const UnitResolver& resolver);
bool values_equal_key(const SortKey& a, const SortKey& b);

// IEEE total order as a signed integer: comparing two results compares the
// floats (-0.0 below 0.0, NaNs at the ends by sign).
std::int64_t total_order_bits(double x) noexcept;

// Keys equal under `compare_sort_keys` hash alike: -0.0 is fed as 0.0. A list
// feeds its length, then each key; one key hashes as a list of one.
void feed_sort_key(SipHash13& hash, const SortKey& key) noexcept;
struct SortKeyListHash {
  HashKeys keys = fresh_hash_keys();

  std::size_t operator()(std::span<const SortKey> list) const noexcept;
  std::size_t operator()(const std::vector<SortKey>& list) const noexcept {
    return (*this)(std::span<const SortKey>(list));
  }
  std::size_t operator()(const SortKey& key) const noexcept { return (*this)(std::span<const SortKey>(&key, 1)); }
};
// Same length, every pair equal by `values_equal_key`.
struct SortKeyListEqual {
  bool operator()(const std::vector<SortKey>& a, const std::vector<SortKey>& b) const noexcept;
  bool operator()(const SortKey& a, const SortKey& b) const noexcept { return values_equal_key(a, b); }
};

// Structural equality: same variant and payload (Integer 1 is not Float 1.0).
bool values_equal(const Value& a, const Value& b);

// Quantities compared with each other (same canonical unit) or with plain numbers.
std::optional<std::pair<double, double>> quantity_operands(const Value& a, const Value& b,
                                                           const UnitResolver& resolver);

// A quantity as it is, or a text written as a number with a unit; nothing else.
struct QuantityReading {
  std::string unit;
  double magnitude = 0;
};
std::optional<QuantityReading> read_quantity(const Value& v, const UnitResolver& resolver);

// ---------------------------------------------------------------- texts
// The text forms of a value: display, literal, number and key texts.

// What a result line shows: plain, without quotes. Appends to `out`.
void display_value(const Value& v, std::string& out);
std::string display_text(const Value& v);

// How every binary64 is written: "2", "0.0001", "1e+16", "-0", "nan", "-inf".
std::string number_text(double x);
void append_number_text(double x, std::string& out);

// The value in the query language's literal syntax ("@(1; 2)", "%(a = 1)", "#(...)").
std::string record_or_list_to_text(const Value& v);
// Any value as query text the lexer reads back as the same value: the literal
// syntax above, "null", text literals, and a Float that always keeps its "."
// or exponent ("2.0", "-0.0", "1e+300"; a list item or cell too).
void append_query_literal(const Value& v, std::string& out);
// Literal text for lists and records, the multi-line table text for tables,
// the display text for the rest.
std::string value_to_text(const Value& v);
// The same text appended to `out`.
void append_value_text(const Value& v, std::string& out);
std::string table_literal_text(const TableData& table);
std::string table_to_text(const TableData& table);

std::string text_literal(std::string_view text);
std::string field_name_literal(std::string_view name);

// The typed key of the value-match index ("n:2", "s:abc", "b:true", "0:");
// none for lists, records, tables, times, quantities and library values.
std::optional<std::string> value_key_text(const Value& v);

// The key under which an index of values is probed before the exact check:
// `value_key_text`, except that an Integer beyond 2^53 either way, or a text
// that reads as one, takes the key of its nearest Float. Equality compares such
// an Integer with a Float as floats, so both must land under one key.
std::optional<std::string> index_key_text(const Value& v);

// The index key texts (`index_key_text`) of a node's key values, in order; none
// as soon as one value has none (the node is then a candidate for every probe).
std::optional<std::vector<std::string>> collect_join_key_texts(std::span<const Value> values);

// The text, or Null without one.
Value optional_text(std::optional<std::string> text);

// ---------------------------------------------------------------- JSON text
// A value's JSON text and its truth.

std::string value_to_json(const Value& v);
// A value as a statement parameter: null, booleans, integers and finite
// floats as themselves (NaN and the infinities null), texts as strings, lists
// as arrays converted alike, every other kind the string of its display text.
// Never an object.
std::string value_to_json_parameter(const Value& v);
void append_value_json_parameter(const Value& v, std::string& out);
void append_value_json(const Value& v, std::string& out);
std::string json_quote(std::string_view text);
void append_json_quote(std::string_view text, std::string& out);
// How a JSON string writes U+0008 and U+000C: "\u0008" and "\u000c" (the form
// result lines print), or the short "\b" and "\f". Other controls are "\u00xx"
// in lower-case hex either way.
enum class JsonEscapes : std::uint8_t { Unicode, Short };
void append_json_quote(std::string_view text, std::string& out, JsonEscapes escapes);

// The member rule of a JSON object: the name as a JSON string, then ": ".
void append_json_member_name(std::string_view name, std::string& out);
// One member text per member, in order: its name by that rule, then its value
// already written as JSON, unchanged.
struct JsonMember {
  std::string name;
  std::string json;
};
std::vector<std::string> json_member_lines(std::span<const JsonMember> members);

// ---------------------------------------------------------------- line text
// A value as one line of text handed to another program: lists and records as
// JSON, so their inner texts cannot break the line; the rest as displayed.

// Appends to `out`. Null is the empty text; a Text is written unchanged, line
// feeds included.
void append_value_line_text(const Value& v, std::string& out);
std::string value_line_text(const Value& v);

// ---------------------------------------------------------------- tables
// Views of table values and the typing of columns.

// Kinds in the order they are tried; codes 0..7.
enum class ScalarKind : std::uint8_t {
  Boolean = 0,
  Integer = 1,
  Float = 2,
  Instant = 3,
  Duration = 4,
  Period = 5,
  Quantity = 6,
  Text = 7,
};

std::string_view scalar_kind_word(ScalarKind kind);

// Views; each returns a new value and leaves the table unchanged.
Value table_to_value(const TableData& table);
Value row_to_value(const TableData& table, std::size_t row);
std::optional<Value> table_row_value(const TableData& table, std::size_t n);  // n counted from 1
Value table_column_at(const TableData& table, std::size_t i);                 // i counted from 0
std::optional<Value> table_column_value(const TableData& table, std::string_view name);
// A column number as a name writes it: digits with an optional "+" ("2",
// "+2"); none for anything else ("-1", " 2", "+") or past the size type.
std::optional<std::size_t> column_number(std::string_view name);
Value table_header_value(const TableData& table);
Value table_columns_value(const TableData& table);
Value table_shape_value(const TableData& table);
Value table_column_types(const TableData& table);

// Typing.
std::optional<Value> convert_to_kind(const Value& v, ScalarKind kind);
// Every value converted to the kind, in order; none as soon as one does not convert.
std::optional<List> convert_each_value(std::span<const Value> values, ScalarKind kind);
std::pair<ScalarKind, List> coerce_values(const List& values);
TableData type_table_columns(std::optional<std::vector<std::string>> header, std::vector<std::vector<Value>> rows);
TableData rows_to_typed_table(const std::vector<std::vector<Value>>& rows);

// One code per column position in [first, first + count): the scalar kind code
// of the first non-Null cell at that position going down the rows (rows too
// short are passed over); 7 for another variant or a column without such a cell.
std::vector<std::uint8_t> column_type_codes(const std::vector<std::vector<Value>>& rows, std::size_t first,
                                            std::size_t count);

// ---------------------------------------------------------------- library values
// The one wording for a library value met where a plain value is needed: the
// predicate, the comparison and every built-in name it alike, so users learn
// one way out of it.

// "{subject}: {kind} is a library value; '| @' exports its rows, '| %' its
// columns", {kind} the value's own kind word.
std::string library_value_refusal(std::string_view subject, const Value& library);

// ---------------------------------------------------------------- origins
// Where a node came from, as every source answers it.

// Absent and empty texts are different states: an outer layer fills only what is absent.
struct OriginRecord {
  std::optional<std::string> source;  // for a file, its path
  std::optional<std::string> path;    // the node's place inside the source ("/" for a file's own node)
  std::optional<std::string> dpid;    // the data point identifier; written after "#"
  std::optional<Instant> instant;     // for a file, its modification time
  // Travels with the instant and is merged with it; 255 when there is no instant.
  std::uint8_t instant_from = 255;

  friend bool operator==(const OriginRecord&, const OriginRecord&) = default;
};

// The answer of a source's `origins`: its records and how many more it left out.
struct OriginList {
  std::vector<OriginRecord> records;
  std::uint32_t elided = 0;

  friend bool operator==(const OriginList&, const OriginList&) = default;
};

// No source, no dpid and no instant; the path alone does not make an origin.
bool is_empty_origin(const OriginRecord& record);

// A file's modification time as an origin carries it: UTC, and none before the
// epoch or with nanoseconds out of range. The one rule of every source over files.
std::optional<Instant> modification_instant(std::int64_t seconds, std::int64_t nanos);

// ---------------------------------------------------------------- shared lookups
// Lookups that several readers share.

// A reference that leaves the source: the document part and what followed its "#".
struct ExternalReference {
  std::string document;
  std::optional<std::string> fragment;

  friend bool operator==(const ExternalReference&, const ExternalReference&) = default;
};

// Splits at the first "#"; nothing after it (or no "#") gives no fragment.
ExternalReference split_at_hash(std::string_view text);

// The value of the first field named exactly `name` (byte for byte) in a
// bibliographic entry's (name, value) list.
std::optional<std::string> find_named_entry(std::span<const std::pair<std::string, std::string>> fields,
                                            std::string_view name);

// A bibliographic entry's (name, value) list as texts of the holder's own, in
// the same order (duplicates kept), so it outlives the reading it came from.
std::vector<std::pair<std::string, std::string>> owned_reference_fields(
    std::span<const std::pair<std::string, std::string>> fields);

// ---------------------------------------------------------------- documents
// The JSON-shaped document model that the JSON, YAML and TOML readers fill:
// null, booleans, three kinds of number, strings, arrays, objects whose
// members keep the order the document wrote them, and date-time text (TOML).
// Compact, since a whole document is held at once: a value is 12 bytes (texts
// up to 10 bytes and numbers in place; a longer text, an array or an object is
// one heap block: a count, then exactly its bytes or elements), a member 24.
// Trees may be deep: destruction and conversion never recurse.

enum class DocumentKind : std::uint8_t {
  Null = 0,
  Boolean = 1,
  Integer = 2,   // signed 64-bit
  Unsigned = 3,  // unsigned 64-bit
  Float = 4,
  String = 5,
  Array = 6,
  Object = 7,
  DateTime = 8,  // a date-time in its written form
};

class Document;
struct DocumentMember;
// What a reader collects before packing an array or an object (`Document::array`,
// `Document::object` move the elements into a block of their exact size).
using DocumentArray = std::vector<Document>;
// Member names are unique (see DocumentTreeBuilder).
using DocumentObject = std::vector<DocumentMember>;
// A packed array's items and an object's members.
using DocumentItems = std::span<const Document>;
using DocumentMembers = std::span<const DocumentMember>;

// A member name: up to 11 bytes in place, a longer one in a heap block of its
// size. Move-only, like the documents that hold it.
class DocumentText {
 public:
  DocumentText() noexcept : bytes_{} {}
  // Implicit: names arrive as texts.
  DocumentText(std::string_view text);
  DocumentText(const std::string& text) : DocumentText(std::string_view(text)) {}
  DocumentText(const char* text) : DocumentText(std::string_view(text)) {}
  DocumentText(const DocumentText&) = delete;
  DocumentText& operator=(const DocumentText&) = delete;
  DocumentText(DocumentText&& other) noexcept;
  DocumentText& operator=(DocumentText&& other) noexcept;
  ~DocumentText();

  std::string_view view() const noexcept;
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  friend bool operator==(const DocumentText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const DocumentText& a, const char* b) noexcept { return a.view() == b; }

 private:
  friend class Document;
  alignas(4) unsigned char bytes_[12];
};

// Move-only: a deep copy would have to recurse.
class Document {
 public:
  Document() noexcept : bytes_{} {}
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;
  ~Document();

  static Document null() { return Document(); }
  static Document boolean(bool b);
  static Document integer(std::int64_t n);
  static Document unsigned_integer(std::uint64_t n);
  static Document real(double x);
  static Document string(std::string_view s) { return text_of(DocumentKind::String, s); }
  // The elements are moved out; the container keeps its (moved-from) slots.
  static Document array(std::span<Document> items);
  static Document array(DocumentArray&& items) { return array(std::span<Document>(items)); }
  static Document object(std::span<DocumentMember> members);
  static Document object(DocumentObject&& members) { return object(std::span<DocumentMember>(members)); }
  static Document date_time(std::string_view text) { return text_of(DocumentKind::DateTime, text); }

  DocumentKind kind() const noexcept { return static_cast<DocumentKind>(bytes_[0]); }
  bool is(DocumentKind k) const noexcept { return kind() == k; }

  // Payload access; each must only be called for its own kind.
  bool as_bool() const noexcept { return bytes_[4] != 0; }
  std::int64_t as_int() const noexcept;
  std::uint64_t as_uint() const noexcept;
  double as_float() const noexcept;
  std::string_view as_string() const noexcept { return text(); }
  DocumentItems as_array() const noexcept;
  DocumentMembers as_object() const noexcept;
  std::string_view as_date_time() const noexcept { return text(); }

 private:
  static Document text_of(DocumentKind kind, std::string_view s);
  std::string_view text() const noexcept;
  // byte 0: the kind; texts: byte 1 the length in place (or a mark for a
  // block), bytes 2..11 the bytes; blocks: bytes 4..11 the pointer; numbers:
  // bytes 4..11.
  alignas(4) unsigned char bytes_[12];
};

struct DocumentMember {
  DocumentText name;
  Document value;
};

// Builds one document from a stream of events, without recursion. Every call
// answers false when the event is out of place or would open a container past
// `max_depth` nested levels; the builder is then unusable. A member name given
// again keeps the place of its first appearance and takes the later value.
// Open containers collect on two shared stacks, so each finished block is
// allocated once at its exact size.
class DocumentTreeBuilder {
 public:
  // Names an object member from a non-string key (YAML's complex keys).
  using KeyText = std::function<std::string(const Document&)>;

  explicit DocumentTreeBuilder(std::size_t max_depth, KeyText key_text = {});

  bool start_array();
  bool start_object();
  bool end_array();
  bool end_object();
  // True when the innermost open container is an object waiting for a member name.
  bool expects_key() const noexcept;
  bool key(std::string_view name);
  // A scalar (or a finished subtree) in the current place. In key position it
  // goes through `key_text`.
  bool value(Document d);
  std::size_t depth() const noexcept { return open_.size(); }
  // The whole document once its root is complete.
  bool complete() const noexcept { return root_.has_value(); }
  std::optional<Document> take();

 private:
  struct Open {
    bool is_object = false;
    bool has_key = false;
    std::size_t start = 0;   // first item or member on its stack
    std::size_t target = 0;  // the member the next value fills
    // Past a few members, a probe table of member places + 1 (0 free).
    std::vector<std::uint32_t> index;
  };
  std::size_t find_member(Open& open, std::string_view name);
  std::size_t max_depth_;
  KeyText key_text_;
  KeyedTextHash hash_;  // names from input
  std::vector<Open> open_;
  std::vector<Document> items_;
  std::vector<DocumentMember> members_;
  std::optional<Document> root_;
};

// Containers nested deeper than this give no value, in every document reader.
inline constexpr std::size_t kMaxDocumentDepth = 127;

// JSON text into the document model, without recursion; none when the text
// is not one JSON document.
std::optional<Document> read_json_document(std::string_view text);
// The same JSON reading with the reader's reason when it fails: rapidjson's
// description and the byte offset, or the rule the text breaks (nesting past
// 127 levels, a number past the float range, a zero byte).
std::expected<Document, std::string> read_json_document_reporting(std::string_view text);
// The same read in place: the text is the reader's scratch (its strings are
// unescaped where they stand) and is left changed, so a long text costs no
// second copy of its strings while it is read.
std::expected<Document, std::string> read_json_document_reporting_in_place(std::string& text);
// The whole text as one JSON document for sources that decode a tool's output:
// nesting up to this many levels, nothing but white space after the document;
// a failure reads "{reason} at line L column C" (lines and byte columns from 1).
// With `negative_zero_float`, "-0" reads as the Float minus zero instead of the
// Integer 0, for readers whose records count only exact integers as integers.
inline constexpr std::size_t kMaxStrictJsonDepth = 128;
std::expected<Document, std::string> read_json_strict(std::string_view text, bool negative_zero_float = false);

// The values a JSON text makes, counted in one pass without decoding it: the top
// value, and one for each array element and object member. A reader of answers
// weighs what decoding will cost with it before it decodes (a value costs many
// times its text); for a text that is not JSON, a count of no meaning.
std::uint64_t json_value_count(std::string_view text) noexcept;

// The engine value of a document. With `date_times`, a date-time whose text
// `parse_instant` reads becomes an Instant; any other date-time becomes Text.
// An unsigned number above the signed range becomes the nearest Float.
Value document_to_value(const Document& document, bool date_times);

// A JSON value of a service's answer: null, booleans, integers and strings as
// themselves, an unsigned integer above the signed range and every other
// number as the nearest Float, an array as a List of its elements converted
// alike, an object as the Text of its compact JSON.
Value value_from_json(const Document& document);

// The document as compact JSON: no white space between tokens, object members
// in their order, numbers as read (an unsigned one in full).
std::string document_compact_json(const Document& document);
void append_document_compact_json(const Document& document, std::string& out,
                                  JsonEscapes escapes = JsonEscapes::Unicode);

// The document a JSON Pointer (RFC 6901) names; none when a token matches no
// member or item.
const Document* document_at_pointer(const Document& document, std::string_view pointer);

// ---------------------------------------------------------------- XML tokens
// The pull tokenizer under both XML readers: the structured decode and the XML
// document tree. It cuts the text into character runs, references, CDATA
// sections, start, empty-element and end tags, and skips comments, processing
// instructions (the declaration among them) and the document type. It checks
// only the lexical shape; nesting, duplicate attributes and what an attribute
// may hold are each reader's own decision.

enum class XmlTokenKind : std::uint8_t { text, reference, cdata, start_tag, end_tag, end, error };

enum class XmlReferenceStatus : std::uint8_t {
  resolved,      // a character reference or one of the five predefined entities
  unknown_name,  // a well-formed reference to any other name
  malformed,     // a bare '&', a missing ';', a bad or out-of-range character number
};

// One attribute as written; `raw` is the value between its quotes, references unresolved.
struct XmlRawAttribute {
  std::string_view name;
  std::string_view raw;
  bool has_value = false;  // an '=' followed
  bool quoted = false;
};

// A token sets the fields of its kind; the others keep what earlier tokens left there.
struct XmlToken {
  XmlTokenKind kind = XmlTokenKind::end;
  std::size_t offset = 0;  // byte where the token starts
  // The character run, the CDATA content, the tag name, the reference name, or
  // for an error what was wrong.
  std::string_view text;
  std::string character;  // a resolved reference's character
  XmlReferenceStatus reference = XmlReferenceStatus::resolved;
  bool empty_element = false;
  // A character run holding a byte a line end may start with (CR, or the lead byte
  // of U+0085 or U+2028): only such a run can need its line ends normalised.
  bool line_end_leads = false;
  std::vector<XmlRawAttribute> attributes;
};

class XmlTokenizer {
 public:
  // A leading UTF-8 byte-order mark is skipped. With `bad_references_by_name`
  // a reference shaped "&NAME;" whose character number is bad ("&#xZZ;") is
  // answered as an unknown name and the text goes on; without it, it is
  // malformed and ends the tokens.
  explicit XmlTokenizer(std::string_view text, bool bad_references_by_name = false);

  // Fills `token` with the next token; after `end` or `error` it keeps answering `end`.
  void next(XmlToken& token);
  // The same, answering the token's kind; inline in xml_tokens.hpp, for a reader's loop.
  XmlTokenKind next_kind(XmlToken& token);

  // For a text read a piece at a time: where the next token starts, whether the last
  // one may need bytes past the text's end, and reading a token again from `at` over
  // `longer` (the same text, read further).
  std::size_t at() const noexcept { return i_; }
  bool reached_end(const XmlToken& token) const noexcept { return reached_end(token.kind, token); }
  // The same for a token of a kind already known (as `next_kind` answers it).
  bool reached_end(XmlTokenKind kind, const XmlToken& token) const noexcept {
    return i_ >= s_.size() || kind == XmlTokenKind::error || kind == XmlTokenKind::end ||
           (kind == XmlTokenKind::reference && token.reference != XmlReferenceStatus::resolved);
  }
  void again(std::size_t at, std::string_view longer) noexcept {
    s_ = longer;
    i_ = at;
    done_ = false;
  }

 private:
  bool starts(std::string_view prefix) const;
  bool skip_past(std::size_t from, std::string_view terminator);
  bool skip_doctype();
  std::string_view name_at();
  void skip_space();
  XmlTokenKind text_run(XmlToken& token);
  XmlTokenKind start_tag(XmlToken& token);
  XmlTokenKind start_tag_rest(XmlToken& token, std::size_t at);
  XmlTokenKind end_tag(XmlToken& token);
  XmlTokenKind next_other(XmlToken& token);
  XmlTokenKind fail(XmlToken& token, std::size_t at, std::string_view problem);

  std::string_view s_;
  std::size_t i_ = 0;
  bool done_ = false;
  bool bad_references_by_name_ = false;
};

// Reads the reference at s[i] == '&'. On `resolved` the character is appended to
// `out` and `i` moves past the ';'; on `unknown_name` `name` holds the name and
// `i` moves past the ';'; on `malformed` `i` stays.
XmlReferenceStatus read_xml_reference(std::string_view s, std::size_t& i, std::string& out, std::string_view& name);

// An attribute value as XML 1.0 normalizes it: each literal tab, line feed
// and carriage return a space (CR LF one), then its references replaced;
// none when one of them is malformed or names an entity other than the five
// predefined ones.
std::optional<std::string> unescape_xml_attribute(std::string_view raw);
// The raw value is its own value: it holds no reference and no white space
// other than spaces, so `unescape_xml_attribute` would copy it.
bool xml_attribute_is_verbatim(std::string_view raw) noexcept;

// ---------------------------------------------------------------- strict XML events
// The streaming reader every zip-and-XML document reader walks its parts with
// (Word, OpenDocument, EPUB and the rest): one forward pass over the text, one
// reused token, no tree. It is strict where XML is: an end tag must close the
// element open innermost, every attribute has a quoted value and is given once,
// a reference ends with ';'. It is lenient where the readers need it: names are
// the raw qualified names as written (no namespaces resolved), the end of input
// with elements still open is the end and no error, references are handed to
// the caller (an unknown entity or a bad character number is an event the
// caller may drop), and comments, processing instructions, the declaration and
// the document type are skipped.
// The text is UTF-8 (decode a member first, `read_xml_member` in the archive
// package's zip folder does it for zip parts); offsets count its bytes.
// Invariants: an event is valid until the next call (its names and texts view
// the text itself, its attributes and resolved character the reader's token);
// an error ends the pass and is answered again by every later call; an
// error's description never holds more than a short piece of the text.

enum class StrictXmlKind : std::uint8_t {
  start,      // a start tag
  end,        // an end tag
  empty,      // an empty-element tag: a start and its end at once
  text,       // a run of characters, never holding a reference
  cdata,      // a CDATA section's content
  reference,  // "&NAME;": `name` is NAME, `character` its text when it resolves
  eof,        // the end of input
};

struct StrictXmlEvent {
  StrictXmlKind kind = StrictXmlKind::eof;
  std::size_t offset = 0;      // byte of the text where the event starts
  std::string_view name;       // a tag's raw qualified name, a reference's name
  std::string_view text;       // a text run or CDATA content, as written
  std::string_view character;  // a resolved reference's text; empty otherwise
  std::span<const XmlRawAttribute> attributes;  // of a start or empty tag
};

struct XmlReadError {
  std::size_t offset = 0;
  std::string description;
  // "{description} at byte {offset}"
  std::string message() const;
};

class StrictXmlReader {
 public:
  // The text must outlive the reader and every event it gives.
  explicit StrictXmlReader(std::string_view text);

  std::expected<const StrictXmlEvent*, XmlReadError> next();
  // Elements open now: after a start event it counts that element; after an
  // end or an empty event, not.
  std::size_t depth() const noexcept { return open_.size(); }

 private:
  std::string_view text_;
  XmlTokenizer tokens_;
  XmlToken token_;
  StrictXmlEvent event_;
  std::vector<std::string_view> open_;
  std::optional<XmlReadError> failed_;
};

// The value of the attribute whose raw name is `raw_name`, references
// replaced; none when it is absent or a reference in it does not resolve.
std::optional<std::string> xml_attribute(const StrictXmlEvent& event, std::string_view raw_name);
// The value of the first attribute whose local name is `local`, references
// replaced: an entity other than the five predefined ones adds nothing, a
// malformed reference is kept as written.
std::optional<std::string> xml_local_attribute(const StrictXmlEvent& event, std::string_view local);
// The part of a qualified name after its prefix ("w:p" gives "p").
std::string_view xml_local_name(std::string_view qualified) noexcept;
// The text of a general reference's name (what stands between "&" and ";"):
// a character reference naming an XML character, else one of the five
// predefined entities; none for anything else (the document type is never read).
std::optional<std::string> resolve_general_reference(std::string_view name);

}  // namespace nilvo
