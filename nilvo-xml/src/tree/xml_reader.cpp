// The XML document tree, built in one pass over the shared pull tokenizer, and the
// failures it reports. Stricter than the structured decode over the same tokens:
// what that reader leaves out (a repeated attribute, a value it cannot read, a
// second root) fails here, and character data has its line ends normalised.

#include "nilvo-xml/src/tree/xml_tree.hpp"

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace nilvo {

// ---- Errors -----------------------------------------------------------------

namespace {

constexpr VariantRow variants[] = {
    {.name = "Syntax", .message = "{}", .inner = InnerRole::Transparent},
    {"UnknownEntity", "unknown entity reference '&{};'"},
    {"Unclosed", "unclosed element '<{}>'"},
    {"NoRoot", "no root element"},
    {"TrailingContent", "content after the root element"},
    {"TooLarge", "document too large: the tree holds at most 4294967294 elements, attributes and bytes of text"},
    {.name = "TooDeep",
     .message = "document too deep: elements nest at most {} levels; the start tag at byte {} opens one deeper",
     .field_names = {"limit", "offset"}},
};

using V = XmlError::Variant;

}  // namespace

XmlError XmlError::syntax(ClientError reader_error) {
  return {variants, V::Syntax, error_field(std::move(reader_error))};
}
XmlError XmlError::unknown_entity(std::string entity) {
  return {variants, V::UnknownEntity, text_field(std::move(entity))};
}
XmlError XmlError::unclosed(std::string element) { return {variants, V::Unclosed, text_field(std::move(element))}; }
XmlError XmlError::no_root() { return {variants, V::NoRoot, no_fields()}; }
XmlError XmlError::trailing_content() { return {variants, V::TrailingContent, no_fields()}; }
XmlError XmlError::too_large() { return {variants, V::TooLarge, no_fields()}; }
XmlError XmlError::too_deep(std::size_t offset) {
  return {variants, V::TooDeep, make_fields(ErrorField::of_number(xml_max_depth), ErrorField::of_number(offset))};
}

// ---- The builder ------------------------------------------------------------

namespace {

XmlError syntax_error(std::string message) {
  std::string debug = message;
  return XmlError::syntax(ClientError(std::move(message), std::move(debug)));
}

// The bytes a line end the normaliser rewrites can start with: CR, and the lead
// bytes of U+0085 and U+2028.
constexpr std::array<bool, 256> line_end_leads = [] {
  std::array<bool, 256> leads{};
  leads['\r'] = leads[0xC2] = leads[0xE2] = true;
  return leads;
}();

// Sixteen bytes at a time: the compiler's vector types become the target's SIMD
// compares where it has them, and plain code where it has none.
using TextBytes = unsigned char __attribute__((vector_size(16)));

constexpr TextBytes text_splat(unsigned char c) { return TextBytes{c, c, c, c, c, c, c, c, c, c, c, c, c, c, c, c}; }

// The next lead byte of a line end at or after `from`, or the end.
std::size_t next_line_end_lead(std::string_view run, std::size_t from) {
  constexpr TextBytes cr = text_splat('\r');
  constexpr TextBytes c2 = text_splat(0xC2);
  constexpr TextBytes e2 = text_splat(0xE2);
  std::size_t i = from;
  for (; i + 16 <= run.size(); i += 16) {
    TextBytes block;
    std::memcpy(&block, run.data() + i, 16);
    const auto hit = (block == cr) | (block == c2) | (block == e2);
    std::uint64_t halves[2];
    std::memcpy(halves, &hit, 16);
    if ((halves[0] | halves[1]) != 0) break;
  }
  while (i < run.size() && !line_end_leads[static_cast<unsigned char>(run[i])]) ++i;
  return i;
}

// CR LF, CR U+0085, a lone CR, U+0085 and U+2028 each become one LF. One pass:
// the runs between lead bytes are copied whole.
void append_normalized(std::string& out, std::string_view run) {
  std::size_t copied = 0;
  for (std::size_t i = next_line_end_lead(run, 0); i < run.size(); i = next_line_end_lead(run, i)) {
    const std::string_view rest = run.substr(i);
    std::size_t width = 0;
    if (rest.starts_with("\r\n")) {
      width = 2;
    } else if (rest.starts_with("\r\xC2\x85")) {
      width = 3;
    } else if (rest.starts_with("\r")) {
      width = 1;
    } else if (rest.starts_with("\xC2\x85")) {
      width = 2;
    } else if (rest.starts_with("\xE2\x80\xA8")) {
      width = 3;
    }
    if (width == 0) {
      ++i;
      continue;
    }
    out.append(run.substr(copied, i - copied));
    out.push_back('\n');
    i += width;
    copied = i;
  }
  out.append(run.substr(copied));
}

// Start tags bound the elements: every '<' not followed by '/' (comments,
// declarations and CDATA sections count too, so this is an upper bound).
// Sixteen bytes at a time, each hit subtracting one from its lane's counter;
// the lanes are summed before any of them could wrap.
std::size_t start_tag_bound(std::string_view text) {
  constexpr TextBytes lt = text_splat('<');
  constexpr TextBytes slash = text_splat('/');
  std::size_t count = 0;
  std::size_t i = 0;
  const char* const data = text.data();
  while (i + 17 <= text.size()) {
    TextBytes lanes{};
    for (int round = 0; round < 255 && i + 17 <= text.size(); ++round, i += 16) {
      TextBytes block;
      TextBytes after;
      std::memcpy(&block, data + i, 16);
      std::memcpy(&after, data + i + 1, 16);
      lanes -= (TextBytes)((block == lt) & ~(after == slash));
    }
    for (int lane = 0; lane < 16; ++lane) count += lanes[lane];
  }
  for (; i < text.size(); ++i)
    if (data[i] == '<' && (i + 1 == text.size() || data[i + 1] != '/')) ++count;
  return count;
}

// Names are short: a byte loop beats a call to memcmp for them.
bool same_text(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  if (a.size() > 16) return std::memcmp(a.data(), b.data(), a.size()) == 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A slot of the recent-name cache from a name's length and outer bytes: cheap,
// and unkeyed, as a miss only falls through to the keyed table.
std::size_t recent_slot(std::string_view name) noexcept {
  if (name.empty()) return 0;
  const auto first = static_cast<unsigned char>(name.front());
  const auto last = static_cast<unsigned char>(name.back());
  const auto second = static_cast<unsigned char>(name[name.size() > 1 ? 1 : 0]);
  return (name.size() * 0x9E37u ^ first * 0x2D1u ^ second * 0x61u ^ last * 0x3Bu) & 255u;
}

// Counts and offsets stay below the marker of an absent index.
constexpr std::size_t index_limit = no_xml_index;

class TreeBuilder {
 public:
  // With `held` (whose text holds `text`), the bytes the tokens have passed go back.
  explicit TreeBuilder(std::string_view text, HeldText* held = nullptr)
      : tokens_(text), start_(text.data()), held_(held != nullptr ? *held : unheld_) {
    // Capacity the document does not use is never touched, so the bound costs
    // address space, not memory; the text is never longer than the input.
    tree_.nodes.records.reserve(start_tag_bound(text) + 1);
    tree_.text.reserve(text.size());
    advise_large_block(tree_.nodes.records.data(), tree_.nodes.records.capacity() * sizeof(XmlRecord));
    // How much of the text block a document fills is not known: below 32 MiB its
    // last huge page, resident whole, would weigh more than the faults it saves.
    if (tree_.text.capacity() >= std::size_t{32} << 20) advise_large_block(tree_.text.data(), tree_.text.capacity());
    recent_.fill(no_xml_index);
    tree_.nodes.records.emplace_back();  // the document node
    stack_.push_back(0);
  }

  std::expected<XmlTree, XmlError> build() {
    XmlToken token;
    while (true) {
      tokens_.next(token);
      held_.passed(start_ + token.offset);
      switch (token.kind) {
        case XmlTokenKind::text:
          if (inside_root()) append_normalized(tree_.text, token.text);
          break;
        case XmlTokenKind::cdata:
          if (inside_root()) tree_.text.append(token.text);
          break;
        case XmlTokenKind::reference:
          if (token.reference == XmlReferenceStatus::unknown_name)
            return std::unexpected(XmlError::unknown_entity(std::string(token.text)));
          if (token.reference == XmlReferenceStatus::malformed)
            return std::unexpected(
                syntax_error("invalid character or entity reference at byte " + std::to_string(token.offset)));
          if (inside_root()) tree_.text.append(token.character);
          break;
        case XmlTokenKind::start_tag:
          if (auto failed = start_tag(token)) return std::unexpected(std::move(*failed));
          break;
        case XmlTokenKind::end_tag:
          if (auto failed = end_tag(token)) return std::unexpected(std::move(*failed));
          break;
        case XmlTokenKind::error:
          return std::unexpected(syntax_error("syntax error: " + std::string(token.text) + " at byte " +
                                              std::to_string(token.offset)));
        case XmlTokenKind::end: return finish();
      }
    }
  }

 private:
  bool inside_root() const { return stack_.size() > 1; }

  std::string_view name_text(std::uint32_t id) const { return tree_.names.names[id]; }

  std::optional<XmlError> attribute_error(const XmlToken& token, std::string_view name, std::string_view problem) {
    return syntax_error("error while parsing attribute: '" + std::string(name) + "' " + std::string(problem) +
                        " (tag at byte " + std::to_string(token.offset) + ")");
  }

  // A document uses few names, over and over: a small cache of recent names
  // answers most tags without hashing; behind it an open-addressing table of
  // name ids by a keyed hash of the bytes spares the name table's look-up.
  std::uint32_t intern(std::string_view name) {
    std::uint32_t& recent = recent_[recent_slot(name)];
    if (recent != no_xml_index && same_text(name_text(recent), name)) return recent;
    return recent = intern_hashed(name);
  }

  std::uint32_t intern_hashed(std::string_view name) {
    if (tree_.names.names.size() * 2 >= name_slots_.size()) grow_name_slots();
    const std::size_t mask = name_slots_.size() - 1;
    for (std::size_t slot = name_hash(name) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t id = name_slots_[slot];
      if (id == no_xml_index) return name_slots_[slot] = name_table_intern(tree_.names, name);
      if (same_text(name_text(id), name)) return id;
    }
  }

  // Keyed: tag names come from the document, and an unkeyed hash would let it
  // line its names up in one probe run.
  std::size_t name_hash(std::string_view name) const { return name_hasher_(name); }

  void grow_name_slots() {
    std::vector<std::uint32_t> slots(std::max<std::size_t>(256, name_slots_.size() * 2), no_xml_index);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t id = 0; id < tree_.names.names.size(); ++id) {
      std::size_t slot = name_hash(name_text(id)) & mask;
      while (slots[slot] != no_xml_index) slot = (slot + 1) & mask;
      slots[slot] = id;
    }
    name_slots_ = std::move(slots);
  }

  std::optional<XmlError> start_tag(const XmlToken& token) {
    XmlNodes& nodes = tree_.nodes;
    // The stack holds the document node and the open elements above this one.
    if (stack_.size() > xml_max_depth) return XmlError::too_deep(token.offset);
    if (nodes.records.size() >= index_limit || tree_.text.size() >= index_limit) return XmlError::too_large();
    const auto id = static_cast<std::uint32_t>(nodes.records.size());
    XmlRecord node;
    node.name = intern(token.text);
    node.parent = static_cast<std::uint32_t>(stack_.back());
    node.last = id;
    node.attr_begin = static_cast<std::uint32_t>(nodes.attrs.size());
    node.text_start = node.text_end = static_cast<std::uint32_t>(tree_.text.size());
    ++stamp_;
    for (const XmlRawAttribute& a : token.attributes) {
      if (!a.has_value) return attribute_error(token, a.name, "has no value");
      if (!a.quoted) return attribute_error(token, a.name, "has an unquoted value");
      if (a.raw.find('<') != std::string_view::npos) return attribute_error(token, a.name, "holds '<'");
      const std::size_t value_start = nodes.values.size();
      if (a.raw.find('&') == std::string_view::npos) {
        nodes.values.append(a.raw);
      } else {
        std::optional<std::string> value = unescape_xml_attribute(a.raw);
        if (!value) return attribute_error(token, a.name, "holds an invalid or unknown reference");
        nodes.values.append(*value);
      }
      if (nodes.attrs.size() >= index_limit || nodes.values.size() >= index_limit) return XmlError::too_large();
      const std::uint32_t key = intern(a.name);
      if (key >= seen_.size()) seen_.resize(tree_.names.names.size(), 0);
      if (seen_[key] == stamp_) return attribute_error(token, a.name, "is repeated");
      seen_[key] = stamp_;
      if (a.name == "id" || a.name == "xml:id") id_attrs_.emplace_back(nodes.attrs.size(), id);
      nodes.attrs.push_back(XmlAttrRecord{key, static_cast<std::uint32_t>(value_start)});
    }
    if (stack_.size() == 1) ++roots_;
    nodes.records.push_back(node);
    if (!token.empty_element) stack_.push_back(id);
    return std::nullopt;
  }

  std::optional<XmlError> end_tag(const XmlToken& token) {
    if (!inside_root())
      return syntax_error("ill-formed document: end tag '</" + std::string(token.text) +
                          ">' without an open element at byte " + std::to_string(token.offset));
    XmlRecord& open = tree_.nodes.records[static_cast<std::size_t>(stack_.back())];
    const std::string_view expected = name_text(open.name);
    if (!same_text(expected, token.text))
      return syntax_error("ill-formed document: expected '</" + std::string(expected) + ">', found '</" +
                          std::string(token.text) + ">' at byte " + std::to_string(token.offset));
    if (tree_.text.size() >= index_limit) return XmlError::too_large();
    open.text_end = static_cast<std::uint32_t>(tree_.text.size());
    open.last = static_cast<std::uint32_t>(tree_.nodes.records.size() - 1);
    stack_.pop_back();
    return std::nullopt;
  }

  std::expected<XmlTree, XmlError> finish() {
    std::vector<XmlRecord>& records = tree_.nodes.records;
    if (inside_root()) {
      const XmlRecord& open = records[static_cast<std::size_t>(stack_.back())];
      return std::unexpected(XmlError::unclosed(std::string(name_text(open.name))));
    }
    if (roots_ == 0) return std::unexpected(XmlError::no_root());
    if (roots_ > 1) return std::unexpected(XmlError::trailing_content());
    XmlRecord& document = records.front();
    document.text_start = records[1].text_start;
    document.text_end = records[1].text_end;
    document.last = static_cast<std::uint32_t>(records.size() - 1);
    tree_.root = 0;
    number_same_name_siblings();
    index_ids();
    return std::move(tree_);
  }

  // One pass per child list, with counters indexed by name id, so that paths
  // need no sibling scan. The children are followed along their chain (each
  // next one after the last descendant of the one before): counted, numbered,
  // then the counters cleared.
  void number_same_name_siblings() {
    std::vector<XmlRecord>& records = tree_.nodes.records;
    std::vector<std::uint32_t> count(tree_.names.names.size(), 0);
    std::vector<std::uint32_t> seen(tree_.names.names.size(), 0);
    const std::size_t size = records.size();
    for (std::size_t parent = 0; parent < size; ++parent) {
      const std::size_t last = records[parent].last;
      if (last == parent) continue;
      for (std::size_t child = parent + 1; child <= last; child = records[child].last + std::size_t{1})
        ++count[records[child].name];
      for (std::size_t child = parent + 1; child <= last; child = records[child].last + std::size_t{1}) {
        XmlRecord& record = records[child];
        if (count[record.name] > 1) record.place = ++seen[record.name];
      }
      for (std::size_t child = parent + 1; child <= last; child = records[child].last + std::size_t{1})
        count[records[child].name] = seen[records[child].name] = 0;
    }
  }

  void index_ids() {
    std::vector<std::pair<std::string_view, NodeId>> ids;
    ids.reserve(id_attrs_.size());
    for (const auto& [attr, owner] : id_attrs_) ids.emplace_back(tree_.nodes.attr_value(attr), owner);
    tree_.ids = XmlIdIndex::of(std::move(ids));
  }

  XmlTokenizer tokens_;
  const char* start_;
  HeldText unheld_;
  HeldText& held_;
  XmlTree tree_;
  std::vector<NodeId> stack_;
  // Per name id, the start tag that last used it as an attribute key.
  std::vector<std::uint64_t> seen_;
  std::uint64_t stamp_ = 0;
  std::uint64_t roots_ = 0;
  std::vector<std::uint32_t> name_slots_;  // name ids by hash; a power of two in size
  std::array<std::uint32_t, 256> recent_;   // the last name id seen in each cache slot
  KeyedTextHash name_hasher_;
  // The `id` and `xml:id` attributes with their elements, in document order.
  std::vector<std::pair<std::size_t, NodeId>> id_attrs_;
};

}  // namespace

// ---- The node table and the id index ----------------------------------------

std::pair<std::size_t, std::size_t> XmlNodes::attr_range(NodeId node) const noexcept {
  if (node >= records.size()) return {0, 0};
  const std::size_t first = records[static_cast<std::size_t>(node)].attr_begin;
  const std::size_t end =
      node + 1 < records.size() ? records[static_cast<std::size_t>(node) + 1].attr_begin : attrs.size();
  return {first, std::max(first, end)};
}

std::string_view XmlNodes::attr_value(std::size_t attr) const noexcept {
  if (attr >= attrs.size()) return {};
  const std::size_t start = attrs[attr].value_start;
  const std::size_t end = attr + 1 < attrs.size() ? attrs[attr + 1].value_start : values.size();
  if (start > end || end > values.size()) return {};
  return std::string_view(values).substr(start, end - start);
}

// The first child follows its parent; each next one follows the last
// descendant of the one before.
void XmlNodes::append_children(NodeId node, std::vector<NodeId>& out) const {
  const XmlRecord* r = record(node);
  if (!r) return;
  const std::size_t last = std::min<std::size_t>(r->last, records.size() - 1);
  for (std::size_t child = static_cast<std::size_t>(node) + 1; child <= last;) {
    out.push_back(child);
    const std::size_t next = static_cast<std::size_t>(records[child].last) + 1;
    if (next <= child) break;  // records not built by the reader could loop
    child = next;
  }
}

XmlNode XmlNodes::operator[](std::size_t node) const {
  XmlNode out;
  const XmlRecord* r = record(node);
  if (!r) return out;
  if (r->parent != no_xml_index) out.parent = r->parent;
  if (r->name != no_xml_index) out.name = r->name;
  out.text_start = r->text_start;
  out.text_end = r->text_end;
  out.place = r->place;
  const auto [first, end] = attr_range(node);
  for (std::size_t a = first; a < end; ++a) out.attrs.push_back(XmlAttr{attrs[a].name, attr_value(a)});
  append_children(node, out.children);
  return out;
}

namespace {

// Eight bytes of an id from `from` as a big-endian number (past its end padded
// with zeros): most comparisons of a sort end on the first two of these,
// without touching the text.
std::uint64_t id_word(std::string_view id, std::size_t from) noexcept {
  std::uint64_t word = 0;
  const std::size_t end = std::min<std::size_t>(id.size(), from + 8);
  for (std::size_t i = from; i < end; ++i)
    word |= std::uint64_t{static_cast<unsigned char>(id[i])} << (56 - 8 * (i - from));
  return word;
}

struct SortedId {
  std::uint64_t head;
  std::uint64_t next;
  std::string_view text;
  std::size_t place;  // in the input
};

}  // namespace

XmlIdIndex XmlIdIndex::of(std::vector<std::pair<std::string_view, NodeId>> ids) {
  std::vector<SortedId> sorted;
  sorted.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i)
    sorted.push_back(SortedId{id_word(ids[i].first, 0), id_word(ids[i].first, 8), ids[i].first, i});
  // Equal keys stay in document order (the input's), so the first of each is kept.
  std::sort(sorted.begin(), sorted.end(), [](const SortedId& a, const SortedId& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    const int order = a.text.compare(b.text);
    return order != 0 ? order < 0 : a.place < b.place;
  });
  XmlIdIndex index;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i)
    if (i == 0 || sorted[i].text != sorted[i - 1].text) bytes += sorted[i].text.size();
  index.keys_.reserve(bytes);
  index.entries_.reserve(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0 && sorted[i].text == sorted[i - 1].text) continue;  // the first in document order stays
    index.entries_.push_back(Entry{static_cast<std::uint32_t>(index.keys_.size()),
                                   static_cast<std::uint32_t>(sorted[i].text.size()), ids[sorted[i].place].second});
    index.keys_.append(sorted[i].text);
  }
  return index;
}

std::optional<std::pair<std::string_view, NodeId>> XmlIdIndex::find(std::string_view id) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                                   [this](const Entry& entry, std::string_view wanted) { return key(entry) < wanted; });
  if (at == entries_.end() || key(*at) != id) return std::nullopt;
  return std::pair<std::string_view, NodeId>(key(*at), at->node);
}

std::expected<XmlTree, XmlError> parse_xml_tree(std::string_view text, HeldText* held) {
  return TreeBuilder(text, held).build();
}

std::expected<XmlAdapter, XmlError> parse_xml_document(std::string_view text) {
  auto tree = parse_xml_tree(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return XmlAdapter(std::move(*tree));
}

std::expected<std::shared_ptr<const XmlAdapter>, XmlError> parse_xml_shared_document(std::string_view text,
                                                                                    HeldText* held) {
  auto tree = parse_xml_tree(text, held);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return std::make_shared<const XmlAdapter>(std::move(*tree));
}

}  // namespace nilvo
