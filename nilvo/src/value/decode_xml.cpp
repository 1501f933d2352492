// XML text into one value, by a small pull reader of our own: it accepts
// several top-level elements and a repeated attribute, which the mapping
// handles, and knows no entities beyond the five predefined ones.

#include "nilvo/src/lexer/chars.hpp"
#include "nilvo/src/value/structured.hpp"

#include "nilvo-time/src/temporal/white_space.hpp"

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
      if (!index_.empty() || fields_.size() + 1 >= kIndexThreshold) {
        if (index_.empty()) {
          for (std::size_t i = 0; i < fields_.size(); ++i) index_.emplace(fields_[i].name, i);
        }
        index_.emplace(name, fields_.size());
      }
      fields_.push_back(Field{std::move(name), std::move(value)});
      return;
    }
    Value& existing = fields_[at].value;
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
  std::unordered_map<std::string, std::size_t> index_;
};

struct Frame {
  std::string name;  // empty for the document frame
  FieldCollector fields;
  std::string text;
};

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

Value element_value(Frame& frame) {
  if (frame.fields.empty()) return Value::text(std::move(frame.text));
  Fields fields = frame.fields.take();
  if (!is_blank(frame.text)) fields.push_back(Field{"#text", Value::text(std::move(frame.text))});
  return Value::record(std::move(fields));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool ends_name(char c) {
  return is_space(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'' || c == '&' ||
         c == ';';
}

// XML's Char production.
bool is_xml_char(std::uint32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}


// Reads the reference that starts at s[i] == '&' and appends its character.
// Advances `i` past the semicolon; false for a malformed reference or a name
// other than the five predefined ones.
bool read_reference(std::string_view s, std::size_t& i, std::string& out) {
  std::size_t j = i + 1;
  if (j < s.size() && s[j] == '#') {
    ++j;
    const bool hex = j < s.size() && s[j] == 'x';
    if (hex) ++j;
    std::uint32_t cp = 0;
    std::size_t digits = 0;
    for (; j < s.size() && s[j] != ';'; ++j, ++digits) {
      const char c = s[j];
      std::uint32_t d;
      if (c >= '0' && c <= '9') {
        d = static_cast<std::uint32_t>(c - '0');
      } else if (hex && c >= 'a' && c <= 'f') {
        d = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (hex && c >= 'A' && c <= 'F') {
        d = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      cp = cp * (hex ? 16 : 10) + d;
      if (cp > 0x10FFFF) return false;  // also keeps the sum from overflowing
    }
    if (digits == 0 || j >= s.size() || !is_xml_char(cp)) return false;
    append_utf8(out, static_cast<char32_t>(cp));
    i = j + 1;
    return true;
  }
  const std::size_t start = j;
  while (j < s.size() && !ends_name(s[j])) ++j;
  if (j >= s.size() || s[j] != ';') return false;
  const std::string_view name = s.substr(start, j - start);
  char c;
  if (name == "lt") {
    c = '<';
  } else if (name == "gt") {
    c = '>';
  } else if (name == "amp") {
    c = '&';
  } else if (name == "apos") {
    c = '\'';
  } else if (name == "quot") {
    c = '"';
  } else {
    return false;
  }
  out.push_back(c);
  i = j + 1;
  return true;
}

// An attribute value with its references replaced; none when one of them
// cannot be.
std::optional<std::string> unescape_attribute(std::string_view raw) {
  std::string out;
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    i = amp;
    if (!read_reference(raw, i, out)) return std::nullopt;
  }
  return out;
}

class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : s_(text) {}

  std::optional<Value> read() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    frames_.emplace_back();
    while (i_ < s_.size()) {
      const char c = s_[i_];
      bool ok = true;
      if (c == '<') {
        ok = markup();
      } else if (c == '&') {
        ok = read_reference(s_, i_, frames_.back().text);
      } else {
        std::size_t stop = s_.find_first_of("<&", i_);
        if (stop == std::string_view::npos) stop = s_.size();
        frames_.back().text.append(s_.substr(i_, stop - i_));
        i_ = stop;
      }
      if (!ok) return std::nullopt;
    }
    if (frames_.size() != 1) return std::nullopt;  // an element left open
    Frame& doc = frames_.back();
    if (!is_blank(doc.text)) return std::nullopt;
    if (doc.fields.empty()) return Value::null();
    if (doc.fields.size() != 1) return std::nullopt;
    Fields fields = doc.fields.take();
    return std::move(fields.front().value);
  }

 private:
  bool starts(std::string_view prefix) const { return s_.substr(i_, prefix.size()) == prefix; }

  // Moves past `terminator`, searched from `from`; false when it never comes.
  bool skip_past(std::size_t from, std::string_view terminator) {
    const std::size_t at = s_.find(terminator, from);
    if (at == std::string_view::npos) return false;
    i_ = at + terminator.size();
    return true;
  }

  bool markup() {
    if (starts("<!--")) return skip_past(i_ + 4, "-->");
    if (starts("<![CDATA[")) {
      const std::size_t begin = i_ + 9;
      const std::size_t end = s_.find("]]>", begin);
      if (end == std::string_view::npos) return false;
      frames_.back().text.append(s_.substr(begin, end - begin));
      i_ = end + 3;
      return true;
    }
    if (starts("<!DOCTYPE")) return skip_doctype();
    if (starts("<?")) return skip_past(i_ + 2, "?>");
    if (starts("</")) return end_tag();
    if (starts("<!")) return false;
    return start_tag();
  }

  // The document type declaration with any internal subset; the declarations
  // inside are not used, so a reference to an entity they define fails later.
  bool skip_doctype() {
    i_ += 9;
    bool in_subset = false;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '"' || c == '\'') {
        const std::size_t close = s_.find(c, i_ + 1);
        if (close == std::string_view::npos) return false;
        i_ = close + 1;
      } else if (in_subset && starts("<!--")) {
        if (!skip_past(i_ + 4, "-->")) return false;
      } else if (in_subset && starts("<?")) {
        if (!skip_past(i_ + 2, "?>")) return false;
      } else if (c == '[' && !in_subset) {
        in_subset = true;
        ++i_;
      } else if (c == ']' && in_subset) {
        in_subset = false;
        ++i_;
      } else if (c == '>' && !in_subset) {
        ++i_;
        return true;
      } else {
        ++i_;
      }
    }
    return false;
  }

  std::string_view name_at() {
    const std::size_t start = i_;
    while (i_ < s_.size() && !ends_name(s_[i_])) ++i_;
    return s_.substr(start, i_ - start);
  }

  void skip_space() {
    while (i_ < s_.size() && is_space(s_[i_])) ++i_;
  }

  std::size_t open_elements() const { return frames_.size() - 1; }

  bool start_tag() {
    ++i_;
    const std::string_view name = name_at();
    if (name.empty()) return false;
    if (open_elements() >= kMaxDocumentDepth) return false;
    Frame frame;
    frame.name = std::string(name);
    while (true) {
      skip_space();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == '>') {
        ++i_;
        frames_.push_back(std::move(frame));
        return true;
      }
      if (starts("/>")) {
        i_ += 2;
        Value v = frame.fields.empty() ? Value::text("") : Value::record(frame.fields.take());
        frames_.back().fields.add(std::move(frame.name), std::move(v));
        return true;
      }
      if (!attribute(frame)) return false;
    }
  }

  // One attribute into the frame's fields. A repeated name, a missing value
  // or an unquoted one leaves the attribute out; an unterminated value ends
  // the reading.
  bool attribute(Frame& frame) {
    const std::string_view name = name_at();
    if (name.empty()) return false;
    skip_space();
    if (i_ >= s_.size() || s_[i_] != '=') return true;  // no value: left out
    ++i_;
    skip_space();
    if (i_ >= s_.size()) return false;
    const char quote = s_[i_];
    if (quote != '"' && quote != '\'') {
      while (i_ < s_.size() && !is_space(s_[i_]) && s_[i_] != '>' && !starts("/>")) ++i_;
      return true;
    }
    const std::size_t close = s_.find(quote, i_ + 1);
    if (close == std::string_view::npos) return false;
    const std::string_view raw = s_.substr(i_ + 1, close - i_ - 1);
    i_ = close + 1;
    if (raw.find('<') != std::string_view::npos) return true;  // not a well-formed value: left out
    std::string field = "@";
    field.append(name);
    if (frame.fields.has(field)) return true;
    std::optional<std::string> value = unescape_attribute(raw);
    frame.fields.add(std::move(field), Value::text(value ? std::move(*value) : std::string()));
    return true;
  }

  bool end_tag() {
    i_ += 2;
    const std::string_view name = name_at();
    skip_space();
    if (i_ >= s_.size() || s_[i_] != '>') return false;
    ++i_;
    if (open_elements() == 0 || frames_.back().name != name) return false;
    Frame top = std::move(frames_.back());
    frames_.pop_back();
    Value v = element_value(top);
    frames_.back().fields.add(std::move(top.name), std::move(v));
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<Frame> frames_;
};

}  // namespace

std::optional<Value> parse_xml_value(std::string_view text) { return XmlReader(text).read(); }

}  // namespace nilvo
