// XML text into one value, over the shared pull tokenizer: it accepts several
// top-level elements and a repeated attribute, which the mapping handles, and
// knows no entities beyond the five predefined ones.

#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace nilvo {

namespace {

// The fields of one element in insertion order; a name added again collects
// its values into a List at the place of its first appearance.
class FieldCollector {
 public:
  bool has(const std::string& name) const { return find(name) != kNone; }

  void add(std::string name, Value value) {
    const std::size_t at = find(name);
    if (at == kNone) {
      // The index is built when the eighth distinct name arrives: seven fields are entered, then
      // the new one. From then on every new name must be entered too, since find() trusts a
      // non-empty index alone.
      if (!index_.empty() || fields_.size() + 1 >= kIndexThreshold) {
        if (index_.empty()) {
          for (std::size_t i = 0; i < fields_.size(); ++i) index_.emplace(fields_[i].name, i);
        }
        // Must come before the push_back: the size is still the new field's position, and the name
        // has not been moved away yet.
        index_.emplace(name, fields_.size());
      }
      fields_.push_back(Field{std::move(name), std::move(value)});
      return;
    }
    Value& existing = fields_[at].value;
    // This reader adds only texts and records, so a List found here was made by an earlier repeat.
    // Values 1, 2, 3 under one name go from 1 to [1, 2] to [1, 2, 3].
    if (existing.is(ValueTag::List)) {
      existing.mutable_list().push_back(std::move(value));
      return;
    }
    List pair;
    pair.push_back(std::move(existing));
    pair.push_back(std::move(value));
    existing = list_value(std::move(pair));
  }

  bool empty() const noexcept { return fields_.empty(); }
  std::size_t size() const noexcept { return fields_.size(); }
  // Leaves the collector empty; the index goes too, as its positions would point at fields no
  // longer there.
  Fields take() {
    index_.clear();
    Fields out = std::move(fields_);
    fields_.clear();
    return out;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::size_t kIndexThreshold = 8;

  std::size_t find(const std::string& name) const {
    if (!index_.empty()) {
      auto it = index_.find(name);
      return it == index_.end() ? kNone : it->second;
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].name == name) return i;
    }
    return kNone;
  }

  Fields fields_;
  std::unordered_map<std::string, std::size_t, KeyedTextHash, std::equal_to<>> index_;
};

// One open element. Its text gathers all character data directly inside it, also the pieces
// between children.
struct ElementFrame {
  std::string name;  // empty for the document frame
  FieldCollector fields;
  std::string text;
};

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// An element without attributes or children is its text, white space kept. Otherwise it is a
// record, with non-blank text last and untrimmed: <a x="1">hi</a> gives "@x" as 1, then "#text" as
// hi.
Value element_value(ElementFrame& frame) {
  if (frame.fields.empty()) return Value::text(std::move(frame.text));
  Fields fields = frame.fields.take();
  if (!is_blank(frame.text)) fields.push_back(Field{"#text", Value::text(std::move(frame.text))});
  return Value::record(std::move(fields));
}

class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : tokens_(text) {}

  std::optional<Value> read() {
    frames_.emplace_back();
    XmlToken token;
    while (true) {
      tokens_.next(token);
      bool ok = true;
      switch (token.kind) {
        case XmlTokenKind::text:
        case XmlTokenKind::cdata: frames_.back().text.append(token.text); break;
        case XmlTokenKind::reference:
          // An unresolved reference in text refuses the whole input, unlike one in an attribute
          // value.
          ok = token.reference == XmlReferenceStatus::resolved;
          if (ok) frames_.back().text.append(token.character);
          break;
        case XmlTokenKind::start_tag: ok = start_tag(token); break;
        case XmlTokenKind::end_tag: ok = end_tag(token.text); break;
        case XmlTokenKind::error: return std::nullopt;
        case XmlTokenKind::end: return finish();
      }
      if (!ok) return std::nullopt;
    }
  }

 private:
  // Blank input gives a Null value, not none. <a/><a/> shares one field and gives a List of two,
  // while <a/><b/> leaves two fields and is refused.
  std::optional<Value> finish() {
    if (frames_.size() != 1) return std::nullopt;  // an element left open
    ElementFrame& doc = frames_.back();
    if (!is_blank(doc.text)) return std::nullopt;
    if (doc.fields.empty()) return Value::null();
    if (doc.fields.size() != 1) return std::nullopt;
    Fields fields = doc.fields.take();
    return std::move(fields.front().value);
  }

  std::size_t open_elements() const { return frames_.size() - 1; }

  bool start_tag(const XmlToken& token) {
    // Tested before the empty-element case, so at the limit even <a/> is refused.
    if (open_elements() >= kMaxDocumentDepth) return false;
    ElementFrame frame;
    frame.name = std::string(token.text);
    for (const XmlRawAttribute& a : token.attributes) attribute(frame, a);
    if (!token.empty_element) {
      frames_.push_back(std::move(frame));
      return true;
    }
    // No end tag follows, so the value goes straight to the parent; a bare <a/> equals <a></a>, an
    // empty text.
    Value v = frame.fields.empty() ? Value::text("") : Value::record(frame.fields.take());
    frames_.back().fields.add(std::move(frame.name), std::move(v));
    return true;
  }

  // One attribute into the frame's fields. A repeated name, a missing value,
  // an unquoted one or one holding '<' is left out.
  static void attribute(ElementFrame& frame, const XmlRawAttribute& a) {
    if (!a.has_value || !a.quoted) return;
    if (a.raw.find('<') != std::string_view::npos) return;
    std::string field = "@";
    field.append(a.name);
    // The first value wins; without this test add() would collect the repeats into a List.
    if (frame.fields.has(field)) return;
    std::optional<std::string> value = unescape_xml_attribute(a.raw);
    // A value that cannot be unescaped keeps its field, with empty text.
    frame.fields.add(std::move(field), Value::text(value ? std::move(*value) : std::string()));
  }

  bool end_tag(std::string_view name) {
    // The count is tested first so that the document frame is never popped.
    if (open_elements() == 0 || frames_.back().name != name) return false;
    // Taken off the stack first, so that back() is the parent when the value is added.
    ElementFrame top = std::move(frames_.back());
    frames_.pop_back();
    Value v = element_value(top);
    frames_.back().fields.add(std::move(top.name), std::move(v));
    return true;
  }

  XmlTokenizer tokens_;
  std::vector<ElementFrame> frames_;
};

}  // namespace

std::optional<Value> parse_xml_value(std::string_view text) { return XmlReader(text).read(); }

}  // namespace nilvo
