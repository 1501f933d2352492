// The object tree: built once from the reader's objects, then answered from
// memory.

#include "nilvo-pdf/src/tree/tree.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace nilvo {

namespace {

// Turns a loaded PDF into one flat vector of nodes that refer to each other by position, then
// answers queries from it. The builder first gives each indirect object a node and only then
// expands contents, so a reference finds its target whether that lies ahead or behind. The
// finished nodes and the table of interned names move into the adapter, whose constructor derives
// the reverse edges from the forward ones. Names stay indexes into that table until a query needs
// their text.
struct PdfIdHash {
  std::size_t operator()(const PdfObjectId& id) const noexcept {
    // The number is widened before the shift so its upper bits survive: object 3 generation 1
    // hashes 3 * 65536 + 1 = 196609.
    return std::hash<std::uint64_t>{}((std::uint64_t{id.number} << 16) | id.generation);
  }
};

// One container being expanded: its entries (a dictionary) or items (an
// array), how far it has got, where its nodes go and who owns its references.
struct Frame {
  std::vector<PdfEntry> entries;
  std::vector<PdfObject> items;
  std::size_t next = 0;
  NodeId target = 0;  // the dictionary node, or the array's parent node
  NodeId owner = 0;   // arrays: the node their references belong to
  PdfNameIndex label = pdf_no_name;
  bool dictionary = false;
};

// Good for one build: the document is only borrowed, and build() moves the nodes and names out at
// the end.
class TreeBuilder {
 public:
  explicit TreeBuilder(const PdfDocument& document) : document_(document) {}

  PdfAdapter build() {
    // The literal ids 1 and 2 used below rely on these three calls running first and in this
    // order.
    const NodeId root = make_node(std::nullopt, pdf_no_name);
    make_node(root, intern("trailer"));
    make_node(root, intern("objects"));
    const std::vector<PdfObjectId> ids = document_.object_ids();
    const PdfNameIndex object_name = intern("object");
    index_.reserve(ids.size());
    for (const PdfObjectId& id : ids) index_.emplace(id, make_node(2, object_name));
    const PdfNameIndex id_name = intern("id");
    const PdfNameIndex item_name = intern("item");
    for (const PdfObjectId& id : ids) {
      const NodeId n = index_.at(id);
      // Added before the object's own entries, so this "id" comes ahead of an /id key in the
      // dictionary, and lookups that stop at the first match find this one, such as "12 0".
      nodes_[n].properties.emplace_back(id_name,
                                        Value::text(std::to_string(id.number) + ' ' + std::to_string(id.generation)));
      const PdfObject object = document_.object(id);
      switch (object.kind()) {
        case PdfObjectKind::dictionary:
        case PdfObjectKind::stream: {
          // A /Type that is not itself a name, a reference for instance, leaves the node called
          // "object".
          const PdfObject type = object.get("Type");
          if (auto bytes = type.is(PdfObjectKind::name) ? type.bytes() : std::nullopt)
            nodes_[n].name = intern(decode_utf8_replacing(*bytes));
          // Data that cannot be read has no length to tell.
          if (object.is(PdfObjectKind::stream)) nodes_[n].stream_length = document_.stream_length(object);
          expand(dictionary_frame(object, n));
          break;
        }
        // The object's node serves as both parent and owner, so the items hang directly under it
        // and its references carry the label "item".
        case PdfObjectKind::array: expand(array_frame(object, n, n, item_name)); break;
        default: nodes_[n].value = pdf_value(object); break;
      }
    }
    // Must run while index_ is still filled, since trailer references such as /Root are looked up
    // there.
    expand(dictionary_frame(document_.trailer(), 1));
    index_ = {};
    lookup_ = {};
    return PdfAdapter(std::move(nodes_), std::move(names_));
  }

 private:
  // The id is the position in nodes_, and children are listed in order of creation. The append may
  // reallocate the vector, so callers hold ids across this call, not references to nodes.
  NodeId make_node(std::optional<NodeId> parent, PdfNameIndex name) {
    const NodeId id = nodes_.size();
    nodes_.emplace_back();
    nodes_.back().parent = parent;
    nodes_.back().name = name;
    if (parent) nodes_[*parent].children.push_back(id);
    return id;
  }

  // The map keeps its own copy of the text, which leaves the argument free to move into names_.
  // The index is the table's size before the append: "trailer" gets 0, "objects" 1, and a second
  // "trailer" gets 0 again.
  PdfNameIndex intern(std::string text) {
    auto [at, fresh] = lookup_.try_emplace(text, static_cast<PdfNameIndex>(names_.size()));
    if (fresh) names_.push_back(std::move(text));
    return at->second;
  }

  Frame dictionary_frame(const PdfObject& dictionary, NodeId node) {
    Frame frame;
    frame.entries = document_.entries(dictionary);
    frame.target = node;
    frame.owner = node;
    frame.dictionary = true;
    return frame;
  }

