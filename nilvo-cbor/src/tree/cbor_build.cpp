// Turns the decoded items into the nodes of either reading. The items nest at
// most as deep as the decoder allows, so the recursion here is bounded by it.

#include "nilvo-cbor/src/tree/cbor_tree.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cmath>
#include <limits>
#include <memory>

namespace nilvo {

namespace {

constexpr std::uint64_t int64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

std::string decimal(unsigned __int128 n) {
  // The loop below writes no digit for zero, so zero is handled apart.
  if (n == 0) return "0";
  std::string digits;
  while (n != 0) {
    // Digits come out lowest first, so each goes in at the front.
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  }
  return digits;
}

// The value -1 - n, written out; n + 1 reaches 2^64, hence the wide type.
std::string negative_text(std::uint64_t n) { return "-" + decimal(static_cast<unsigned __int128>(n) + 1); }

// Expects one of the two integer kinds. For a negative integer the item holds n and means -1 - n:
// a stored 3599 gives -3600.
std::int64_t saturated_seconds(const CborItem& item) {
  if (item.kind == CborItemKind::unsigned_integer)
    return item.number > int64_max ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(item.number);
  // -1 - n; below the range it saturates.
  return item.number > int64_max ? std::numeric_limits<std::int64_t>::min() : -1 - static_cast<std::int64_t>(item.number);
}

Instant float_instant(double x) {
  Instant out;
  // The seconds are rounded down and the nanoseconds count up from there: -1.5 becomes second -2
  // with 500000000 nanoseconds.
  if (std::optional<SecondsNanos> split = float_seconds(x)) {
    out.seconds = split->seconds;
    out.nanos = split->nanos;
  } else {
    out.seconds = saturating_f64_to_i64(x);  // NaN gives 0, the infinities saturate
  }
  return out;
}

// A chain of tags looked through, and what it reads as.
struct Resolved {
  std::size_t item = 0;                     // the first untagged item, or the tagged one of an instant
  std::optional<std::uint64_t> outer_tag;   // the first tag of the chain
  std::optional<std::uint64_t> inner_tag;   // the last tag looked at
  // Set only when a tag 0 or tag 1 fitted the item right below it.
  std::optional<Instant> instant;
};

// Walks the flat item list, where the contents of a container or tag follow it directly, and
// appends nodes in the order they are met. It keeps a reference to the decoded items, which must
// outlive it, and it serves for one build, since the result is moved out.
class Builder {
 public:
  Builder(const CborItems& decoded, bool json2) : in_(decoded), json2_(json2) {}

  std::vector<CborNode> build() {
    if (json2_) {
      json2_node(0, std::nullopt, std::nullopt);
    } else {
      plain_node(0, std::nullopt, std::nullopt);
    }
    return std::move(nodes_);
  }

 private:
  const CborItem& at(std::size_t i) const { return in_.items[i]; }
  // The position just past an item and everything nested in it, which is its next sibling if it
  // has one. In [1, [2], 3] the items are 0 to 4, and next(2) skips the 2 inside and gives 4.
  std::size_t next(std::size_t i) const { return static_cast<std::size_t>(at(i).end); }

  // Tags over an item, looked through; a tag 1 over a number and a tag 0 over a
  // date-time text stop the walk as an instant.
  Resolved resolve(std::size_t i) const {
    // For the chain 32, 1 over the number 5, outer_tag is 32, inner_tag is 1 and the instant is 5
    // seconds. For 1, 32 over 5, tag 1 sees another tag rather than a number, so no instant arises
    // and inner_tag ends as 32.
    Resolved r;
    while (at(i).kind == CborItemKind::tag) {
      const std::uint64_t tag = at(i).number;
      if (!r.outer_tag) r.outer_tag = tag;
      r.inner_tag = tag;
      const CborItem& inner = at(i + 1);
      if (tag == 1) {
        if (inner.kind == CborItemKind::unsigned_integer || inner.kind == CborItemKind::negative_integer) {
          r.instant = Instant{saturated_seconds(inner), 0, std::nullopt};
        } else if (inner.kind == CborItemKind::real) {
          r.instant = float_instant(inner.real);
        }
      } else if (tag == 0 && inner.kind == CborItemKind::text) {
        // A text that does not parse leaves the instant empty, and the item then reads as plain
        // text with its tag still recorded.
        r.instant = parse_instant(in_.contents_of(inner));
      }
      // The step comes before the break so that the result points at the tagged item, not at the
      // tag.
      ++i;
      if (r.instant) break;
    }
    r.item = i;
    return r;
  }

