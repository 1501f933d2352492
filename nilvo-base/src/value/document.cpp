/*
 * Packs document trees into 12-byte values, and builds, converts and frees them. Short texts sit
 * inside the value; longer texts and the elements of containers live in a heap block with a single
 * owner, which is why moves zero their source. DocumentTreeBuilder takes events and keeps the
 * children of all open containers on two shared stacks, items_ and members_; each end call moves
 * the top stretch of one stack into a block and hands the result to the surrounding container.
 * document_to_value and value_from_json then turn a finished tree into engine values.
 */
#include "nilvo-base/src/value/value.hpp"

#include "nilvo-time/src/temporal/temporal.hpp"

#include <charconv>
#include <cstring>
#include <limits>
#include <new>

namespace nilvo {

namespace {

// A text longer than the bytes in place marks byte `at` with this.
constexpr unsigned char kInBlock = 0xFF;
// Document texts keep 10 bytes in place (after the kind and the length), names 11.
constexpr std::size_t kDocumentInPlace = 10;
constexpr std::size_t kNameInPlace = 11;
// A block starts with its length or count.
constexpr std::size_t kHeader = sizeof(std::uint64_t);

// Pointers and numbers take bytes 4..11.
void put_pointer(unsigned char* b, const void* p) { std::memcpy(b + 4, &p, sizeof p); }

// Copied bytewise because the pointer starts at byte 4 of a 12-byte object and so may not be
// aligned for a direct read.
unsigned char* get_pointer(const unsigned char* b) {
  unsigned char* p = nullptr;
  std::memcpy(&p, b + 4, sizeof p);
  return p;
}

// A block of `count` elements of `size` bytes after its header; none when empty.
unsigned char* allocate_block(std::uint64_t count, std::size_t size) {
  // An empty array or object owns nothing and stores a null pointer, which block_count, release
  // and the container accessors take as zero elements.
  if (count == 0) return nullptr;
  auto* block = static_cast<unsigned char*>(::operator new(kHeader + count * size));
  std::memcpy(block, &count, sizeof count);
  return block;
}

std::uint64_t block_count(const unsigned char* block) {
  std::uint64_t n = 0;
  if (block != nullptr) std::memcpy(&n, block, sizeof n);
  return n;
}

// Writes `s` at `b`: in place from byte `at` + 1 (its length at `at`), or as
// a block (pointer in bytes 4..11).
void put_text(unsigned char* b, std::size_t at, std::size_t in_place, std::string_view s) {
  // A document string of 10 bytes fills bytes 2..11; one of 11 bytes goes to a block of 8 + 11
  // bytes. Lengths kept in place never exceed 11, so they cannot be mistaken for the 0xFF mark.
  if (s.size() <= in_place) {
    b[at] = static_cast<unsigned char>(s.size());
    // The data pointer of an empty view may be null, which memcpy does not accept even for zero
    // bytes.
    if (!s.empty()) std::memcpy(b + at + 1, s.data(), s.size());
    return;
  }
  unsigned char* block = allocate_block(s.size(), 1);
  std::memcpy(block + kHeader, s.data(), s.size());
  b[at] = kInBlock;
  put_pointer(b, block);
}

// A short text is viewed inside the value's own bytes, so the view ends when that value is moved
// from, assigned or destroyed.
std::string_view get_text(const unsigned char* b, std::size_t at) {
  if (b[at] != kInBlock) return {reinterpret_cast<const char*>(b + at + 1), b[at]};
  const unsigned char* block = get_pointer(b);
  return {reinterpret_cast<const char*>(block + kHeader), static_cast<std::size_t>(block_count(block))};
}

void free_text(unsigned char* b, std::size_t at) {
  if (b[at] == kInBlock) ::operator delete(get_pointer(b));
}

}  // namespace

// ---------------------------------------------------------------- names

DocumentText::DocumentText(std::string_view text) : bytes_{} { put_text(bytes_, 0, kNameInPlace, text); }

DocumentText::DocumentText(DocumentText&& other) noexcept {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  // All zeros read as an empty text kept in place, so the source's destructor frees nothing and
  // the block keeps one owner.
  std::memset(other.bytes_, 0, sizeof other.bytes_);
}

DocumentText& DocumentText::operator=(DocumentText&& other) noexcept {
  if (this != &other) {
    free_text(bytes_, 0);
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    std::memset(other.bytes_, 0, sizeof other.bytes_);
  }
  return *this;
}

DocumentText::~DocumentText() { free_text(bytes_, 0); }

std::string_view DocumentText::view() const noexcept { return get_text(bytes_, 0); }

// ---------------------------------------------------------------- values

namespace {

bool is_text_kind(unsigned char kind) {
  return kind == static_cast<unsigned char>(DocumentKind::String) ||
         kind == static_cast<unsigned char>(DocumentKind::DateTime);
}

bool is_block_kind(unsigned char kind) {
  return kind == static_cast<unsigned char>(DocumentKind::Array) ||
         kind == static_cast<unsigned char>(DocumentKind::Object);
}

// A container's block and count, to be freed with everything under it.
struct PendingBlock {
  unsigned char* block;
  std::uint64_t count;
  bool object;
};

// Frees what one value owns directly; a container's block goes on `pending`.
void release_into(unsigned char* b, std::vector<PendingBlock>& pending) {
  const unsigned char kind = b[0];
  if (is_text_kind(kind)) {
    free_text(b, 1);
  } else if (is_block_kind(kind)) {
    if (unsigned char* block = get_pointer(b)) {
      pending.push_back({block, block_count(block), kind == static_cast<unsigned char>(DocumentKind::Object)});
    }
  }
}

// Frees a tree of blocks with a work list: the elements of each block are
// plain bytes once their own blocks are queued, so no destructor recurses.
void free_blocks(std::vector<PendingBlock>& pending) {
  while (!pending.empty()) {
    // Copied out before the pop, since release_into pushes onto the same vector and may reallocate
    // it.
    const PendingBlock top = pending.back();
    pending.pop_back();
    if (top.object) {
      auto* members = reinterpret_cast<DocumentMember*>(top.block + kHeader);
      for (std::uint64_t i = 0; i < top.count; ++i) {
        // A name holds no further values, so its destructor can run directly. The member's value
        // is only queued; running its destructor as well would free the same block twice.
        members[i].name.~DocumentText();
        release_into(reinterpret_cast<unsigned char*>(&members[i].value), pending);
      }
    } else {
      auto* items = reinterpret_cast<Document*>(top.block + kHeader);
      for (std::uint64_t i = 0; i < top.count; ++i) release_into(reinterpret_cast<unsigned char*>(&items[i]), pending);
    }
    ::operator delete(top.block);
  }
}

void release(unsigned char* b) {
  if (is_text_kind(b[0])) {
    free_text(b, 1);
    return;
  }
  // Null, booleans, numbers and empty containers leave here, so a work list is made only for a
  // container with elements.
  if (!is_block_kind(b[0]) || get_pointer(b) == nullptr) return;
  std::vector<PendingBlock> pending;
  release_into(b, pending);
  free_blocks(pending);
}

}  // namespace

// Blocks are sized and walked by these element sizes, and the layout counts on bytes 4..11 being
// the last eight of a value.
static_assert(sizeof(Document) == 12 && sizeof(DocumentText) == 12 && sizeof(DocumentMember) == 24);

Document::Document(Document&& other) noexcept {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  // Kind 0 is Null, so the source becomes a null document whose destructor leaves the moved block
  // alone.
  std::memset(other.bytes_, 0, sizeof other.bytes_);
}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    // The old tree has to be freed first: its only pointer is lost once the bytes are overwritten.
    release(bytes_);
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    std::memset(other.bytes_, 0, sizeof other.bytes_);
  }
  return *this;
}

