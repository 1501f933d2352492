#include "nilvo-serve/src/frames/frames.hpp"

#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-serve/src/values/values.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-time/src/text/text.hpp"
#include "tulm/src/lexer/lexer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- encoding

namespace {

// One leaf; a refused text is tried once more as a JSON string literal.
void assign_serve_leaf(TulmBuilder& builder, const std::string& namepath, std::string_view type,
                       std::string_view text, bool retry_as_json) {
  if (builder_assign(builder, namepath, type, text)) return;
  if (!retry_as_json) return;
  std::string literal;
  append_json_quote(text, literal);
  (void)builder_assign(builder, namepath, "str-json", literal);
}

void encode_serve_array(TulmBuilder& builder, std::string_view ns, std::string_view key, const Document& array) {
  const std::string inner = std::string(ns) + "/" + std::string(key);
  const DocumentItems items = array.as_array();
  for (std::size_t i = 0; i < items.size(); ++i) encode_serve_entry(builder, inner, std::to_string(i), items[i]);
  assign_serve_leaf(builder, inner + "::kind", "str", "list", false);
}

}  // namespace

void encode_serve_entry(TulmBuilder& builder, std::string_view ns, std::string_view key, const Document& value) {
  const std::string namepath = std::string(ns) + "::" + std::string(key);
  switch (value.kind()) {
    case DocumentKind::Null: assign_serve_leaf(builder, namepath, "null", "", false); return;
    case DocumentKind::Boolean: assign_serve_leaf(builder, namepath, "bool", value.as_bool() ? "true" : "false", false); return;
    case DocumentKind::Integer:
    case DocumentKind::Unsigned: assign_serve_leaf(builder, namepath, "int", document_compact_json(value), false); return;
    case DocumentKind::Float: assign_serve_leaf(builder, namepath, "float", document_compact_json(value), false); return;
    case DocumentKind::String: assign_serve_leaf(builder, namepath, "str", value.as_string(), true); return;
    case DocumentKind::DateTime: assign_serve_leaf(builder, namepath, "str", value.as_date_time(), true); return;
    case DocumentKind::Array: encode_serve_array(builder, ns, key, value); return;
    case DocumentKind::Object: break;
  }
  const Document* type = reply_member(value, "t");
  const Document* v = reply_member(value, "v");
  if (type != nullptr && type->is(DocumentKind::String) && v != nullptr) {
    const std::string_view t = type->as_string();
    if (t == "int" || t == "str" || t == "bool" || t == "float") {
      const std::string text = v->is(DocumentKind::String) ? std::string(v->as_string()) : document_compact_json(*v);
      assign_serve_leaf(builder, namepath, t, text, true);
      return;
    }
    if (t == "list" && v->is(DocumentKind::Array)) {
      encode_serve_array(builder, ns, key, *v);
      return;
    }
  }
  const std::string inner = std::string(ns) + "/" + std::string(key);
  for (const DocumentMember& member : value.as_object()) encode_serve_entry(builder, inner, member.name.view(), member.value);
}

std::string encode_serve_frame(const Document& message) {
  TulmBuilder builder;
  if (message.is(DocumentKind::Object))
    for (const DocumentMember& member : message.as_object()) encode_serve_entry(builder, "/@serve", member.name.view(), member.value);
  return builder_finish(builder);
}

// ---------------------------------------------------------------- decoding

namespace {

// The message as the frame's lines build it: objects whose fields keep their
// first place when set again, indexed by name once they grow.
struct FrameObject;

struct FrameSlot {
  std::string key;
  Document leaf;
  std::unique_ptr<FrameObject> object;  // set for an object, else the leaf counts
};

struct FrameObject {
  std::vector<FrameSlot> slots;
  std::unordered_map<std::string, std::size_t, KeyedTextHash, std::equal_to<>> index;

  FrameSlot* find(std::string_view key) {
    if (index.empty()) {
      for (FrameSlot& slot : slots)
        if (slot.key == key) return &slot;
      return nullptr;
    }
    const auto found = index.find(key);
    return found == index.end() ? nullptr : &slots[found->second];
  }

  FrameSlot& add(std::string_view key) {
    constexpr std::size_t indexed_past = 8;
    slots.push_back(FrameSlot{std::string(key), Document(), nullptr});
    if (slots.size() > indexed_past) {
      if (index.empty())
        for (std::size_t i = 0; i < slots.size(); ++i) index.emplace(slots[i].key, i);
      else
        index.emplace(slots.back().key, slots.size() - 1);
    }
    return slots.back();
  }
};

std::unexpected<ServeError> frame_failure(std::string_view what) {
  return std::unexpected(ServeError::protocol("dulm frame: " + std::string(what)));
}

std::optional<std::int64_t> read_frame_integer(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.empty() || !is_ascii_digit(text.front())) return std::nullopt;
  }
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::optional<double> read_frame_float(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  }
  double x = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(x)) return std::nullopt;
  return x;
}

Document frame_leaf_value(std::string_view type, std::string_view text) {
  if (type == "int") {
    const auto n = read_frame_integer(trim_white_space(text));
    return n ? Document::integer(*n) : Document();
  }
  if (type == "null") return Document();
  if (type == "bool") return Document::boolean(trim_white_space(text) == "true");
  if (type == "float") {
    const auto x = read_frame_float(trim_white_space(text));
    return x ? Document::real(*x) : Document();
  }
  if (type == "str-json") {
    if (auto read = read_json_document(text); read && read->is(DocumentKind::String)) return std::move(*read);
  }
  return Document::string(text);
}