  // Skips the whole chain without testing for instants; it serves questions about an item's
  // structure, not its value.
  std::size_t untagged(std::size_t i) const {
    while (at(i).kind == CborItemKind::tag) ++i;
    return i;
  }

  bool is_map_or_array(std::size_t i) const {
    const CborItemKind kind = at(untagged(i)).kind;
    return kind == CborItemKind::map || kind == CborItemKind::array;
  }

  // A map, or an array holding a map or an array.
  bool is_json2_container(std::size_t i) const {
    // Only direct elements are examined, through their tags. [[1]] and {} are containers, while
    // [1, 2] and [] are not.
    i = untagged(i);
    if (at(i).kind == CborItemKind::map) return true;
    if (at(i).kind != CborItemKind::array) return false;
    for (std::size_t e = i + 1; e < next(i); e = next(e))
      if (is_map_or_array(e)) return true;
    return false;
  }

  // The value of an untagged item: null for maps and arrays.
  Value plain_value(std::size_t i) const {
    const CborItem& item = at(i);
    switch (item.kind) {
      case CborItemKind::unsigned_integer:
        if (item.number <= int64_max) return Value::integer(static_cast<std::int64_t>(item.number));
        return Value::text(decimal(item.number));
      case CborItemKind::negative_integer:
        // The largest n accepted here, 2^63 - 1, gives exactly -2^63, so the subtraction cannot
        // overflow.
        if (item.number <= int64_max) return Value::integer(-1 - static_cast<std::int64_t>(item.number));
        return Value::text(negative_text(item.number));
      case CborItemKind::real: return Value::real(item.real);
      case CborItemKind::text: return Value::text(std::string(in_.contents_of(item)));
      case CborItemKind::bytes: return Value::text(hex_encode(in_.contents_of(item)));
      case CborItemKind::boolean: return Value::boolean(item.number != 0);
      default: return Value::null();
    }
  }

  // Takes the item with its tags still on, since they decide whether a number or text becomes an
  // instant.
  Value scalar_value(std::size_t i) const {
    const Resolved r = resolve(i);
    return r.instant ? Value::instant(*r.instant) : plain_value(r.item);
  }

  // An array of scalars as one list value.
  Value scalar_list(std::size_t array) const {
    // The array must hold no map or array, because such an element would turn into a null. Callers
    // test this with is_json2_container first.
    List values;
    for (std::size_t e = array + 1; e < next(array); e = next(e)) values.push_back(scalar_value(e));
    return list_value(std::move(values));
  }

  // Tags on a key are not looked through, so a tagged key gives "?", as do maps and arrays.
  // Different keys can yield the same text, such as 1 and "1"; both entries are then kept under
  // that name.
  std::string key_text(std::size_t i) const {
    const CborItem& key = at(i);
    switch (key.kind) {
      case CborItemKind::text: return std::string(in_.contents_of(key));
      case CborItemKind::unsigned_integer: return decimal(key.number);
      case CborItemKind::negative_integer: return negative_text(key.number);
      case CborItemKind::bytes: return hex_encode(in_.contents_of(key));
      case CborItemKind::real: return number_text(key.real);
      case CborItemKind::boolean: return key.number != 0 ? "true" : "false";
      case CborItemKind::null: return "null";
      default: return "?";
    }
  }

  static CborNodeKind kind_of(CborItemKind kind) {
    switch (kind) {
      case CborItemKind::unsigned_integer:
      case CborItemKind::negative_integer:
      case CborItemKind::real: return CborNodeKind::number;
      case CborItemKind::text: return CborNodeKind::string;
      case CborItemKind::bytes: return CborNodeKind::bytes;
      case CborItemKind::boolean: return CborNodeKind::boolean;
      case CborItemKind::array: return CborNodeKind::array;
      case CborItemKind::map: return CborNodeKind::map;
      default: return CborNodeKind::null;
    }
  }

  NodeId add(std::optional<std::string> name, std::optional<NodeId> parent) {
    // The id is the position the new node is about to take. Since a parent is added before its
    // children, its id is smaller, which the walk in cbor_node_path relies on.
    const NodeId id = nodes_.size();
    CborNode& node = nodes_.emplace_back();
    node.name = std::move(name);
    node.parent = parent;
    // The parent is looked up by id after the append, which may have moved the whole list.
    // Appending here keeps children in document order.
    if (parent) nodes_[static_cast<std::size_t>(*parent)].children.push_back(id);
    return id;
  }