Document::~Document() { release(bytes_); }

Document Document::boolean(bool b) {
  Document d;
  d.bytes_[0] = static_cast<unsigned char>(DocumentKind::Boolean);
  d.bytes_[4] = b ? 1 : 0;
  return d;
}

Document Document::integer(std::int64_t n) {
  Document d;
  d.bytes_[0] = static_cast<unsigned char>(DocumentKind::Integer);
  std::memcpy(d.bytes_ + 4, &n, sizeof n);
  return d;
}

Document Document::unsigned_integer(std::uint64_t n) {
  Document d;
  d.bytes_[0] = static_cast<unsigned char>(DocumentKind::Unsigned);
  std::memcpy(d.bytes_ + 4, &n, sizeof n);
  return d;
}

Document Document::real(double x) {
  Document d;
  d.bytes_[0] = static_cast<unsigned char>(DocumentKind::Float);
  std::memcpy(d.bytes_ + 4, &x, sizeof x);
  return d;
}

Document Document::text_of(DocumentKind kind, std::string_view s) {
  Document d;
  // The length goes to byte 1, which leaves byte 0 for the kind that tells release to free a text
  // here.
  put_text(d.bytes_, 1, kDocumentInPlace, s);
  d.bytes_[0] = static_cast<unsigned char>(kind);
  return d;
}

