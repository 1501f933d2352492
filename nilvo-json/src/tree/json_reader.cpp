// The strict JSON reader: one pass from text into the node list, no document value
// in between. Errors carry the reader's exact message and byte position.

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <charconv>
#include <limits>
#include <variant>

namespace nilvo {

namespace {

constexpr NodeId placeholder_parent = std::numeric_limits<std::uint64_t>::max();
constexpr int nesting_budget = 128;

struct Slot {
  JsonLabel label;
  std::optional<NodeId> parent;
  bool member_value = false;
};

// What a json2 read hands back: a scalar, the items of a deferred member array, or a node.
using Json2Result = std::variant<Value, List, NodeId>;

struct Failure {
  std::string message;
  std::size_t at;  // offending byte; the text's size for the end
};

class Reader {
 public:
  Reader(std::string_view text, JsonTree& tree) : text_(text), tree_(tree) {}

  std::optional<Failure> failure;

  void skip_blank() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }
  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t pos() const { return pos_; }

  bool fail(std::string message, std::size_t at) {
    if (!failure) failure = Failure{std::move(message), at};
    return false;
  }

  std::optional<NodeId> read_json_value(const Slot& slot) {
    skip_blank();
    if (at_end()) return fail_none("EOF while parsing a value", text_.size());
    char c = text_[pos_];
    if (c == '{' || c == '[') {
      bool object = c == '{';
      if (!enter()) return std::nullopt;
      NodeId id = add_json_node(tree_, slot.label, object ? JsonNodeKind::object : JsonNodeKind::array, Value::null(),
                                slot.parent);
      ++pos_;
      bool ok = object ? read_members_json(id) : read_items_json(id);
      --depth_;
      if (!ok) return std::nullopt;
      return id;
    }
    JsonNodeKind kind;
    auto scalar = read_scalar(kind);
    if (!scalar) return std::nullopt;
    return add_json_node(tree_, slot.label, kind, std::move(*scalar), slot.parent);
  }

  std::optional<Json2Result> read_json2_value(const Slot& slot) {
    skip_blank();
    if (at_end()) return fail_none("EOF while parsing a value", text_.size()), std::nullopt;
    char c = text_[pos_];
    if (c == '{') {
      if (!enter()) return std::nullopt;
      NodeId id = add_json_node(tree_, slot.label, JsonNodeKind::object, Value::null(), slot.parent);
      ++pos_;
      bool ok = read_members_json2(id);
      --depth_;
      if (!ok) return std::nullopt;
      return Json2Result(id);
    }
    if (c == '[') {
      if (!enter()) return std::nullopt;
      ++pos_;
      auto result = read_items_json2(slot);
      --depth_;
      return result;
    }
    JsonNodeKind kind;
    auto scalar = read_scalar(kind);
    if (!scalar) return std::nullopt;
    if (slot.parent) return Json2Result(std::move(*scalar));
    return Json2Result(add_json_node(tree_, slot.label, kind, std::move(*scalar), slot.parent));
  }

 private:
  std::optional<NodeId> fail_none(std::string message, std::size_t at) {
    fail(std::move(message), at);
    return std::nullopt;
  }

  bool enter() {
    if (depth_ + 1 >= nesting_budget) return fail("recursion limit exceeded", pos_);
    ++depth_;
    return true;
  }

  // After an item: true to go on, false at the closing bracket; failure set on error.
  enum class After { more, done, error };
  After after_entry(char close, const char* eof_message, const char* expected_message) {
    skip_blank();
    if (at_end()) return fail(eof_message, text_.size()), After::error;
    char c = text_[pos_];
    if (c == close) {
      ++pos_;
      return After::done;
    }
    if (c != ',') return fail(expected_message, pos_), After::error;
    ++pos_;
    skip_blank();
    if (at_end()) return fail("EOF while parsing a value", text_.size()), After::error;
    if (text_[pos_] == close) return fail("trailing comma", pos_), After::error;
    return After::more;
  }