  Frame array_frame(const PdfObject& array, NodeId parent, NodeId owner, PdfNameIndex label) {
    Frame frame;
    frame.items = array.items();
    frame.target = parent;
    frame.owner = owner;
    frame.label = label;
    return frame;
  }

  std::optional<NodeId> target_of(const PdfObject& reference) const {
    const auto id = reference.reference();
    if (!id) return std::nullopt;
    const auto found = index_.find(*id);
    if (found == index_.end()) return std::nullopt;
    return found->second;
  }

  // Depth first with an explicit stack: a nested container is expanded whole
  // before its next sibling, as a recursion would, without the recursion.
  void expand(Frame first) {
    const PdfNameIndex item_name = intern("item");
    std::vector<Frame> stack;
    stack.push_back(std::move(first));
    while (!stack.empty()) {
      // This reference points into the stack, and a push may move the frames. Each branch below
      // therefore pushes as its last use of the frame, and next is advanced before that so the
      // parent resumes at the following entry.
      Frame& frame = stack.back();
      if (frame.dictionary ? frame.next >= frame.entries.size() : frame.next >= frame.items.size()) {
        stack.pop_back();
        continue;
      }
      const std::size_t i = frame.next++;
      if (frame.dictionary) {
        const PdfEntry& entry = frame.entries[i];
        const NodeId m = frame.target;
        switch (entry.value.kind()) {
          case PdfObjectKind::dictionary: {
            const NodeId child = make_node(m, intern(decode_utf8_replacing(entry.key)));
            stack.push_back(dictionary_frame(entry.value, child));
            break;
          }
          // The array gets a node of its own, but its references belong to the dictionary: /Kids
          // [7 0 R 8 0 R] in node m makes an empty child "Kids" and two references labelled "Kids"
          // on m.
          case PdfObjectKind::array: {
            const PdfNameIndex key = intern(decode_utf8_replacing(entry.key));
            const NodeId child = make_node(m, key);
            stack.push_back(array_frame(entry.value, child, m, key));
            break;
          }
          case PdfObjectKind::reference:
            if (auto target = target_of(entry.value))
              nodes_[m].references.emplace_back(intern(decode_utf8_replacing(entry.key)), *target);
            break;
          default:
            if (auto value = pdf_value(entry.value))
              nodes_[m].properties.emplace_back(intern(decode_utf8_replacing(entry.key)), std::move(*value));
            break;
        }
        continue;
      }
      const PdfObject item = frame.items[i];
      const NodeId p = frame.target;
      const NodeId owner = frame.owner;
      const PdfNameIndex label = frame.label;
      switch (item.kind()) {
        // Owner and label pass down unchanged, so a reference in an array within an array still
        // lands on the outermost owner.
        case PdfObjectKind::array: {
          const NodeId child = make_node(p, item_name);
          stack.push_back(array_frame(item, child, owner, label));
          break;
        }
        // A dictionary starts afresh as its own owner, and its references are labelled by its own
        // keys.
        case PdfObjectKind::dictionary: {
          const NodeId child = make_node(p, item_name);
          stack.push_back(dictionary_frame(item, child));
          break;
        }
        case PdfObjectKind::reference:
          if (auto target = target_of(item)) nodes_[owner].references.emplace_back(label, *target);
          break;
        // The node is made only once there is a value, so child positions need not match array
        // positions: [1 5 0 R 2] gives two leaves, and the 2 is the second child although it is
        // the third item.
        default:
          if (auto value = pdf_value(item)) {
            const NodeId child = make_node(p, item_name);
            nodes_[child].value = std::move(*value);
          }
          break;
      }
    }
  }

  const PdfDocument& document_;
  std::vector<PdfObjectNode> nodes_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, PdfNameIndex> lookup_;
  std::unordered_map<PdfObjectId, NodeId, PdfIdHash> index_;
};

}  // namespace

