#include "nilvo/src/query_error.hpp"

#include "nilvo/src/debug_text.hpp"

#include <ostream>
#include <vector>

namespace nilvo {

namespace {

constexpr std::string_view kind_words[] = {
    "lex error", "parse error", "not yet supported", "expansion error", "refused",
};
constexpr std::string_view kind_names[] = {
    "Lex", "Parse", "Unsupported", "Expansion", "Refused",
};

std::size_t kind_index(QueryErrorKind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  return i < std::size(kind_words) ? i : 1;
}

void indent(std::string& out, std::size_t n) { out.append(n, ' '); }

// One field of the alternate form: "name: value,\n" at `pad`.
void alternate_field(std::string& out, std::size_t pad, std::string_view name, std::string_view value) {
  indent(out, pad);
  out += name;
  out += ": ";
  out += value;
  out += ",\n";
}

// `Some(` value `)` of the alternate form, the value one level deeper.
void alternate_some(std::string& out, std::size_t pad, std::string_view name, std::string_view value) {
  indent(out, pad);
  out += name;
  out += ": Some(\n";
  indent(out, pad + 4);
  out += value;
  out += ",\n";
  indent(out, pad);
  out += "),\n";
}

}  // namespace

std::string_view query_error_kind_word(QueryErrorKind kind) noexcept { return kind_words[kind_index(kind)]; }

std::string_view query_error_kind_name(QueryErrorKind kind) noexcept { return kind_names[kind_index(kind)]; }

QueryError::QueryError(QueryErrorKind kind_, std::string message_, std::optional<std::size_t> at_)
    : kind(kind_), message(std::move(message_)), at(at_) {}

// Copying and destroying walk the cause chain in a loop, so a long chain
// never deepens the stack.
QueryError::QueryError(const QueryError& other)
    : kind(other.kind), message(other.message), hint(other.hint), at(other.at) {
  QueryError* tail = this;
  for (const QueryError* from = other.source.get(); from != nullptr; from = from->source.get()) {
    auto copy = std::make_unique<QueryError>(from->kind, from->message, from->at);
    copy->hint = from->hint;
    tail->source = std::move(copy);
    tail = tail->source.get();
  }
}

QueryError& QueryError::operator=(const QueryError& other) {
  if (this != &other) *this = QueryError(other);
  return *this;
}

QueryError& QueryError::operator=(QueryError&& other) noexcept = default;

QueryError::~QueryError() {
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

std::string QueryError::debug(bool alternate) const {
  std::string out;
  std::size_t depth = 0;
  for (const QueryError* e = this; e != nullptr; e = e->source.get(), ++depth) {
    const std::string message_text = debug_quote(e->message);
    const std::string hint_text = e->hint ? debug_quote(*e->hint) : std::string();
    const std::string at_text = e->at ? std::to_string(*e->at) : std::string();
    if (!alternate) {
      out += "NilvoError { kind: ";
      out += query_error_kind_name(e->kind);
      out += ", message: ";
      out += message_text;
      out += ", hint: ";
      out += e->hint ? "Some(" + hint_text + ")" : "None";
      out += ", at: ";
      out += e->at ? "Some(" + at_text + ")" : "None";
      out += ", source: ";
      out += e->source ? "Some(" : "None";
      continue;
    }
    // Level `depth` opens its record at column 8 * depth.
    const std::size_t pad = 8 * depth + 4;
    out += "NilvoError {\n";
    alternate_field(out, pad, "kind", query_error_kind_name(e->kind));
    alternate_field(out, pad, "message", message_text);
    if (e->hint) {
      alternate_some(out, pad, "hint", hint_text);
    } else {
      alternate_field(out, pad, "hint", "None");
    }
    if (e->at) {
      alternate_some(out, pad, "at", at_text);
    } else {
      alternate_field(out, pad, "at", "None");
    }
    if (e->source) {
      indent(out, pad);
      out += "source: Some(\n";
      indent(out, pad + 4);
    } else {
      alternate_field(out, pad, "source", "None");
    }
  }
  // Close the records, innermost first.
  for (std::size_t level = depth; level-- > 0;) {
    if (!alternate) {
      out += level + 1 == depth ? " }" : ") }";
      continue;
    }
    const std::size_t pad = 8 * level;
    if (level + 1 != depth) {
      out += ",\n";
      indent(out, pad + 4);
      out += "),\n";
    }
    indent(out, pad);
    out += '}';
  }
  return out;
}

bool operator==(const QueryError& a, const QueryError& b) {
  const QueryError* x = &a;
  const QueryError* y = &b;
  while (x != nullptr && y != nullptr) {
    if (x->kind != y->kind || x->message != y->message || x->hint != y->hint || x->at != y->at) return false;
    x = x->source.get();
    y = y->source.get();
  }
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

QueryError with_cause(QueryError outer, QueryError inner) {
  outer.source = std::make_unique<QueryError>(std::move(inner));
  return outer;
}

std::ostream& operator<<(std::ostream& os, const QueryError& error) { return os << error.display(); }

}  // namespace nilvo