// Moves the elements out of the caller's storage and leaves nulls there; end_array relies on this
// when it cuts items_ back.
Document Document::array(std::span<Document> items) {
  unsigned char* block = allocate_block(items.size(), sizeof(Document));
  auto* slots = reinterpret_cast<Document*>(block + kHeader);
  for (std::size_t i = 0; i < items.size(); ++i) new (slots + i) Document(std::move(items[i]));
  Document d;
  d.bytes_[0] = static_cast<unsigned char>(DocumentKind::Array);
  put_pointer(d.bytes_, block);
  return d;
}

Document Document::object(std::span<DocumentMember> members) {
  unsigned char* block = allocate_block(members.size(), sizeof(DocumentMember));
  auto* slots = reinterpret_cast<DocumentMember*>(block + kHeader);
  for (std::size_t i = 0; i < members.size(); ++i) new (slots + i) DocumentMember(std::move(members[i]));
  Document d;
  d.bytes_[0] = static_cast<unsigned char>(DocumentKind::Object);
  put_pointer(d.bytes_, block);
  return d;
}

// Reads bytes 4..11 without looking at the kind, so the result has a meaning only for an Integer
// document.
std::int64_t Document::as_int() const noexcept {
  std::int64_t n = 0;
  std::memcpy(&n, bytes_ + 4, sizeof n);
  return n;
}

std::uint64_t Document::as_uint() const noexcept {
  std::uint64_t n = 0;
  std::memcpy(&n, bytes_ + 4, sizeof n);
  return n;
}

double Document::as_float() const noexcept {
  double x = 0;
  std::memcpy(&x, bytes_ + 4, sizeof x);
  return x;
}

std::string_view Document::text() const noexcept { return get_text(bytes_, 1); }

DocumentItems Document::as_array() const noexcept {
  const unsigned char* block = get_pointer(bytes_);
  // An empty array has no block, so there is no header to step over.
  if (block == nullptr) return {};
  return {reinterpret_cast<const Document*>(block + kHeader), static_cast<std::size_t>(block_count(block))};
}

DocumentMembers Document::as_object() const noexcept {
  const unsigned char* block = get_pointer(bytes_);
  if (block == nullptr) return {};
  return {reinterpret_cast<const DocumentMember*>(block + kHeader), static_cast<std::size_t>(block_count(block))};
}

namespace {

Value scalar_to_value(const Document& d, bool date_times) {
  switch (d.kind()) {
    case DocumentKind::Null:
      return Value::null();
    case DocumentKind::Boolean:
      return Value::boolean(d.as_bool());
    case DocumentKind::Integer:
      return Value::integer(d.as_int());
    case DocumentKind::Unsigned: {
      const std::uint64_t u = d.as_uint();
      // 9223372036854775807 still fits and stays an Integer; 9223372036854775808 becomes a Float,
      // and larger numbers may be rounded.
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return Value::integer(static_cast<std::int64_t>(u));
      }
      return Value::real(static_cast<double>(u));
    }
    case DocumentKind::Float:
      return Value::real(d.as_float());
    case DocumentKind::String:
      return Value::text(std::string(d.as_string()));
    case DocumentKind::DateTime:
      if (date_times) {
        // A date-time that parse_instant does not read falls through and keeps its written form as
        // Text.
        if (std::optional<Instant> i = parse_instant(d.as_date_time())) return Value::instant(*i);
      }
      return Value::text(std::string(d.as_date_time()));
    case DocumentKind::Array:
    case DocumentKind::Object:
      break;
  }
  return Value::null();
}

bool is_container(const Document& d) { return d.is(DocumentKind::Array) || d.is(DocumentKind::Object); }