  // The reference holds only until the next add, which can reallocate the list. That is why the
  // functions below call this again each time rather than keep a reference across a recursive
  // call.
  CborNode& node(NodeId id) { return nodes_[static_cast<std::size_t>(id)]; }

  void plain_node(std::size_t i, std::optional<std::string> name, std::optional<NodeId> parent) {
    const Resolved r = resolve(i);
    const NodeId id = add(std::move(name), parent);
    // This reading records the innermost tag looked at; json2 records the outermost.
    node(id).tag = r.inner_tag;
    // An instant has no contents to visit, so the node is finished here.
    if (r.instant) {
      node(id).kind = CborNodeKind::instant;
      node(id).value = Value::instant(*r.instant);
      return;
    }
    const CborItem& item = at(r.item);
    node(id).kind = kind_of(item.kind);
    node(id).value = plain_value(r.item);
    // Kept apart because the value is hex text, twice as long as the bytes.
    if (item.kind == CborItemKind::bytes) node(id).byte_length = item.length;
    if (item.kind == CborItemKind::array) {
      std::uint64_t index = 0;
      for (std::size_t e = r.item + 1; e < next(r.item); e = next(e)) plain_node(e, std::to_string(index++), id);
    } else if (item.kind == CborItemKind::map) {
      // Keys and values alternate. A key may itself be a container, so the value is found by
      // next(k), which skips all of it, and the following key by next(v).
      for (std::size_t k = r.item + 1; k < next(r.item);) {
        const std::size_t v = next(k);
        plain_node(v, key_text(k), id);
        k = next(v);
      }
    }
  }

  // Called for the top item, for map values that are containers, and for array elements that are
  // maps or arrays. The other values are stored in their parent's node.
  void json2_node(std::size_t i, std::optional<std::string> name, std::optional<NodeId> parent) {
    const NodeId id = add(std::move(name), parent);
    node(id).tag = resolve(i).outer_tag;
    // The kind comes from below all tags, so unlike in the plain reading an instant does not
    // change it.
    const std::size_t u = untagged(i);
    const CborItem& item = at(u);
    if (item.kind == CborItemKind::map) {
      node(id).kind = CborNodeKind::map;
      for (std::size_t k = u + 1; k < next(u);) {
        const std::size_t v = next(k);
        if (is_json2_container(v)) {
          json2_node(v, key_text(k), id);
        } else {
          // An array is found below its tags, but a scalar is read from v with its tags on;
          // starting from uv would turn 1(7) into the number 7 instead of an instant.
          const std::size_t uv = untagged(v);
          Value value = at(uv).kind == CborItemKind::array ? scalar_list(uv) : scalar_value(v);
          node(id).members.emplace_back(key_text(k), std::move(value));
        }
        k = next(v);
      }
    } else if (item.kind == CborItemKind::array) {
      node(id).kind = CborNodeKind::array;
      // An array without containers, the empty one included, becomes a single list value and gets
      // neither children nor items.
      if (!is_json2_container(u)) {
        node(id).value = scalar_list(u);
        return;
      }
      std::uint64_t index = 0;
      // The index advances for every element, whichever list takes it, so positions survive the
      // split: [{"k": 2}, 3, [4]] gives nodes "0" and "2" and an item at 1.
      for (std::size_t e = u + 1; e < next(u); e = next(e), ++index) {
        // The test is wider than the one for map values: an array of scalars inside an array
        // becomes a node, while under a map it is a member.
        if (is_map_or_array(e)) {
          json2_node(e, std::to_string(index), id);
        } else {
          node(id).items.emplace_back(index, scalar_value(e));
        }
      }
    } else {
      // A scalar at the top takes the kind of its untagged item; an instant stays a number.
      node(id).kind = kind_of(item.kind);
      node(id).value = scalar_value(i);
    }
  }

  const CborItems& in_;
  bool json2_;
  std::vector<CborNode> nodes_;
};

}  // namespace

std::expected<CborAdapter, CborError> read_cbor_tree(std::string_view bytes, bool json2) {
  auto decoded = decode_cbor_item(bytes);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  // The same flag goes to the builder and the adapter, because nodes of one reading would be
  // searched wrongly under the other. The decoded items live until the build has finished, as the
  // builder needs.
  return CborAdapter(Builder(*decoded, json2).build(), json2);
}

std::expected<SharedSource, CborError> parse_cbor_document(std::string_view bytes, bool json2) {
  auto tree = read_cbor_tree(bytes, json2);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // The tree is moved into a const object, so those who share the handle cannot change it through
  // it.
  return SharedSource(std::make_shared<const CborAdapter>(std::move(*tree)));
}

}  // namespace nilvo
