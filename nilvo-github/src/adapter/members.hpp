#pragma once

// Reading a GitHub record's members in place, and naming a repository in a
// request path; shared by the tree, the values and the links.

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo::github {

inline const Document* member(const Document* json, std::string_view name) {
  if (json == nullptr || !json->is(DocumentKind::Object)) return nullptr;
  for (const DocumentMember& m : json->as_object())
    if (m.name == name) return &m.value;
  return nullptr;
}

// An entry's member as its own record, sharing the entry's ownership.
inline std::shared_ptr<const Document> part_of(const std::shared_ptr<const Document>& entry, std::string_view name) {
  const Document* found = member(entry.get(), name);
  return found == nullptr ? nullptr : std::shared_ptr<const Document>(entry, found);
}

inline std::optional<std::string_view> string_member(const Document* json, std::string_view name) {
  const Document* value = member(json, name);
  if (value == nullptr || !value->is(DocumentKind::String)) return std::nullopt;
  return value->as_string();
}

// A JSON integer within the signed 64-bit range.
inline std::optional<std::int64_t> integer_member(const Document* json, std::string_view name) {
  const Document* value = member(json, name);
  if (value == nullptr) return std::nullopt;
  if (value->is(DocumentKind::Integer)) return value->as_int();
  if (value->is(DocumentKind::Unsigned) && value->as_uint() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(value->as_uint());
  return std::nullopt;
}

// An optional sign and ASCII digits, within 64 signed bits.
inline std::optional<std::int64_t> decimal_step(std::string_view name) {
  std::string_view digits = name;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Read with the sign so the signed minimum fits.
  const std::string signed_text = (negative ? "-" : "") + std::string(digits);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), n);
  if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return n;
}

// A node of a labelled arena with its kind, key and record.
template <typename Node, typename Kind>
Node made_node(Kind kind, std::size_t parent, std::string label, std::string key,
               std::shared_ptr<const Document> json) {
  Node made;
  made.parent = parent;
  made.label = std::move(label);
  made.kind = kind;
  made.key = std::move(key);
  made.json = std::move(json);
  return made;
}

// A labelled arena's name, name test and parent, none past its end.
template <typename Node>
std::optional<std::string> label_at(const std::vector<Node>& nodes, std::size_t node) {
  if (node >= nodes.size()) return std::nullopt;
  return nodes[node].label;
}

template <typename Node>
bool label_is(const std::vector<Node>& nodes, std::size_t node, std::string_view text) {
  return node < nodes.size() && nodes[node].label && *nodes[node].label == text;
}

template <typename Node>
decltype(Node::parent) parent_at(const std::vector<Node>& nodes, std::size_t node) {
  if (node >= nodes.size()) return std::nullopt;
  return nodes[node].parent;
}

// "/" and the labels from the root down; parents always have lower ids, so the walk ends.
template <typename Node>
std::string labelled_path(const std::vector<Node>& nodes, std::size_t node) {
  std::vector<std::string_view> labels;
  for (std::size_t at = node; at < nodes.size() && nodes[at].parent; at = *nodes[at].parent) {
    if (nodes[at].label) labels.push_back(*nodes[at].label);
    if (*nodes[at].parent >= at) break;
  }
  std::string out;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    out += '/';
    out += *it;
  }
  return out.empty() ? "/" : out;
}

inline bool is_true(const Document* json, std::string_view name) {
  const Document* value = member(json, name);
  return value != nullptr && value->is(DocumentKind::Boolean) && value->as_bool();
}

// A property name's JSON pointer in a table of (name, pointer) rows.
using Row = std::pair<std::string_view, std::string_view>;
template <std::size_t N>
std::optional<std::string_view> pointer_of(const std::array<Row, N>& rows, std::string_view name) {
  for (const Row& row : rows)
    if (row.first == name) return row.second;
  return std::nullopt;
}

// "/repos/OWNER/NAME": owner and name escaped apart.
inline std::string repo_path(std::string_view full) {
  const std::size_t slash = full.find('/');
  if (slash == std::string_view::npos) return "/repos/" + percent_encode_segment(full);
  return "/repos/" + percent_encode_segment(full.substr(0, slash)) + "/" + percent_encode_segment(full.substr(slash + 1));
}

}  // namespace nilvo::github
