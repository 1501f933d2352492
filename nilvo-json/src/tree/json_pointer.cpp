// JSON Pointers, fragment decoding and node paths, all over label texts.

#include "nilvo-json/src/tree/json_adapter.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/ascii.hpp"

#include <algorithm>

namespace nilvo {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Resuming past the inserted text keeps a replacement from being matched again.
    at += to.size();
  }
}

}  // namespace

std::optional<NodeId> resolve_json_pointer(const JsonTree& tree, std::string_view pointer) {
  if (tree.nodes.empty()) return std::nullopt;
  // The empty pointer is the root itself, whereas "/" asks for a child whose label is empty.
  if (pointer.empty()) return tree.root;
  if (pointer.front() != '/') return std::nullopt;
  NodeId at = tree.root;
  std::string_view rest = pointer.substr(1);
  for (;;) {
    std::size_t slash = rest.find('/');
    std::string token(rest.substr(0, slash));
    replace_all(token, "~1", "/");
    // "~0" must come last: "~01" becomes "~1" here, but the other order would go on to turn it
    // into "/".
    replace_all(token, "~0", "~");
    std::optional<NodeId> next;
    for (NodeId child : tree.nodes[at].children) {
      // Among children with equal labels, the first in child order wins.
      if (json_label_is(tree, child, token)) {
        next = child;
        break;
      }
    }
    // The id indexes `nodes` on the next round, so one out of range counts as no match.
    if (!next || *next >= tree.nodes.size()) return std::nullopt;
    at = *next;
    if (slash == std::string_view::npos) return at;
    rest = rest.substr(slash + 1);
  }
}

std::string percent_decode_fragment(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An incomplete or non-hex triple stays as written; "%2F" gives 2 * 16 + 15 = 47, a slash.
    if (text[i] == '%' && i + 2 < text.size() && ascii_hex_value(text[i + 1]) >= 0 && ascii_hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(ascii_hex_value(text[i + 1]) * 16 + ascii_hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  // Checked only once all bytes are decoded, since one character may span several triples, as in
  // "%C3%A9".
  if (utf8_valid_up_to(bytes) == bytes.size()) return bytes;
  return to_utf8(to_code_points(bytes));
}

std::string json_node_path(const JsonTree& tree, NodeId node) {
  std::vector<std::string> labels;
  // Bounded by the node count, so a damaged parent chain cannot loop forever.
  for (std::size_t steps = 0; node < tree.nodes.size() && steps <= tree.nodes.size(); ++steps) {
    const JsonNode& n = tree.nodes[node];
    if (!n.parent) break;
    if (auto label = json_label_text(tree, node)) labels.push_back(std::move(*label));
    node = *n.parent;
  }
  // An id outside the tree also ends up here and reads like the root.
  if (labels.empty()) return "/";
  std::string path;
  // The labels were gathered from the node upwards, so they are joined in reverse.
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    path += '/';
    path += *it;
  }
  return path;
}

}  // namespace nilvo