// One open array or object during the conversion.
struct TreeFrame {
  explicit TreeFrame(const Document* s) : source(s) {}
  // Points into the caller's tree, which must stay unchanged until the conversion ends.
  const Document* source;
  std::size_t next = 0;
  List items;     // for an array
  Fields fields;  // for an object
};

}  // namespace

// Walks the tree depth first with a stack of its own. For {"a": [1, 2]} the object's frame steps
// to next = 1 and the array's frame goes on top; when the array is done, its List is popped and
// stored in the object under the name at next - 1 = 0, which is "a".
Value document_to_value(const Document& document, bool date_times) {
  if (!is_container(document)) return scalar_to_value(document, date_times);

  std::vector<TreeFrame> stack;
  stack.emplace_back(&document);
  Value finished;
  while (true) {
    TreeFrame& top = stack.back();
    const bool is_array = top.source->is(DocumentKind::Array);
    const std::size_t count = is_array ? top.source->as_array().size() : top.source->as_object().size();
    if (top.next < count) {
      // Advanced before the child is entered, so that this frame goes on after it and next - 1
      // still names the child when its value comes back.
      const std::size_t i = top.next++;
      const Document& child = is_array ? top.source->as_array()[i] : top.source->as_object()[i].value;
      if (is_container(child)) {
        stack.emplace_back(&child);  // `top` is not used past this point
        continue;
      }
      Value v = scalar_to_value(child, date_times);
      if (is_array) {
        top.items.push_back(std::move(v));
      } else {
        top.fields.push_back(Field{top.source->as_object()[i].name.str(), std::move(v)});
      }
      continue;
    }
    finished = is_array ? list_value(std::move(top.items)) : Value::record(std::move(top.fields));
    stack.pop_back();
    if (stack.empty()) return finished;
    TreeFrame& parent = stack.back();
    if (parent.source->is(DocumentKind::Array)) {
      parent.items.push_back(std::move(finished));
    } else {
      parent.fields.push_back(Field{parent.source->as_object()[parent.next - 1].name.str(), std::move(finished)});
    }
  }
}

// Arrays nest as Lists; the reader's depth bound keeps the recursion short.
Value value_from_json(const Document& document) {
  // Unlike in document_to_value, an object becomes Text and not a record, and date-times stay
  // Text. [1, {"a": 2}] gives a List of an Integer and a Text.
  switch (document.kind()) {
    case DocumentKind::Array: {
      List items;
      items.reserve(document.as_array().size());
      for (const Document& item : document.as_array()) items.push_back(value_from_json(item));
      return list_value(std::move(items));
    }
    case DocumentKind::Object:
      return Value::text(document_compact_json(document));
    default:
      return scalar_to_value(document, false);
  }
}

}  // namespace nilvo

