// The compact element tree made from a finished sink, and the one walk that
// indexes its text.

#include "nilvo-html/src/tree/html_tree.hpp"

#include "nilvo-base/src/memory/memory.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace nilvo {

namespace {

constexpr std::size_t text_block_bytes = 64 * 1024;

}  // namespace

char* HtmlTextStore::room_for(std::size_t size) {
  if (size > left_) {
    // A long text gets a block of its own; the current block stays open.
    if (size > text_block_bytes / 4) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
      held_ += size;
      return blocks_.back().get();
    }
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(text_block_bytes));
    held_ += text_block_bytes;
    cursor_ = blocks_.back().get();
    left_ = text_block_bytes;
  }
  char* at = cursor_;
  cursor_ += size;
  left_ -= size;
  return at;
}

std::string_view HtmlTextStore::keep(std::string_view text) {
  if (text.empty()) return {};
  char* at = room_for(text.size());
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

std::string_view HtmlTextStore::extend(std::string_view run, std::string_view more) {
  if (more.empty()) return run;
  if (!run.empty() && run.data() + run.size() == cursor_ && more.size() <= left_) {
    std::memcpy(cursor_, more.data(), more.size());
    cursor_ += more.size();
    left_ -= more.size();
    return {run.data(), run.size() + more.size()};
  }
  // Copied once with as much room again, so a run written in many pieces
  // is copied a logarithmic number of times.
  const std::size_t size = run.size() + more.size();
  const std::size_t room = std::max(size * 2, text_block_bytes);
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(room));
  held_ += room;
  char* at = blocks_.back().get();
  std::memcpy(at, run.data(), run.size());
  std::memcpy(at + run.size(), more.data(), more.size());
  cursor_ = at + size;
  left_ = room - size;
  return {at, size};
}

void* HtmlListStore::room_for(std::size_t size, std::size_t align) {
  const std::size_t skip = (align - reinterpret_cast<std::uintptr_t>(cursor_) % align) % align;
  if (cursor_ == nullptr || size + skip > left_) {
    constexpr std::size_t unit = sizeof(std::max_align_t);
    // A long list gets a block of its own; the current block stays open.
    if (size > text_block_bytes / 4) {
      blocks_.push_back(std::make_unique_for_overwrite<std::max_align_t[]>((size + unit - 1) / unit));
      held_ += size;
      return blocks_.back().get();
    }
    blocks_.push_back(std::make_unique_for_overwrite<std::max_align_t[]>(text_block_bytes / unit));
    held_ += text_block_bytes;
    cursor_ = reinterpret_cast<char*>(blocks_.back().get());
    left_ = text_block_bytes;
  } else {
    cursor_ += skip;
    left_ -= skip;
  }
  char* at = cursor_;
  cursor_ += size;
  left_ -= size;
  return at;
}

namespace {

template <typename T>
std::span<const T> keep_list(HtmlListStore& store, const std::vector<T>& items) {
  return store.keep(std::span<const T>(items));
}

}  // namespace

HtmlTree build_html_tree(HtmlSink sink) {
  HtmlTree tree;
  tree.names = std::move(sink.names);

  const HtmlChild top_slot = HtmlElementSlot{0};
  const NodeId top_id = 1;
  HtmlNode root;
  root.content = tree.lists.keep(std::span<const HtmlChild>(&top_slot, 1));
  tree.nodes.push_back(root);

  std::optional<SinkNodeId> top;
  for (const SinkChild& c : sink.nodes.empty() ? std::vector<SinkChild>{} : sink.nodes[0].children) {
    const auto* ref = std::get_if<SinkNodeRef>(&c);
    if (ref && ref->id < sink.nodes.size() && sink.nodes[static_cast<std::size_t>(ref->id)].is_comment == 0) {
      top = ref->id;
      break;
    }
  }
  if (!top) return tree;

  const std::optional<std::uint32_t> id_name = name_table_lookup(tree.names, "id");
  // Every list is sized once: the sink's count bounds the nodes, each node's
  // children bound its content and elements.
  tree.nodes.reserve(sink.nodes.size());
  struct Entry {
    SinkNodeId sink_id;
    NodeId parent;
  };
  std::vector<Entry> stack{{*top, 0}};
  std::vector<SinkNodeId> noted;
  std::vector<HtmlAttr> attrs;
  std::vector<HtmlChild> content;
  // Each node's elements, known once its children are numbered.
  std::vector<std::vector<NodeId>> elements(1);
  while (!stack.empty()) {
    Entry e = stack.back();
    stack.pop_back();
    SinkNode& s = sink.nodes[static_cast<std::size_t>(e.sink_id)];
    HtmlNode node;
    node.parent = e.parent;
    node.name = name_table_intern(tree.names, s.name ? std::string_view(s.name->local) : std::string_view{});
    attrs.clear();
    for (const SinkAttr& a : s.attrs) attrs.push_back(HtmlAttr{a.name, tree.texts.keep(a.value)});
    std::vector<SinkAttr>().swap(s.attrs);
    node.attrs = keep_list(tree.lists, attrs);
    content.clear();
    noted.clear();
    for (SinkChild& c : s.children) {
      if (auto* run = std::get_if<SinkTextRun>(&c)) {
        content.push_back(HtmlTextRun{tree.texts.keep(run->text)});
        std::string().swap(run->text);
        continue;
      }
      SinkNodeId child = std::get<SinkNodeRef>(c).id;
      if (child >= sink.nodes.size() || sink.nodes[static_cast<std::size_t>(child)].is_comment != 0) continue;
      content.push_back(HtmlElementSlot{noted.size()});
      noted.push_back(child);
    }
    node.content = keep_list(tree.lists, content);
    const NodeId id = tree.nodes.size();
    if (id_name) {
      for (const HtmlAttr& a : node.attrs) {
        if (a.name != *id_name) continue;
        tree.ids.try_emplace(std::string(a.value), id);
        break;
      }
    }
    tree.nodes.push_back(node);
    elements.emplace_back().reserve(noted.size());
    elements[static_cast<std::size_t>(e.parent)].push_back(id);
    for (auto it = noted.rbegin(); it != noted.rend(); ++it) stack.push_back(Entry{*it, id});
  }
  for (std::size_t at = 1; at < tree.nodes.size(); ++at)
    tree.nodes[at].elements = tree.lists.keep(std::move(elements[at]));
  tree.nodes[0].elements = tree.lists.keep(std::span<const NodeId>(&top_id, 1));
  return tree;
}