  // Opening position just past the bracket: true for an empty container (closed), false
  // otherwise; failure set at the end of text.
  std::optional<bool> empty_container(char close, const char* eof_message) {
    skip_blank();
    if (at_end()) return fail(eof_message, text_.size()), std::nullopt;
    if (text_[pos_] == close) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::optional<std::uint32_t> read_key() {
    if (at_end()) return fail("EOF while parsing an object", text_.size()), std::nullopt;
    if (text_[pos_] != '"') return fail("key must be a string", pos_), std::nullopt;
    ++pos_;
    auto key = read_string_body();
    if (!key) return std::nullopt;
    skip_blank();
    if (at_end()) return fail("EOF while parsing an object", text_.size()), std::nullopt;
    if (text_[pos_] != ':') return fail("expected `:`", pos_), std::nullopt;
    ++pos_;
    return name_table_intern(tree_.names, *key);
  }

  bool read_members_json(NodeId id) {
    auto empty = empty_container('}', "EOF while parsing an object");
    if (!empty) return false;
    if (*empty) return true;
    for (;;) {
      auto key = read_key();
      if (!key) return false;
      if (!read_json_value(Slot{{JsonLabelKind::member, *key}, id, true})) return false;
      After a = after_entry('}', "EOF while parsing an object", "expected `,` or `}`");
      if (a == After::error) return false;
      if (a == After::done) return true;
    }
  }

  bool read_items_json(NodeId id) {
    auto empty = empty_container(']', "EOF while parsing a list");
    if (!empty) return false;
    if (*empty) return true;
    for (std::uint32_t i = 0;; ++i) {
      if (!read_json_value(Slot{{JsonLabelKind::index, i}, id, false})) return false;
      After a = after_entry(']', "EOF while parsing a list", "expected `,` or `]`");
      if (a == After::error) return false;
      if (a == After::done) return true;
    }
  }

  bool read_members_json2(NodeId id) {
    auto empty = empty_container('}', "EOF while parsing an object");
    if (!empty) return false;
    if (*empty) return true;
    for (;;) {
      auto key = read_key();
      if (!key) return false;
      auto got = read_json2_value(Slot{{JsonLabelKind::member, *key}, id, true});
      if (!got) return false;
      if (auto* scalar = std::get_if<Value>(&*got)) {
        tree_.nodes[id].members.emplace_back(*key, std::move(*scalar));
      } else if (auto* list = std::get_if<List>(&*got)) {
        tree_.nodes[id].members.emplace_back(*key, list_value(std::move(*list)));
      }
      After a = after_entry('}', "EOF while parsing an object", "expected `,` or `}`");
      if (a == After::error) return false;
      if (a == After::done) return true;
    }
  }

  std::optional<Json2Result> read_items_json2(const Slot& slot) {
    bool deferred = slot.parent.has_value() && slot.member_value;
    std::optional<NodeId> node;
    if (!deferred) node = add_json_node(tree_, slot.label, JsonNodeKind::array, Value::null(), slot.parent);
    std::vector<std::pair<std::uint64_t, Value>> buffer;
    auto empty = empty_container(']', "EOF while parsing a list");
    if (!empty) return std::nullopt;
    if (!*empty) {
      for (std::uint32_t i = 0;; ++i) {
        auto got = read_json2_value(Slot{{JsonLabelKind::index, i}, node ? *node : placeholder_parent, false});
        if (!got) return std::nullopt;
        if (auto* scalar = std::get_if<Value>(&*got)) {
          buffer.emplace_back(i, std::move(*scalar));
        } else if (auto* child = std::get_if<NodeId>(&*got)) {
          if (!node) node = add_json_node(tree_, slot.label, JsonNodeKind::array, Value::null(), slot.parent);
          adopt_json_node(tree_, *child, *node);
        }
        After a = after_entry(']', "EOF while parsing a list", "expected `,` or `]`");
        if (a == After::error) return std::nullopt;
        if (a == After::done) break;
      }
    }
    if (!node) {
      List values;
      values.reserve(buffer.size());
      for (auto& entry : buffer) values.push_back(std::move(entry.second));
      return Json2Result(std::move(values));
    }
    JsonNode& array = tree_.nodes[*node];
    if (!slot.parent && array.children.empty()) {
      List values;
      values.reserve(buffer.size());
      for (auto& entry : buffer) values.push_back(std::move(entry.second));
      array.value = list_value(std::move(values));
    } else {
      array.items = std::move(buffer);
    }
    return Json2Result(*node);
  }

  std::optional<Value> read_scalar(JsonNodeKind& kind) {
    char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      auto s = read_string_body();
      if (!s) return std::nullopt;
      kind = JsonNodeKind::string;
      return Value::text(std::move(*s));
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      kind = JsonNodeKind::number;
      return read_number();
    }
    if (c == 't' || c == 'f' || c == 'n') {
      std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      for (char expected : word) {
        if (at_end()) return fail("EOF while parsing a value", text_.size()), std::nullopt;
        if (text_[pos_] != expected) return fail("expected ident", pos_), std::nullopt;
        ++pos_;
      }
      if (c == 'n') {
        kind = JsonNodeKind::null;
        return Value::null();
      }
      kind = JsonNodeKind::boolean;
      return Value::boolean(c == 't');
    }
    fail("expected value", pos_);
    return std::nullopt;
  }

