#pragma once

// The JSON-shaped document model that the JSON, YAML and TOML readers fill:
// null, booleans, three kinds of number, strings, arrays, objects whose
// members keep the order the document wrote them, and date-time text (TOML).
// Trees may be deep: destruction and conversion never recurse.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace nilvo {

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
using DocumentArray = std::vector<Document>;
// Member names are unique (see DocumentObjectBuilder).
using DocumentObject = std::vector<DocumentMember>;

// The written text of a date-time, kept apart from plain strings.
struct DocumentDateTime {
  std::string text;
};

// Move-only: a deep copy would have to recurse.
class Document {
 public:
  using Storage = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, DocumentArray,
                               DocumentObject, DocumentDateTime>;

  Document() noexcept = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&& other) noexcept = default;
  Document& operator=(Document&& other) noexcept;
  ~Document();

  static Document null() { return Document(); }
  static Document boolean(bool b) { return Document(Storage(std::in_place_index<1>, b)); }
  static Document integer(std::int64_t n) { return Document(Storage(std::in_place_index<2>, n)); }
  static Document unsigned_integer(std::uint64_t n) { return Document(Storage(std::in_place_index<3>, n)); }
  static Document real(double x) { return Document(Storage(std::in_place_index<4>, x)); }
  static Document string(std::string s) { return Document(Storage(std::in_place_index<5>, std::move(s))); }
  static Document array(DocumentArray items);
  static Document object(DocumentObject members);
  static Document date_time(std::string text) {
    return Document(Storage(std::in_place_index<8>, DocumentDateTime{std::move(text)}));
  }

  DocumentKind kind() const noexcept { return static_cast<DocumentKind>(storage_.index()); }
  bool is(DocumentKind k) const noexcept { return kind() == k; }

  // Payload access; each must only be called for its own kind.
  bool as_bool() const { return std::get<1>(storage_); }
  std::int64_t as_int() const { return std::get<2>(storage_); }
  std::uint64_t as_uint() const { return std::get<3>(storage_); }
  double as_float() const { return std::get<4>(storage_); }
  const std::string& as_string() const { return std::get<5>(storage_); }
  const DocumentArray& as_array() const { return std::get<6>(storage_); }
  DocumentArray& as_array() { return std::get<6>(storage_); }
  const DocumentObject& as_object() const { return std::get<7>(storage_); }
  DocumentObject& as_object() { return std::get<7>(storage_); }
  const std::string& as_date_time() const { return std::get<8>(storage_).text; }

 private:
  explicit Document(Storage s) noexcept : storage_(std::move(s)) {}
  Storage storage_;
};

struct DocumentMember {
  std::string name;
  Document value;
};

// Collects an object's members: a name given again keeps the place of its first
// appearance and takes the later value. Lookups stay constant-time for large
// objects.
class DocumentObjectBuilder {
 public:
  void set(std::string name, Document value);
  std::size_t size() const noexcept { return members_.size(); }
  // The members in order; the builder is left empty.
  DocumentObject take();

 private:
  DocumentObject members_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Builds one document from a stream of events, without recursion. Every call
// answers false when the event is out of place or would open a container past
// `max_depth` nested levels; the builder is then unusable.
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
  bool key(std::string name);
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
    std::string key;
    DocumentArray items;
    DocumentObjectBuilder members;
  };
  std::size_t max_depth_;
  KeyText key_text_;
  std::vector<Open> open_;
  std::optional<Document> root_;
};

// The engine value of a document. With `date_times`, a date-time whose text
// `parse_instant` reads becomes an Instant; any other date-time becomes Text.
// An unsigned number above the signed range becomes the nearest Float.
Value document_to_value(const Document& document, bool date_times);

}  // namespace nilvo