namespace nilvo {

namespace {

// Below this many members a linear search is cheaper than the probe table.
constexpr std::size_t kIndexThreshold = 8;

}  // namespace

DocumentTreeBuilder::DocumentTreeBuilder(std::size_t max_depth, KeyText key_text)
    : max_depth_(max_depth), key_text_(std::move(key_text)) {}

bool DocumentTreeBuilder::start_array() {
  // With max_depth_ 2 a container within a container opens and a third level is refused. Once the
  // root is complete, nothing more opens until take() has emptied it.
  if (root_ || open_.size() >= max_depth_) return false;
  open_.emplace_back();
  // This array's elements will lie in items_ from here to the end, above those of the arrays
  // around it.
  open_.back().start = items_.size();
  return true;
}

bool DocumentTreeBuilder::start_object() {
  if (root_ || open_.size() >= max_depth_) return false;
  open_.emplace_back();
  open_.back().is_object = true;
  open_.back().start = members_.size();
  return true;
}

bool DocumentTreeBuilder::end_array() {
  if (open_.empty() || open_.back().is_object) return false;
  const std::size_t start = open_.back().start;
  Document done = Document::array(std::span<Document>(items_).subspan(start));
  // Drops the emptied slots before value() runs, so that an enclosing array gets its next element
  // right after its own earlier ones.
  items_.resize(start);
  // Popped before the call to value(), which then puts the finished array into the surrounding
  // container or makes it the root.
  open_.pop_back();
  return value(std::move(done));
}

bool DocumentTreeBuilder::end_object() {
  // The has_key test refuses an object that ends between a name and its value.
  if (open_.empty() || !open_.back().is_object || open_.back().has_key) return false;
  const std::size_t start = open_.back().start;
  Document done = Document::object(std::span<DocumentMember>(members_).subspan(start));
  members_.resize(start);
  open_.pop_back();
  return value(std::move(done));
}

bool DocumentTreeBuilder::expects_key() const noexcept {
  return !open_.empty() && open_.back().is_object && !open_.back().has_key;
}

// The place of the member named `name` in the innermost object, added (with a
// null value) when it is new.
std::size_t DocumentTreeBuilder::find_member(Open& open, std::string_view name) {
  // Right only for the innermost object, whose members run from open.start to the end of members_.
  const std::size_t count = members_.size() - open.start;
  if (open.index.empty()) {
    for (std::size_t i = open.start; i < members_.size(); ++i) {
      if (members_[i].name == name) return i;
    }
    members_.push_back(DocumentMember{DocumentText(name), Document()});
    if (count + 1 < kIndexThreshold) return members_.size() - 1;
    // The table starts here and doubles with the members, kept at most half full.
    open.index.assign(4 * kIndexThreshold, 0);
    // Table sizes are powers of two (32, then 64 and so on), so the mask picks a slot and also
    // wraps the probe round.
    const std::size_t mask = open.index.size() - 1;
    // `count` was taken before the push, so the bound includes the member just added.
    for (std::size_t i = 0; i <= count; ++i) {
      std::size_t slot = hash_(members_[open.start + i].name) & mask;
      while (open.index[slot] != 0) slot = (slot + 1) & mask;
      // Stores the place within the object plus one, because 0 marks an empty slot.
      open.index[slot] = static_cast<std::uint32_t>(i + 1);
    }
    return members_.size() - 1;
  }
  std::size_t mask = open.index.size() - 1;
  std::size_t slot = hash_(name) & mask;
  // Stops at an empty slot, which exists because the table is at most half full; a new member is
  // entered at that slot unless the table grows.
  for (; open.index[slot] != 0; slot = (slot + 1) & mask) {
    const std::size_t at = open.start + open.index[slot] - 1;
    if (members_[at].name == name) return at;
  }
  members_.push_back(DocumentMember{DocumentText(name), Document()});
  // With 32 slots the 17th member makes 34 > 32 and the table grows to 64. All members are entered
  // again, as the wider mask can change their slots.
  if (2 * (count + 1) > open.index.size()) {
    open.index.assign(2 * open.index.size(), 0);
    mask = open.index.size() - 1;
    for (std::size_t i = 0; i <= count; ++i) {
      std::size_t s = hash_(members_[open.start + i].name) & mask;
      while (open.index[s] != 0) s = (s + 1) & mask;
      open.index[s] = static_cast<std::uint32_t>(i + 1);
    }
  } else {
    open.index[slot] = static_cast<std::uint32_t>(count + 1);
  }
  return members_.size() - 1;
}

bool DocumentTreeBuilder::key(std::string_view name) {
  if (!expects_key()) return false;
  Open& top = open_.back();
  // Kept as an index and not a reference, since members_ may reallocate while a nested object is
  // read before the value arrives.
  top.target = find_member(top, name);
  top.has_key = true;
  return true;
}

bool DocumentTreeBuilder::value(Document d) {
  if (root_) return false;
  if (open_.empty()) {
    root_.emplace(std::move(d));
    return true;
  }
  Open& top = open_.back();
  if (!top.is_object) {
    items_.push_back(std::move(d));
    return true;
  }
  if (!top.has_key) {
    if (!key_text_) return false;
    // Here the value serves as a member name: only its text is kept, and the next value event
    // fills the member.
    return key(key_text_(d));
  }
  top.has_key = false;
  // A repeated name targets its first place: a = 1, b = 2, a = 3 leaves a = 3 ahead of b = 2. The
  // old value is freed by the assignment.
  members_[top.target].value = std::move(d);
  return true;
}

std::optional<Document> DocumentTreeBuilder::take() {
  std::optional<Document> out = std::move(root_);
  // An optional that was moved from still counts as holding a value, so without the reset the
  // builder would go on refusing new events.
  root_.reset();
  return out;
}

}  // namespace nilvo