namespace {

// The name last met in each of a few slots, so the common names of a page
// skip the hash; a miss is an ordinary lookup. Positions never change, so a
// slot stays right.
class RecentNames {
 public:
  std::uint32_t intern(NameTable& table, std::string_view name) {
    if (name.empty()) return name_table_intern(table, name);
    std::uint32_t& slot = slots_[(name.size() * 7 + static_cast<unsigned char>(name.front()) * 3 +
                                  static_cast<unsigned char>(name.back())) % kSlots];
    if (slot != 0 && table.names[slot - 1] == name) return slot - 1;
    const std::uint32_t at = name_table_intern(table, name);
    slot = at + 1;
    return at;
  }

 private:
  static constexpr std::size_t kSlots = 64;
  std::array<std::uint32_t, kSlots> slots_{};  // position + 1; 0 for none
};

// The tree from the parser's events. The sink numbers attribute names as they
// come and the tree build then the element names in pre-order, so element
// names wait in a table of their own and are numbered after the walk.
class TreeEvents final : public HtmlTreeEvents {
 public:
  explicit TreeEvents(HtmlTree& tree) : tree_(tree) {
    const HtmlChild top = HtmlElementSlot{0};
    HtmlNode root;
    root.content = tree_.lists.keep(std::span<const HtmlChild>(&top, 1));
    tree_.nodes.push_back(root);
  }

  // What the tree holds is charged to the reading while the parse runs.
  ~TreeEvents() override { charge_memory(-charged_); }

  void expect_nodes(std::size_t count) override {
    const std::size_t held = tree_.nodes.capacity();
    reserve_for_nodes(tree_.nodes, count);
    charge(static_cast<std::int64_t>((tree_.nodes.capacity() - held) * sizeof(HtmlNode)));
  }

  void open_element(SinkElementName name, const std::vector<ParsedAttr>& attrs, std::size_t children,
                    std::size_t elements) override {
    const std::uint64_t texts = tree_.texts.held();
    kept_.clear();
    std::vector<HtmlAttr>& kept = kept_;
    for (const ParsedAttr& a : attrs)
      kept.push_back(HtmlAttr{attribute_names_.intern(tree_.names, a.local_name), tree_.texts.keep(a.value)});
    const std::uint64_t stored = tree_.lists.held();
    charge(static_cast<std::int64_t>(tree_.texts.held() - texts));
    // Only the first element at document level is kept, with what it holds.
    const bool outside = open_.empty() ? top_seen_ : !open_.back().kept;
    if (open_.empty()) top_seen_ = true;
    if (outside) {
      open_.push_back({0, false});
      return;
    }
    const NodeId id = tree_.nodes.size();
    HtmlNode node;
    node.parent = open_.empty() ? NodeId{0} : open_.back().id;
    node.name = element_name_slots_.intern(element_names_, name.local);
    for (std::size_t at = 0; at < attrs.size(); ++at) {
      if (attrs[at].local_name != "id") continue;
      tree_.ids.try_emplace(std::string(kept[at].value), id);
      break;
    }
    node.attrs = keep_list(tree_.lists, kept);
    std::int64_t grown = static_cast<std::int64_t>(tree_.lists.held() - stored);
    if (!open_.empty()) {
      Lists& parent = lists_[open_.size() - 1];
      const std::int64_t before = parent.bytes();
      parent.content.push_back(HtmlElementSlot{parent.elements.size()});
      parent.elements.push_back(id);
      grown += parent.bytes() - before;
      open_.back().text_last = false;
    }
    tree_.nodes.push_back(node);
    open_.push_back({id, true});
    // The lists of the open elements wait at their depth, their room kept for the next at that depth.
    if (lists_.size() < open_.size()) lists_.resize(open_.size());
    Lists& own = lists_[open_.size() - 1];
    const std::int64_t before = own.bytes();
    own.content.clear();
    own.elements.clear();
    own.content.reserve(children);
    own.elements.reserve(elements);
    charge(grown + own.bytes() - before);
  }