// The head without the sigil of its operator ("+:", ":", "+", ";").
std::string_view frame_head(std::string_view key) {
  if (key.ends_with("+:")) return key.substr(0, key.size() - 2);
  if (key.ends_with(':') || key.ends_with('+') || key.ends_with(';')) return key.substr(0, key.size() - 1);
  return key;
}

Document frame_document(FrameObject& object) {
  DocumentObject members;
  members.reserve(object.slots.size());
  for (FrameSlot& slot : object.slots)
    members.push_back(DocumentMember{slot.key, slot.object ? frame_document(*slot.object) : std::move(slot.leaf)});
  return Document::object(std::move(members));
}

// A list object's index: "+" at most once, then digits, within 64 bits.
std::optional<std::uint64_t> list_index(std::string_view key) {
  if (key.starts_with('+')) key.remove_prefix(1);
  if (key.empty()) return std::nullopt;
  for (char c : key)
    if (!is_ascii_digit(c)) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
  if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return n;
}

Document copy_frame_scalar(const Document& d) {
  switch (d.kind()) {
    case DocumentKind::Null: return Document();
    case DocumentKind::Boolean: return Document::boolean(d.as_bool());
    case DocumentKind::Integer: return Document::integer(d.as_int());
    case DocumentKind::Unsigned: return Document::unsigned_integer(d.as_uint());
    case DocumentKind::Float: return Document::real(d.as_float());
    case DocumentKind::String: return Document::string(d.as_string());
    case DocumentKind::DateTime: return Document::date_time(d.as_date_time());
    case DocumentKind::Array:
    case DocumentKind::Object: break;
  }
  return Document();
}

}  // namespace

Document restore_lists(const Document& value) {
  if (value.is(DocumentKind::Array)) {
    DocumentArray items;
    items.reserve(value.as_array().size());
    for (const Document& item : value.as_array()) items.push_back(restore_lists(item));
    return Document::array(std::move(items));
  }
  if (!value.is(DocumentKind::Object)) return copy_frame_scalar(value);
  const DocumentMembers members = value.as_object();
  bool is_list = false;
  std::vector<std::pair<std::uint64_t, const Document*>> entries;
  for (const DocumentMember& member : members) {
    if (member.name.view() == "kind") {
      is_list = member.value.is(DocumentKind::String) && member.value.as_string() == "list";
      if (!is_list) break;
      continue;
    }
    const auto index = list_index(member.name.view());
    if (!index) {
      entries.clear();
      is_list = false;
      break;
    }
    entries.emplace_back(*index, &member.value);
  }
  // "kind" may stand anywhere among the indexes; it must be there and be "list".
  if (is_list && entries.size() + 1 != members.size()) is_list = false;
  if (is_list) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    DocumentArray items;
    items.reserve(entries.size());
    for (const auto& entry : entries) items.push_back(restore_lists(*entry.second));
    return Document::array(std::move(items));
  }
  DocumentObject out;
  out.reserve(members.size());
  for (const DocumentMember& member : members) out.push_back(DocumentMember{member.name.view(), restore_lists(member.value)});
  return Document::object(std::move(out));
}

std::expected<Document, ServeError> decode_serve_frame(std::string_view frame) {
  auto tokens = lex_tulm(frame, LexProfile::Data);
  if (!tokens) return frame_failure(lex_error_debug(tokens.error()));
  FrameObject message;
  std::vector<std::string_view> segments;
  for (const TokenAt& at : *tokens) {
    if (at.token.kind != TokenKind::Content) continue;
    const std::string_view head = frame_head(at.token.text);
    if (!head.starts_with('!')) continue;
    const std::size_t quote = head.find('\'');
    if (quote == std::string_view::npos) continue;
    std::string_view type = head.substr(1, quote - 1);
    type = type.substr(0, type.find_first_of("?#"));
    const std::string_view namepath = head.substr(quote + 1);
    if (!namepath.starts_with("/@serve")) continue;
    const std::string_view rest = namepath.substr(7);
    const std::size_t terminal = rest.rfind("::");
    if (terminal == std::string_view::npos) continue;
    const std::string_view field = rest.substr(terminal + 2);
    segments.clear();
    for (std::string_view path = rest.substr(0, terminal); !path.empty();) {
      const std::size_t slash = path.find('/');
      const std::string_view segment = path.substr(0, slash);
      if (!segment.empty()) segments.push_back(segment);
      if (slash == std::string_view::npos) break;
      path.remove_prefix(slash + 1);
    }
    // The message and each namespace are one level of the document model.
    if (segments.size() + 1 > kMaxDocumentDepth)
      return frame_failure("nesting deeper than " + std::to_string(kMaxDocumentDepth) + " levels");
    FrameObject* at_object = &message;
    for (std::string_view segment : segments) {
      FrameSlot* slot = at_object->find(segment);
      if (slot == nullptr) {
        slot = &at_object->add(segment);
        slot->object = std::make_unique<FrameObject>();
      } else if (!slot->object) {
        return frame_failure("path collision");
      }
      at_object = slot->object.get();
    }
    Document value = frame_leaf_value(type, at.token.value);
    FrameSlot* slot = at_object->find(field);
    if (slot == nullptr) slot = &at_object->add(field);
    slot->object.reset();
    slot->leaf = std::move(value);
  }
  return restore_lists(frame_document(message));
}

}  // namespace nilvo
