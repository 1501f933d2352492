#include "nilvo-base/src/value/value.hpp"

#include "nilvo-time/src/temporal/temporal.hpp"

#include <charconv>
#include <limits>

namespace nilvo {

namespace {

bool has_children(const Document::Storage& s) {
  if (auto* items = std::get_if<DocumentArray>(&s)) return !items->empty();
  if (auto* members = std::get_if<DocumentObject>(&s)) return !members->empty();
  return false;
}

// Moves the children of `s` onto `stack`, leaving `s` flat.
void detach_document_children(Document::Storage& s, std::vector<Document>& stack) {
  if (auto* items = std::get_if<DocumentArray>(&s)) {
    for (Document& item : *items) stack.push_back(std::move(item));
    items->clear();
  } else if (auto* members = std::get_if<DocumentObject>(&s)) {
    for (DocumentMember& m : *members) stack.push_back(std::move(m.value));
    members->clear();
  }
}

// Below this many members a linear search is cheaper than the index.
constexpr std::size_t kIndexThreshold = 8;

}  // namespace

Document::~Document() {
  if (!has_children(storage_)) return;
  std::vector<Document> stack;
  detach_document_children(storage_, stack);
  while (!stack.empty()) {
    Document top = std::move(stack.back());
    stack.pop_back();
    detach_document_children(top.storage_, stack);
  }
}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    // The old tree goes through the flat destructor, not the variant's.
    Document old(std::move(storage_));
    storage_ = std::move(other.storage_);
  }
  return *this;
}

Document Document::array(DocumentArray items) { return Document(Storage(std::in_place_index<6>, std::move(items))); }

Document Document::object(DocumentObject members) {
  return Document(Storage(std::in_place_index<7>, std::move(members)));
}

void DocumentObjectBuilder::set(std::string name, Document value) {
  if (index_.empty() && members_.size() < kIndexThreshold) {
    for (DocumentMember& m : members_) {
      if (m.name == name) {
        m.value = std::move(value);
        return;
      }
    }
    members_.push_back(DocumentMember{std::move(name), std::move(value)});
    if (members_.size() == kIndexThreshold) {
      for (std::size_t i = 0; i < members_.size(); ++i) index_.emplace(members_[i].name, i);
    }
    return;
  }
  auto [it, inserted] = index_.try_emplace(name, members_.size());
  if (!inserted) {
    members_[it->second].value = std::move(value);
    return;
  }
  members_.push_back(DocumentMember{std::move(name), std::move(value)});
}

DocumentObject DocumentObjectBuilder::take() {
  index_.clear();
  DocumentObject out = std::move(members_);
  members_.clear();
  return out;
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
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return Value::integer(static_cast<std::int64_t>(u));
      }
      return Value::real(static_cast<double>(u));
    }
    case DocumentKind::Float:
      return Value::real(d.as_float());
    case DocumentKind::String:
      return Value::text(d.as_string());
    case DocumentKind::DateTime:
      if (date_times) {
        if (std::optional<Instant> i = parse_instant(d.as_date_time())) return Value::instant(*i);
      }
      return Value::text(d.as_date_time());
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
  const Document* source;
  std::size_t next = 0;
  List items;     // for an array
  Fields fields;  // for an object
};

}  // namespace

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
        top.fields.push_back(Field{top.source->as_object()[i].name, std::move(v)});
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
      parent.fields.push_back(Field{parent.source->as_object()[parent.next - 1].name, std::move(finished)});
    }
  }
}

}  // namespace nilvo

namespace nilvo {

DocumentTreeBuilder::DocumentTreeBuilder(std::size_t max_depth, KeyText key_text)
    : max_depth_(max_depth), key_text_(std::move(key_text)) {}

bool DocumentTreeBuilder::start_array() {
  if (root_ || open_.size() >= max_depth_) return false;
  open_.emplace_back();
  return true;
}

bool DocumentTreeBuilder::start_object() {
  if (root_ || open_.size() >= max_depth_) return false;
  open_.emplace_back();
  open_.back().is_object = true;
  return true;
}

bool DocumentTreeBuilder::end_array() {
  if (open_.empty() || open_.back().is_object) return false;
  Document done = Document::array(std::move(open_.back().items));
  open_.pop_back();
  return value(std::move(done));
}

bool DocumentTreeBuilder::end_object() {
  if (open_.empty() || !open_.back().is_object || open_.back().has_key) return false;
  Document done = Document::object(open_.back().members.take());
  open_.pop_back();
  return value(std::move(done));
}

bool DocumentTreeBuilder::expects_key() const noexcept {
  return !open_.empty() && open_.back().is_object && !open_.back().has_key;
}

bool DocumentTreeBuilder::key(std::string name) {
  if (!expects_key()) return false;
  open_.back().key = std::move(name);
  open_.back().has_key = true;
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
    top.items.push_back(std::move(d));
    return true;
  }
  if (!top.has_key) {
    if (!key_text_) return false;
    top.key = key_text_(d);
    top.has_key = true;
    return true;
  }
  top.has_key = false;
  top.members.set(std::move(top.key), std::move(d));
  top.key.clear();
  return true;
}

std::optional<Document> DocumentTreeBuilder::take() {
  std::optional<Document> out = std::move(root_);
  root_.reset();
  return out;
}

}  // namespace nilvo