  void close_element() override {
    if (open_.back().kept) {
      Lists& done = lists_[open_.size() - 1];
      HtmlNode& node = tree_.nodes[static_cast<std::size_t>(open_.back().id)];
      const std::uint64_t stored = tree_.lists.held();
      const std::int64_t before = done.bytes();
      node.content = tree_.lists.keep(std::move(done.content));
      node.elements = tree_.lists.keep(std::move(done.elements));
      done.content.clear();
      done.elements.clear();
      // A long list handed over leaves the waiting room and is held by the store instead.
      charge(static_cast<std::int64_t>(tree_.lists.held() - stored) + done.bytes() - before);
    }
    open_.pop_back();
  }

  void text(std::string_view text) override {
    if (open_.empty() || !open_.back().kept) return;
    const std::uint64_t texts = tree_.texts.held();
    Lists& lists = lists_[open_.size() - 1];
    const std::int64_t before = lists.bytes();
    auto& content = lists.content;
    // Text joins the run just before it; an element or a comment ends the run.
    if (open_.back().text_last) {
      std::string_view& run = std::get<HtmlTextRun>(content.back()).text;
      run = tree_.texts.extend(run, text);
    } else {
      content.push_back(HtmlTextRun{tree_.texts.keep(text)});
      open_.back().text_last = true;
    }
    charge(static_cast<std::int64_t>(tree_.texts.held() - texts) + lists.bytes() - before);
  }

  void comment() override {
    if (!open_.empty()) open_.back().text_last = false;
  }

  void finish() {
    while (!open_.empty()) close_element();
    if (tree_.nodes.size() < 2) return;
    std::vector<std::uint32_t> numbered;
    numbered.reserve(element_names_.names.size());
    for (const std::string& name : element_names_.names) numbered.push_back(name_table_intern(tree_.names, name));
    for (std::size_t at = 1; at < tree_.nodes.size(); ++at) tree_.nodes[at].name = numbered[*tree_.nodes[at].name];
    const NodeId top = 1;
    tree_.nodes[0].elements = tree_.lists.keep(std::span<const NodeId>(&top, 1));
  }

 private:
  struct Open {
    NodeId id = 0;
    bool kept = false;
    bool text_last = false;
  };
  struct Lists {
    std::vector<HtmlChild> content;
    std::vector<NodeId> elements;
    std::int64_t bytes() const noexcept {
      return static_cast<std::int64_t>(content.capacity() * sizeof(HtmlChild) + elements.capacity() * sizeof(NodeId));
    }
  };
  void charge(std::int64_t bytes) {
    charged_ += bytes;
    charge_memory(bytes);
  }

  HtmlTree& tree_;
  std::int64_t charged_ = 0;
  NameTable element_names_;
  RecentNames attribute_names_, element_name_slots_;
  std::vector<Open> open_;
  std::vector<Lists> lists_;  // at each open element's depth
  std::vector<HtmlAttr> kept_;
  bool top_seen_ = false;
};

}  // namespace

std::expected<HtmlTree, HtmlInputTooLarge> parse_html_tree(std::string_view text) {
  HtmlTree tree;
  TreeEvents events(tree);
  if (auto refused = parse_html_events(text, events)) return std::unexpected(std::move(*refused));
  events.finish();
  return tree;
}

HtmlTextIndex index_html_text(const HtmlTree& tree) {
  HtmlTextIndex index;
  index.spans.assign(tree.nodes.size(), {0, 0});
  if (tree.nodes.empty()) return index;
  struct Frame {
    NodeId node;
    std::size_t position;
  };
  std::vector<Frame> stack{{tree.root, 0}};
  index.spans[static_cast<std::size_t>(tree.root)].first = 0;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const HtmlNode& n = tree.nodes[static_cast<std::size_t>(f.node)];
    if (f.position == n.content.size()) {
      index.spans[static_cast<std::size_t>(f.node)].second = index.buffer.size();
      stack.pop_back();
      continue;
    }
    const HtmlChild& c = n.content[f.position++];
    if (const auto* run = std::get_if<HtmlTextRun>(&c)) {
      index.buffer.append(run->text);
      continue;
    }
    std::uint64_t k = std::get<HtmlElementSlot>(c).index;
    if (k >= n.elements.size()) continue;
    NodeId child = n.elements[static_cast<std::size_t>(k)];
    if (child >= tree.nodes.size() || child <= f.node) continue;  // pre-order: a child's id is above its parent's
    index.spans[static_cast<std::size_t>(child)].first = index.buffer.size();
    stack.push_back(Frame{child, 0});
  }
  return index;
}

}  // namespace nilvo
