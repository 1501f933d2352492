/*
 * Builds, chains, compares and prints query errors. Each error owns its cause through `source`,
 * forming a linked chain that copying, destroying, comparing and both printed forms walk in loops
 * instead of recursion. The factory functions create a single error, and with_cause hangs one
 * error under another. The kind picks its words from two tables through one shared index.
 */
#include "nilvo-base/src/query_error.hpp"

#include "nilvo-base/src/error/error_render_engine.hpp"

#include <ostream>
#include <vector>

namespace nilvo {

namespace {

// Indexed by the enum's numeric value, so a new kind needs a word here and a name below at the
// same place.
constexpr std::string_view kind_words[] = {
    "lex error", "parse error", "not yet supported", "expansion error", "refused",
};
constexpr std::string_view error_kind_names[] = {
    "Lex", "Parse", "Unsupported", "Expansion", "Refused",
};

std::size_t kind_index(QueryErrorKind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  // A value outside the enum falls back to index 1, the parse error. The bound is taken from
  // kind_words alone, so error_kind_names must be as long.
  return i < std::size(kind_words) ? i : 1;
}

}  // namespace

std::string_view query_error_kind_word(QueryErrorKind kind) noexcept { return kind_words[kind_index(kind)]; }

std::string_view query_error_kind_name(QueryErrorKind kind) noexcept { return error_kind_names[kind_index(kind)]; }

QueryError::QueryError(QueryErrorKind kind_, std::string message_, std::optional<std::size_t> at_)
    : kind(kind_), message(std::move(message_)), at(at_) {}

// Copying and destroying walk the cause chain in a loop, so a long chain
// never deepens the stack.
QueryError::QueryError(const QueryError& other)
    : kind(other.kind), message(other.message), hint(other.hint), at(other.at) {
  QueryError* tail = this;
  for (const QueryError* from = other.source.get(); from != nullptr; from = from->source.get()) {
    auto copy = std::make_unique<QueryError>(from->kind, from->message, from->at);
    // The constructor takes no hint, so it is copied separately.
    copy->hint = from->hint;
    tail->source = std::move(copy);
    tail = tail->source.get();
  }
}

QueryError& QueryError::operator=(const QueryError& other) {
  // The full copy exists before anything here changes, so a failed allocation leaves this error as
  // it was.
  if (this != &other) *this = QueryError(other);
  return *this;
}

QueryError& QueryError::operator=(QueryError&& other) noexcept = default;

QueryError::~QueryError() {
  // Each node loses its `source` before it is destroyed, so its own destructor finds nothing to
  // follow; otherwise every cause would add a stack frame.
  std::unique_ptr<QueryError> next = std::move(source);
  while (next) {
    std::unique_ptr<QueryError> after = std::move(next->source);
    next = std::move(after);
  }
}

void QueryError::append_display(std::string& out) const {
  std::vector<std::size_t> positions;  // outermost first, written innermost first
  std::vector<bool> has_position;
  for (const QueryError* e = this; e != nullptr; e = e->source.get()) {
    if (e != this) out += ": ";
    out += query_error_kind_word(e->kind);
    out += ": ";
    out += e->message;
    if (e->hint) out += *e->hint;
    has_position.push_back(e->at.has_value());
    positions.push_back(e->at.value_or(0));
  }
  // A parse error "x" at 2 wrapping a lex error "y" at 0 prints "parse error: x: lex error: y (at
  // character 1) (at character 3)".
  for (std::size_t i = positions.size(); i-- > 0;) {
    if (!has_position[i]) continue;
    out += " (at character ";
    // A position of SIZE_MAX cannot come from a text; saturate rather than wrap.
    const std::size_t shown = positions[i] == static_cast<std::size_t>(-1) ? positions[i] : positions[i] + 1;
    out += std::to_string(shown);
    out += ')';
  }
}

std::string QueryError::display() const {
  std::string out;
  append_display(out);
  return out;
}

// Built from the innermost error outwards, so a long chain needs no recursion.
DebugNode query_error_debug_node(const QueryError& error) {
  std::vector<const QueryError*> chain;
  for (const QueryError* e = &error; e != nullptr; e = e->source.get()) chain.push_back(e);
  DebugNode source = DebugNode::none();
  for (std::size_t i = chain.size(); i-- > 0;) {
    const QueryError& e = *chain[i];
    DebugNode node = DebugNode::record("NilvoError");
    node.add("kind", DebugNode::unit(query_error_kind_name(e.kind)));
    node.add("message", DebugNode::text(e.message));
    node.add("hint", e.hint ? DebugNode::some(DebugNode::text(*e.hint)) : DebugNode::none());
    node.add("at", e.at ? DebugNode::some(DebugNode::number(*e.at)) : DebugNode::none());
    // The innermost error takes the bare none; each outer one wraps the node built in the previous
    // round. `source` is moved from here and refilled on the next line.
    node.add("source", i + 1 < chain.size() ? DebugNode::some(std::move(source)) : std::move(source));
    source = std::move(node);
  }
  return source;
}

std::string QueryError::debug(bool alternate) const { return debug_string(query_error_debug_node(*this), alternate); }

bool operator==(const QueryError& a, const QueryError& b) {
  const QueryError* x = &a;
  const QueryError* y = &b;
  while (x != nullptr && y != nullptr) {
    if (x->kind != y->kind || x->message != y->message || x->hint != y->hint || x->at != y->at) return false;
    x = x->source.get();
    y = y->source.get();
  }
  // Both chains must end together, so an error does not equal one that has an extra cause.
  return x == nullptr && y == nullptr;
}

QueryError lex_error(std::string message) { return QueryError(QueryErrorKind::Lex, std::move(message)); }

QueryError parse_error(std::string message, std::optional<std::size_t> at) {
  return QueryError(QueryErrorKind::Parse, std::move(message), at);
}

QueryError unsupported_error(std::string message) {
  return QueryError(QueryErrorKind::Unsupported, std::move(message));
}

QueryError expansion_error(std::string message) {
  return QueryError(QueryErrorKind::Expansion, std::move(message));
}

QueryError refused_error(std::string message) { return QueryError(QueryErrorKind::Refused, std::move(message)); }

// Both errors are taken by value and `inner` brings its own causes along, so repeated wrapping
// leaves the latest error outermost.
QueryError with_cause(QueryError outer, QueryError inner) {
  outer.source = std::make_unique<QueryError>(std::move(inner));
  return outer;
}

std::ostream& operator<<(std::ostream& os, const QueryError& error) { return os << error.display(); }

}  // namespace nilvo
