#include "nilvo-redis/src/keys/keys.hpp"

#include "nilvo-redis/src/client/convert.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace nilvo {

std::expected<std::vector<std::string>, std::string> walk_redis_keys(RedisConnection& connection,
                                                                     const std::optional<std::string>& pattern,
                                                                     std::uint64_t byte_bound, std::uint64_t page_bound) {
  std::vector<std::string> keys;
  std::unordered_set<std::uint64_t> sent;
  std::uint64_t cursor = 0;
  std::uint64_t bytes = 0;
  while (true) {
    if (sent.size() == page_bound)
      return std::unexpected("SCAN sent more than " + std::to_string(page_bound) + " pages");
    sent.insert(cursor);
    const std::string cursor_text = std::to_string(cursor);
    std::vector<std::string_view> arguments{cursor_text, "COUNT", "1000"};
    if (pattern) {
      arguments.push_back("MATCH");
      arguments.push_back(*pattern);
    }
    auto reply = connection.command("SCAN", arguments);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto page = reply_to_scan_page(std::move(*reply));
    if (!page) return std::unexpected(std::move(page.error()));
    for (std::string& key : page->second) {
      bytes += key.size() + redis_key_slot;
      if (bytes > byte_bound)
        return std::unexpected("the key space passes " + std::to_string(byte_bound) +
                               " bytes of keys \u2014 narrow it with '?scan=PATTERN'");
      keys.push_back(std::move(key));
    }
    cursor = page->first;
    if (cursor == 0) return keys;
    if (sent.contains(cursor)) return std::unexpected("SCAN returned cursor " + std::to_string(cursor) + " a second time");
  }
}

RedisKeyTree build_key_tree(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  RedisKeyTree tree;
  tree.keys = std::move(keys);
  tree.nodes.push_back(RedisNode{});
  tree.key_index.reserve(tree.keys.size());
  // Sorted keys share their prefixes with the keys just before them, but a
  // prefix can come back after a longer sibling ("a", "a-c", "a:b"). Keys
  // that begin with the same bytes stand together, so a prefix made before
  // that begins this key also begins the key before it: the prefixes made so
  // far that begin the key before, nested and by length, are all a key may
  // share, and those that do not begin this one are dropped.
  struct OpenPrefix {
    std::size_t length = 0;
    NodeId node = 0;
  };
  std::vector<OpenPrefix> open;
  std::string_view previous;
  for (std::size_t k = 0; k < tree.keys.size(); ++k) {
    const std::string_view key = tree.keys[k];
    const std::size_t common =
        static_cast<std::size_t>(std::mismatch(key.begin(), key.begin() + std::min(key.size(), previous.size()),
                                               previous.begin())
                                     .first -
                                 key.begin());
    while (!open.empty() && open.back().length > common) open.pop_back();
    previous = key;
    NodeId current = 0;
    std::size_t start = 0;
    std::size_t depth = 0;
    while (true) {
      const std::size_t end = std::min(key.find(':', start), key.size());
      while (depth < open.size() && open[depth].length < end) ++depth;
      if (depth < open.size() && open[depth].length == end) {
        current = open[depth].node;
      } else {
        RedisNode node;
        node.parent = current;
        node.kind = RedisNode::Kind::Key;
        node.label = std::string(key.substr(start, end - start));
        const NodeId id = tree.nodes.size();
        tree.nodes.push_back(std::move(node));
        open.insert(open.begin() + static_cast<std::ptrdiff_t>(depth), OpenPrefix{end, id});
        current = id;
      }
      ++depth;
      if (end == key.size()) break;
      start = end + 1;
    }
    tree.nodes[current].key = k;
    tree.key_index.emplace(key, current);
  }
  for (NodeId id = 1; id < tree.nodes.size(); ++id) {
    auto& list = tree.nodes[*tree.nodes[id].parent].children;
    if (!list) list.emplace();
    list->push_back(id);
  }
  // Sorted keys give most lists in label order already ("a-b" before "a:x" is
  // the exception), so only the others are sorted.
  const auto by_label = [&](NodeId a, NodeId b) { return *tree.nodes[a].label < *tree.nodes[b].label; };
  for (RedisNode& node : tree.nodes) {
    if (!node.children || std::is_sorted(node.children->begin(), node.children->end(), by_label)) continue;
    std::stable_sort(node.children->begin(), node.children->end(), by_label);
  }
  return tree;
}

}  // namespace nilvo