std::optional<Value> pdf_value(const PdfObject& object) {
  switch (object.kind()) {
    case PdfObjectKind::null: return Value::null();
    case PdfObjectKind::boolean: return Value::boolean(*object.boolean());
    // The kind alone does not promise a value; where the accessor returns none, so does this
    // function, and the builder then adds no property or leaf.
    case PdfObjectKind::integer:
      if (auto n = object.integer()) return Value::integer(*n);
      return std::nullopt;
    case PdfObjectKind::real:
      if (auto r = object.real()) return Value::real(static_cast<double>(*r));
      return std::nullopt;
    case PdfObjectKind::name:
      if (auto bytes = object.bytes()) return Value::text(decode_utf8_replacing(*bytes));
      return std::nullopt;
    case PdfObjectKind::string:
      if (auto bytes = object.bytes()) return Value::text(pdf_text_string(*bytes));
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::expected<PdfAdapter, PdfError> pdf_structure(std::string bytes) {
  auto document = PdfDocument::load(std::move(bytes));
  if (!document) return std::unexpected(std::move(document.error()));
  return TreeBuilder(*document).build();
}

// ---------------------------------------------------------------- the adapter

PdfAdapter::PdfAdapter(std::vector<PdfObjectNode> nodes, std::vector<std::string> names)
    : nodes_(std::move(nodes)), names_(std::move(names)), referrers_(nodes_.size()) {
  // Sources are visited in ascending id, which orders each backlink list by source. Two references
  // from one node to the same target give two entries, and a target outside the vector is skipped.
  for (NodeId source = 0; source < nodes_.size(); ++source)
    for (const auto& [label, target] : nodes_[source].references)
      if (target < referrers_.size()) referrers_[target].emplace_back(label, source);
}

const PdfObjectNode* PdfAdapter::at(NodeId node) const noexcept {
  return node < nodes_.size() ? &nodes_[node] : nullptr;
}

std::string_view PdfAdapter::name_text(PdfNameIndex index) const noexcept {
  return index < names_.size() ? std::string_view(names_[index]) : std::string_view();
}

std::vector<NodeId> PdfAdapter::children(NodeId node) const {
  const PdfObjectNode* n = at(node);
  return n ? n->children : std::vector<NodeId>{};
}

// The view points into the node's own list, so the scratch vector stays untouched and the span is
// valid only as long as the adapter's nodes.
std::span<const NodeId> PdfAdapter::children_view(NodeId node, std::vector<NodeId>&) const {
  const PdfObjectNode* n = at(node);
  return n ? std::span<const NodeId>(n->children) : std::span<const NodeId>();
}

std::optional<std::string> PdfAdapter::name(NodeId node) const {
  const PdfObjectNode* n = at(node);
  if (!n || n->name == pdf_no_name) return std::nullopt;
  return std::string(name_text(n->name));
}

bool PdfAdapter::name_into(NodeId node, std::string& out) const {
  const PdfObjectNode* n = at(node);
  if (!n || n->name == pdf_no_name) return false;
  out += name_text(n->name);
  return true;
}

// The check for pdf_no_name matters because its text reads as empty, so the root would otherwise
// match an empty name.
bool PdfAdapter::name_is(NodeId node, std::string_view text) const {
  const PdfObjectNode* n = at(node);
  return n && n->name != pdf_no_name && name_text(n->name) == text;
}

std::optional<NodeId> PdfAdapter::parent(NodeId node) const {
  const PdfObjectNode* n = at(node);
  return n ? n->parent : std::nullopt;
}

std::optional<Value> PdfAdapter::property(NodeId node, std::string_view name) const {
  const PdfObjectNode* n = at(node);
  if (!n) return std::nullopt;
  for (const auto& [key, value] : n->properties)
    if (name_text(key) == name) return value;
  return std::nullopt;
}

std::optional<Value> PdfAdapter::default_value(NodeId node) const {
  const PdfObjectNode* n = at(node);
  return n ? n->value : std::nullopt;
}

std::optional<Value> PdfAdapter::metadata(NodeId node, std::string_view name) const {
  const PdfObjectNode* n = at(node);
  if (!n || name != "stream-length" || !n->stream_length) return std::nullopt;
  return Value::integer(static_cast<std::int64_t>(*n->stream_length));
}

std::vector<Link> PdfAdapter::links(NodeId node) const {
  std::vector<Link> out;
  if (const PdfObjectNode* n = at(node))
    for (const auto& [label, target] : n->references) out.push_back(Link{std::string(name_text(label)), target});
  return out;
}

// The node in each Link is the one that holds the reference, not the one asked about.
std::vector<Link> PdfAdapter::backlinks(NodeId node) const {
  std::vector<Link> out;
  if (node < referrers_.size())
    for (const auto& [label, source] : referrers_[node]) out.push_back(Link{std::string(name_text(label)), source});
  return out;
}

bool PdfAdapter::defines_references() const { return false; }

// Climbs from the node to the root and then writes the segments in reverse. For the /Resources
// dictionary of page object 12 0 it collects "Resources", "Page(12 0)", "objects" and returns
// "/objects/Page(12 0)/Resources".
std::string pdf_node_path(const PdfAdapter& tree, NodeId node) {
  const auto nodes = tree.nodes();
  std::vector<std::string> segments;
  // Parents are made before their children, so the walk up ends.
  while (node < nodes.size() && nodes[node].parent && *nodes[node].parent < node) {
    const PdfObjectNode& n = nodes[node];
    if (n.name != pdf_no_name) {
      std::string segment(tree.name_text(n.name));
      for (const auto& [key, value] : n.properties) {
        // Only the first "id" counts; when it is not a text the loop still stops and the segment
        // stays the bare name.
        if (tree.name_text(key) != "id") continue;
        if (value.is(ValueTag::Text)) segment += "(" + value.as_text() + ")";
        break;
      }
      segments.push_back(std::move(segment));
    }
    node = *n.parent;
  }
  if (segments.empty()) return "/";
  std::string out;
  std::for_each(segments.rbegin(), segments.rend(), [&](const std::string& segment) {
    out += '/';
    out += segment;
  });
  return out;
}

}  // namespace nilvo