  bool is_digit(std::size_t i) const { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; }

  bool need_digit() {
    if (at_end()) return fail("EOF while parsing a value", text_.size());
    if (!is_digit(pos_)) return fail("invalid number", pos_);
    return true;
  }

  std::optional<Value> read_number() {
    std::size_t start = pos_;
    bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (!need_digit()) return std::nullopt;
    std::size_t int_start = pos_;
    if (text_[pos_] == '0') {
      ++pos_;
      if (is_digit(pos_)) return fail("invalid number", pos_), std::nullopt;
    } else {
      while (is_digit(pos_)) ++pos_;
    }
    std::size_t int_end = pos_;
    bool is_float = false;
    std::size_t frac_start = pos_, frac_end = pos_;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      is_float = true;
      ++pos_;
      if (!need_digit()) return std::nullopt;
      frac_start = pos_;
      while (is_digit(pos_)) ++pos_;
      frac_end = pos_;
    }
    std::int64_t exponent = 0;
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      bool exp_negative = false;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
        exp_negative = text_[pos_] == '-';
        ++pos_;
      }
      if (!need_digit()) return std::nullopt;
      while (is_digit(pos_)) {
        if (exponent < 1000000) exponent = exponent * 10 + (text_[pos_] - '0');
        ++pos_;
      }
      if (exp_negative) exponent = -exponent;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (!is_float) {
      if (negative) {
        if (int_end - int_start == 1 && text_[int_start] == '0') return Value::real(-0.0);
        std::int64_t n = 0;
        auto r = std::from_chars(first, last, n);
        if (r.ec == std::errc{} && r.ptr == last) return Value::integer(n);
      } else {
        std::uint64_t n = 0;
        auto r = std::from_chars(first, last, n);
        if (r.ec == std::errc{} && r.ptr == last) {
          if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Value::integer(static_cast<std::int64_t>(n));
          return Value::real(static_cast<double>(n));
        }
      }
    }
    double x = 0.0;
    auto r = std::from_chars(first, last, x);
    if (r.ec == std::errc{} && r.ptr == last) return Value::real(x);
    if (r.ec == std::errc::result_out_of_range) {
      // from_chars reports underflow and overflow alike: the decimal magnitude decides.
      std::int64_t magnitude = exponent;
      std::size_t lead = int_start;
      while (lead < int_end && text_[lead] == '0') ++lead;
      if (lead < int_end) {
        magnitude += static_cast<std::int64_t>(int_end - lead);
      } else {
        std::size_t f = frac_start;
        while (f < frac_end && text_[f] == '0') ++f;
        if (f == frac_end) return Value::real(negative ? -0.0 : 0.0);
        magnitude -= static_cast<std::int64_t>(f - frac_start);
      }
      if (magnitude <= 0) return Value::real(negative ? -0.0 : 0.0);
    }
    fail("number out of range", start);
    return std::nullopt;
  }

  int hex_digit(char c) const {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::optional<std::uint32_t> read_hex4() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return fail("EOF while parsing a string", text_.size()), std::nullopt;
      int d = hex_digit(text_[pos_]);
      if (d < 0) return fail("unexpected end of hex escape", pos_), std::nullopt;
      v = v * 16 + static_cast<std::uint32_t>(d);
      ++pos_;
    }
    return v;
  }


  // Just past the opening quote; ends past the closing one.
  std::optional<std::string> read_string_body() {
    std::string out;
    for (;;) {
      if (at_end()) return fail("EOF while parsing a string", text_.size()), std::nullopt;
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20)
        return fail("control character (\\u0000-\\u001F) found while parsing a string", pos_), std::nullopt;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      ++pos_;
      if (at_end()) return fail("EOF while parsing a string", text_.size()), std::nullopt;
      char e = text_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto high = read_hex4();
          if (!high) return std::nullopt;
          std::uint32_t cp = *high;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("invalid unicode code point", pos_ - 1), std::nullopt;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
              if (at_end()) return fail("EOF while parsing a string", text_.size()), std::nullopt;
              return fail("lone leading surrogate in hex escape", pos_), std::nullopt;
            }
            pos_ += 2;
            auto low = read_hex4();
            if (!low) return std::nullopt;
            if (*low < 0xDC00 || *low > 0xDFFF) return fail("lone leading surrogate in hex escape", pos_ - 1), std::nullopt;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          return fail("invalid escape", pos_ - 1), std::nullopt;
      }
    }
  }

  std::string_view text_;
  JsonTree& tree_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

