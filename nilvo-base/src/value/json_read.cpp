// JSON text into the document model, through rapidjson's iterative SAX reader
// (no recursion, whatever the nesting): the one JSON grammar of the system,
// shared by the JSON source and the libraries below it.

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace nilvo {

namespace {

// A number as JSON writes it: without fraction or exponent and within 64
// bits it is an integer, otherwise a float. None when the float overflows.
std::optional<Document> read_json_number(std::string_view text, bool negative_zero_float) {
  if (negative_zero_float && text == "-0") return Document::real(-0.0);
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (text.find_first_of(".eE") == std::string_view::npos) {
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(first, last, n);
    if (ec == std::errc() && end == last) return Document::integer(n);
    if (text[0] != '-') {
      std::uint64_t u = 0;
      auto [uend, uec] = std::from_chars(first, last, u);
      if (uec == std::errc() && uend == last) return Document::unsigned_integer(u);
    }
  }
  // A number too big for a double is refused; one too small reads as zero.
  const std::optional<double> x = read_decimal_float(text);
  if (!x) return std::nullopt;
  return Document::real(*x);
}

struct JsonHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonHandler> {
  JsonHandler(std::size_t max_depth, bool negative_zero_float)
      : builder(max_depth), negative_zero_float(negative_zero_float) {}
  DocumentTreeBuilder builder;
  bool negative_zero_float;
  const char* refusal = nullptr;  // why a handler stopped the reader

  bool nest(bool opened) {
    if (!opened) refusal = "recursion limit exceeded";
    return opened;
  }

  bool Null() { return builder.value(Document::null()); }
  bool Bool(bool b) { return builder.value(Document::boolean(b)); }
  // Every number arrives as its text, its grammar checked: rapidjson's own
  // float reading trips over some zero mantissas, and from_chars rounds
  // correctly whatever the locale.
  bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
    std::optional<Document> n = read_json_number(std::string_view(s, length), negative_zero_float);
    if (!n) refusal = "number out of range";
    return n && builder.value(std::move(*n));
  }
  bool String(const char* s, rapidjson::SizeType length, bool) {
    return builder.value(Document::string(std::string_view(s, length)));
  }
  bool Key(const char* s, rapidjson::SizeType length, bool) { return builder.key(std::string_view(s, length)); }
  bool StartObject() { return nest(builder.start_object()); }
  bool EndObject(rapidjson::SizeType) { return builder.end_object(); }
  bool StartArray() { return nest(builder.start_array()); }
  bool EndArray(rapidjson::SizeType) { return builder.end_array(); }
};

struct JsonFailure {
  std::string reason;
  std::size_t offset = 0;
  bool placed = true;     // false: the reason is the whole message
  bool trailing = false;  // text after the document
};

// `in_place`: the text is writable and ends in a zero byte, and the reader
// unescapes strings where they stand.
std::expected<Document, JsonFailure> read_json(std::string_view text, std::size_t max_depth,
                                               bool negative_zero_float = false, char* in_place = nullptr) {
  // The reader takes a zero byte for the end of input, and its string lengths
  // are 32-bit; no valid JSON text holds a raw zero byte.
  if (text.size() > std::numeric_limits<rapidjson::SizeType>::max())
    return std::unexpected(JsonFailure{"the text is longer than 4294967295 bytes", 0, false});
  if (const void* zero = std::memchr(text.data(), '\0', text.size()))
    return std::unexpected(JsonFailure{"a zero byte", static_cast<std::size_t>(static_cast<const char*>(zero) - text.data())});

  rapidjson::Reader reader;
  JsonHandler handler(max_depth, negative_zero_float);
  constexpr unsigned kFlags =
      rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::ParseResult result;
  if (in_place != nullptr) {
    rapidjson::InsituStringStream stream(in_place);
    result = reader.Parse<kFlags | rapidjson::kParseInsituFlag>(stream, handler);
  } else {
    rapidjson::MemoryStream stream(text.data(), text.size());
    result = reader.Parse<kFlags>(stream, handler);
  }
  if (result.IsError()) {
    const char* reason = handler.refusal != nullptr ? handler.refusal : rapidjson::GetParseError_En(result.Code());
    return std::unexpected(JsonFailure{reason, result.Offset(), true,
                                       handler.refusal == nullptr &&
                                           result.Code() == rapidjson::kParseErrorDocumentRootNotSingular});
  }
  std::optional<Document> document = handler.builder.take();
  if (!document) return std::unexpected(JsonFailure{"The document is empty.", 0, false});
  return std::move(*document);
}

}  // namespace

namespace {

std::expected<Document, std::string> reported(std::expected<Document, JsonFailure> document) {
  if (!document) {
    const JsonFailure& failure = document.error();
    if (failure.reason == "a zero byte")
      return std::unexpected("a zero byte at offset " + std::to_string(failure.offset));
    if (!failure.placed) return std::unexpected(failure.reason);
    return std::unexpected(failure.reason + " at offset " + std::to_string(failure.offset));
  }
  return std::move(*document);
}

}  // namespace

std::expected<Document, std::string> read_json_document_reporting(std::string_view text) {
  return reported(read_json(text, kMaxDocumentDepth));
}

std::expected<Document, std::string> read_json_document_reporting_in_place(std::string& text) {
  return reported(read_json(text, kMaxDocumentDepth, false, text.data()));
}

std::uint64_t json_value_count(std::string_view text) noexcept {
  std::uint64_t count = 0;
  bool in_string = false;
  bool any = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (in_string) {
      if (c == '\\') ++at;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    any = any || !blank;
    // A comma stands for one more element or member, an opening bracket for its
    // first unless it closes at once; the top value is the one added at the end.
    if (c == ',') ++count;
    if (c != '[' && c != '{') continue;
    std::size_t next = at + 1;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r'))
      ++next;
    if (next < text.size() && text[next] != ']' && text[next] != '}') ++count;
  }
  return count + (any ? 1 : 0);
}

std::expected<Document, std::string> read_json_strict(std::string_view text, bool negative_zero_float) {
  auto document = read_json(text, kMaxStrictJsonDepth, negative_zero_float);
  if (document) return std::move(*document);
  const JsonFailure& failure = document.error();
  if (!failure.placed) return std::unexpected(failure.reason);
  const std::size_t offset = std::min(failure.offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  return std::unexpected((failure.trailing ? std::string("trailing characters") : failure.reason) + " at line " + std::to_string(line) + " column " +
                         std::to_string(offset - line_start + 1));
}

std::optional<Document> read_json_document(std::string_view text) {
  auto document = read_json_document_reporting(text);
  if (!document) return std::nullopt;
  return std::move(*document);
}

}  // namespace nilvo
