#pragma once

// The pull tokenizer under both XML readers: the structured decode and the XML
// document tree. It cuts the text into character runs, references, CDATA
// sections, start, empty-element and end tags, and skips comments, processing
// instructions (the declaration among them) and the document type. It checks
// only the lexical shape; nesting, duplicate attributes and what an attribute
// may hold are each reader's own decision.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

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

struct XmlToken {
  XmlTokenKind kind = XmlTokenKind::end;
  std::size_t offset = 0;  // byte where the token starts
  // The character run, the CDATA content, the tag name, the reference name, or
  // for an error what was wrong.
  std::string_view text;
  std::string character;  // a resolved reference's character
  XmlReferenceStatus reference = XmlReferenceStatus::resolved;
  bool empty_element = false;
  std::vector<XmlRawAttribute> attributes;
};

class XmlTokenizer {
 public:
  // A leading UTF-8 byte-order mark is skipped.
  explicit XmlTokenizer(std::string_view text);

  // Fills `token` with the next token; after `end` or `error` it keeps answering `end`.
  void next(XmlToken& token);

 private:
  bool starts(std::string_view prefix) const;
  bool skip_past(std::size_t from, std::string_view terminator);
  bool skip_doctype();
  std::string_view name_at();
  void skip_space();
  void start_tag(XmlToken& token);
  void end_tag(XmlToken& token);
  void fail(XmlToken& token, std::size_t at, std::string_view problem);

  std::string_view s_;
  std::size_t i_ = 0;
  bool done_ = false;
};

// Reads the reference at s[i] == '&'. On `resolved` the character is appended to
// `out` and `i` moves past the ';'; on `unknown_name` `name` holds the name and
// `i` moves past the ';'; on `malformed` `i` stays.
XmlReferenceStatus read_xml_reference(std::string_view s, std::size_t& i, std::string& out, std::string_view& name);

// An attribute value with its references replaced; none when one of them is
// malformed or names an entity other than the five predefined ones.
std::optional<std::string> unescape_xml_attribute(std::string_view raw);

}  // namespace nilvo