JsonError make_error(std::string_view text, const Failure& f) {
  std::size_t at = f.at < text.size() ? f.at : text.size();
  std::uint64_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  std::uint64_t column = f.at < text.size() ? at - line_start + 1 : at - line_start;
  return JsonError{f.message, line, column};
}

// Reads one value into `slot` and checks that only blanks follow.
bool read_one(Reader& reader, bool json2, const Slot& slot, JsonTree& tree, NodeId line_index) {
  if (json2) {
    auto got = reader.read_json2_value(slot);
    if (!got) return false;
    if (auto* scalar = std::get_if<Value>(&*got)) tree.nodes[*slot.parent].items.emplace_back(line_index, std::move(*scalar));
  } else if (!reader.read_json_value(slot)) {
    return false;
  }
  reader.skip_blank();
  if (!reader.at_end()) return reader.fail("trailing characters", reader.pos());
  return true;
}

}  // namespace

std::string JsonError::text() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

NodeId add_json_node(JsonTree& tree, JsonLabel label, JsonNodeKind kind, Value value, std::optional<NodeId> parent) {
  NodeId id = tree.nodes.size();
  JsonNode node;
  node.parent = parent;
  node.value = std::move(value);
  node.label = label;
  node.kind = kind;
  tree.nodes.push_back(std::move(node));
  if (parent && *parent < id) tree.nodes[*parent].children.push_back(id);
  return id;
}

void adopt_json_node(JsonTree& tree, NodeId child, NodeId parent) {
  if (child >= tree.nodes.size() || parent >= tree.nodes.size()) return;
  JsonNode& node = tree.nodes[child];
  if (node.parent == parent) return;
  if (node.parent && *node.parent < tree.nodes.size()) {
    auto& siblings = tree.nodes[*node.parent].children;
    std::erase(siblings, child);
  }
  node.parent = parent;
  tree.nodes[parent].children.push_back(child);
}

std::expected<JsonTree, JsonError> parse_json_tree_text(std::string_view text, bool json2) {
  JsonTree tree;
  tree.json2 = json2;
  Reader reader(text, tree);
  Slot root{{JsonLabelKind::none, 0}, std::nullopt, false};
  bool ok = read_one(reader, json2, root, tree, 0);
  if (!ok) return std::unexpected(make_error(text, *reader.failure));
  return tree;
}

std::expected<JsonTree, JsonError> parse_json_lines_tree(std::string_view text, bool json2) {
  JsonTree tree;
  tree.json2 = json2;
  add_json_node(tree, {JsonLabelKind::none, 0}, JsonNodeKind::array, Value::null(), std::nullopt);
  std::uint32_t k = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (end != text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = next;
    if (trim_white_space(line).empty()) continue;
    Reader reader(line, tree);
    Slot slot{{JsonLabelKind::index, k}, NodeId{0}, false};
    if (!read_one(reader, json2, slot, tree, k)) return std::unexpected(make_error(line, *reader.failure));
    ++k;
  }
  return tree;
}


std::expected<JsonAdapter, JsonError> parse_json_node_text(std::string_view text, bool json2) {
  auto tree = parse_json_tree_text(text, json2);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return JsonAdapter(std::move(*tree));
}

std::expected<JsonAdapter, JsonError> parse_json_document(std::string_view text) {
  return parse_json_node_text(text, false);
}

std::expected<JsonAdapter, JsonError> parse_json_lines(std::string_view text, bool json2) {
  auto tree = parse_json_lines_tree(text, json2);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return JsonAdapter(std::move(*tree));
}

}  // namespace nilvo
