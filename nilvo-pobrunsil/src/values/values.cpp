/*
 * Answers the values of a node: its named properties, its metadata and its default text. Each
 * request switches on the node's kind and then on the wanted name, and reads states from the
 * chain, and entries and facts through the history views. An entry is read as of the state its
 * node stands for, so the same entry can answer differently under two states. An unknown name, a
 * missing fact and a failed read all give none.
 */
#include "nilvo-pobrunsil/src/values/values.hpp"

#include "nilvo-pobrunsil/src/adapter/adapter.hpp"
#include "nilvo-time/src/temporal/unix_counts.hpp"
#include "pobrunsil/src/index/index.hpp"
#include "pobrunsil/src/json/json.hpp"
#include "pobrunsil/src/lookup/lookup.hpp"

namespace nilvo {

Value body_value(const Document& member) {
  // Nested JSON is handed over as text in compact form; scalars go through the document conversion
  // and keep their type.
  if (member.is(DocumentKind::Array) || member.is(DocumentKind::Object)) return Value::text(body_compact_json(member));
  return document_to_value(member, false);
}

std::optional<std::int64_t> body_integer(const Document& body, std::string_view name) {
  // One reading of integers for the index and the source.
  return pobrunsil::fact_body_integer(body, name);
}

std::string body_compact_json(const Document& body) {
  std::string out;
  append_document_compact_json(body, out, JsonEscapes::Short);
  return out;
}

namespace {

Value instant_value(std::int64_t ns) { return Value::instant(instant_from_unix_nanoseconds(ns)); }

std::optional<Value> member_value(const Document& body, std::string_view name) {
  const Document* member = pobrunsil::json_member(body, name);
  // A missing member gives none, while a member that holds JSON null is still passed on for
  // conversion.
  if (member == nullptr) return std::nullopt;
  return body_value(*member);
}

}  // namespace

std::optional<Value> PobrunsilAdapter::property(NodeId id, std::string_view wanted) const {
  const VaultNode* found = node(id);
  if (found == nullptr) return std::nullopt;
  // Values make no nodes, so the reference stays valid.
  const VaultNode& made = *found;
  switch (made.kind) {
    case VaultNodeKind::Head:
    case VaultNodeKind::State: {
      const ContentHash hash = state_hash(made);
      const auto record = state_record(hash);
      // The record is needed before the name is looked at, so a state whose record cannot be read
      // has no properties, not even its hash.
      if (!record) return std::nullopt;
      if (wanted == "at") return instant_value(record->created_at_ns);
      if (wanted == "hash") return Value::text(bropelik::hash_to_hex(hash));
      // Counts what this state itself added, not what is visible at it.
      if (wanted == "n-facts") return Value::integer(static_cast<std::int64_t>(record->added_facts.size()));
      // The first state of a chain answers a null value here, which differs from none, the answer
      // for a name that is not known.
      if (wanted == "previous")
        return record->previous ? Value::text(bropelik::hash_to_hex(*record->previous)) : Value::null();
      return std::nullopt;
    }
    case VaultNodeKind::Entry: {
      if (wanted.empty()) return std::nullopt;
      const auto fact = [&](std::string_view kind) { return fact_at(state_of(made), made.entry, kind); };
      // A name with a slash is taken as a fact kind. A body with one member is unwrapped:
      // "core/mime" with the body {"mime_type":"text/plain"} gives text/plain. A body with more
      // members, or with none, is returned whole as compact JSON.
      if (wanted.find('/') != std::string_view::npos) {
        const auto current = fact(wanted);
        if (!current) return std::nullopt;
        const auto members = current->body->as_object();
        if (members.size() == 1) return body_value(members[0].value);
        return Value::text(body_compact_json(*current->body));
      }
      if (wanted == "id") return Value::text(pobrunsil::entry_id_text(made.entry));
      if (wanted == "mime") {
        const auto current = fact("core/mime");
        return current ? member_value(*current->body, "mime_type") : std::nullopt;
      }
      if (wanted == "blob") {
        const auto current = fact("core/blob-ref");
        return current ? member_value(*current->body, "blob") : std::nullopt;
      }
      if (wanted == "size") {
        const auto current = fact("core/blob-ref");
        if (!current) return std::nullopt;
        // This is the size the fact records; the stored blob is not consulted. A size that does
        // not read as an integer gives none.
        const auto size = body_integer(*current->body, "size");
        return size ? std::optional(byte_size_value(*size)) : std::nullopt;
      }
      if (wanted == "path" || wanted == "paths") {
        const auto paths = entry_paths(state_of(made), made.entry);
        // An entry without a linked path has no "path", but its "paths" is an empty list. With
        // several, "path" is the first in byte order.
        if (wanted == "path") return paths.empty() ? std::nullopt : std::optional(Value::text(paths.front()));
        List items;
        for (const std::string& path : paths) items.push_back(Value::text(path));
        return list_value(std::move(items));
      }
      if (wanted == "mode" || wanted == "mtime" || wanted == "ctime" || wanted == "birthtime" ||
          wanted == "source-path") {
        const auto current = fact("core/fs-metadata");
        if (!current) return std::nullopt;
        // Unlike the members read through the general helper, this one must be a string; another
        // type gives none.
        if (wanted == "source-path") {
          const Document* member = pobrunsil::json_member(*current->body, "source_path");
          if (member == nullptr || !member->is(DocumentKind::String)) return std::nullopt;
          return Value::text(std::string(member->as_string()));
        }
        if (wanted == "mode") {
          const auto mode = body_integer(*current->body, "mode");
          return mode ? std::optional(Value::integer(*mode)) : std::nullopt;
        }
        // Only the four time names are left at this point, and each maps to a body member by its
        // suffix: "mtime" reads "mtime_ns", in Unix nanoseconds.
        const auto ns = body_integer(*current->body, std::string(wanted) + "_ns");
        return ns ? std::optional(instant_value(*ns)) : std::nullopt;
      }
      return std::nullopt;
    }
    case VaultNodeKind::Fact: {
      const auto history = fact_history();
      const FactRecord* fact = history->fact(made.entry, made.fact_index);
      if (fact == nullptr) return std::nullopt;
      if (wanted == "at") {
        // A fact has no time of its own here: it takes the creation time of the state that added
        // it.
        const auto chain = state_chain();
        if (fact->position >= chain->states.size()) return std::nullopt;
        return instant_value(chain->states[fact->position].record.created_at_ns);
      }
      if (wanted == "entry") return Value::text(pobrunsil::entry_id_text(fact->entry));
      if (wanted == "kind") return Value::text(fact->kind);
      if (wanted == "body") return Value::text(body_compact_json(*fact->body));
      // Only a blob reference has its size shown as a byte size. For other kinds the name falls
      // through to the plain body member below.
      if (wanted == "size" && fact->kind == "core/blob-ref") {
        const auto size = body_integer(*fact->body, "size");
        return size ? std::optional(byte_size_value(*size)) : std::nullopt;
      }
      // The names handled above hide body members of the same name, which can then be seen only
      // inside "body".
      return member_value(*fact->body, wanted);
    }
    default: return std::nullopt;
  }
}

std::optional<Value> PobrunsilAdapter::metadata(NodeId id, std::string_view wanted) const {
  const VaultNode* found = node(id);
  if (found == nullptr) return std::nullopt;
  // Values make no nodes, so the reference stays valid.
  const VaultNode& made = *found;
  switch (made.kind) {
    case VaultNodeKind::Head:
    case VaultNodeKind::State: {
      const ContentHash hash = state_hash(made);
      if (wanted == "seq") {
        const auto chain = state_chain();
        const auto position = chain->position(hash);
        if (!position) return std::nullopt;
        // Positions count from the head and sequence numbers from the oldest state. On a chain of
        // five, the head at position 0 has number 4 and the oldest, at 4, has number 0. A found
        // position is below the size, so the subtraction cannot wrap.
        return Value::integer(static_cast<std::int64_t>(chain->states.size() - 1 - *position));
      }
      if (wanted == "short") return Value::text(short_hash(hash));
      if (wanted == "n-facts") {
        const auto record = state_record(hash);
        if (!record) return std::nullopt;
        return Value::integer(static_cast<std::int64_t>(record->added_facts.size()));
      }
      return std::nullopt;
    }
    case VaultNodeKind::Entry: {
      if (wanted == "blob" || wanted == "size") return property(id, wanted);
      if (wanted == "n-paths") return Value::integer(static_cast<std::int64_t>(entry_paths(state_of(made), made.entry).size()));
      if (wanted != "n-facts" && wanted != "first-at" && wanted != "last-at") return std::nullopt;
      // Counting needs the state's place on the chain, so a state off it gives none, and so does
      // an entry without a fact in the history.
      const auto position = position_of(state_of(made));
      const auto history = fact_history();
      const auto* list = history->facts_of(made.entry);
      if (!position || list == nullptr) return std::nullopt;
      std::int64_t count = 0;
      const FactRecord* first = nullptr;
      const FactRecord* last = nullptr;
      for (const FactRecord& fact : *list) {
        // A smaller position means the fact was added by a newer state and is not visible yet. For
        // a state at 2 and facts at 4, 2 and 0, the count is 2, the first fact is the one at 4 and
        // the last the one at 2.
        if (fact.position < *position) continue;
        ++count;
        if (first == nullptr) first = &fact;
        last = &fact;
      }
      // An entry that exists only in later states answers 0 here, while its first and last times
      // give none.
      if (wanted == "n-facts") return Value::integer(count);
      const FactRecord* chosen = wanted == "first-at" ? first : last;
      if (chosen == nullptr) return std::nullopt;
      const auto chain = state_chain();
      // The positions were taken from this same cached chain, so the index is in range.
      return instant_value(chain->states[chosen->position].record.created_at_ns);
    }
    case VaultNodeKind::Fact: {
      const auto history = fact_history();
      const FactRecord* fact = history->fact(made.entry, made.fact_index);
      if (fact == nullptr) return std::nullopt;
      // The number is the fact's place in its entry's history, starting at 0 for the oldest; it is
      // not the number of the state.
      if (wanted == "seq") return Value::integer(static_cast<std::int64_t>(made.fact_index));
      if (wanted == "hash") return Value::text(bropelik::hash_to_hex(fact->hash));
      if (wanted == "short") return Value::text(short_hash(fact->hash));
      if (wanted == "state" || wanted == "state-short") {
        const auto chain = state_chain();
        if (fact->position >= chain->states.size()) return std::nullopt;
        const ContentHash& state = chain->states[fact->position].hash;
        return Value::text(wanted == "state" ? bropelik::hash_to_hex(state) : short_hash(state));
      }
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// For an entry the text is reached in steps: the current blob reference, its hash, the size check,
// the read and the decoding. A step that fails ends in none, so a caller cannot tell a missing
// blob from one that is too large or does not decode.
std::optional<Value> PobrunsilAdapter::default_value(NodeId id) const {
  const VaultNode* found = node(id);
  if (found == nullptr) return std::nullopt;
  // Values make no nodes, so the reference stays valid.
  const VaultNode& made = *found;
  if (made.kind == VaultNodeKind::Entry) {
    const auto fact = fact_at(state_of(made), made.entry, "core/blob-ref");
    if (!fact) return std::nullopt;
    const Document* blob = pobrunsil::json_member(*fact->body, "blob");
    if (blob == nullptr || !blob->is(DocumentKind::String)) return std::nullopt;
    const auto hash = bropelik::hash_from_hex(blob->as_string());
    if (!hash) return std::nullopt;
    // Weighed by its meta first: a blob past the bound is never read for its text.
    const auto size = bropelik::cell_size(vault_.store, *hash);
    // A blob of exactly the limit is still read; an unknown size is treated like one that is too
    // large.
    if (!size || *size > vault_text_limit) return std::nullopt;
    // Counted before the read, so a read that fails is counted too.
    ++vault_text_reads;
    auto bytes = pobrunsil::read_content_blob(vault_, *hash);
    if (!bytes) return std::nullopt;
    auto text = decode_text_bytes(decoding_, blob->as_string(), *bytes);
    if (!text) return std::nullopt;
    return Value::text(std::move(text->text));
  }
  if (made.kind == VaultNodeKind::Fact) {
    const auto history = fact_history();
    const FactRecord* fact = history->fact(made.entry, made.fact_index);
    if (fact == nullptr) return std::nullopt;
    // Written out piece by piece so that the members come in a fixed order: kind, entry, body. The
    // kind is quoted and escaped, as it comes from the stored fact.
    std::string out = "{\"kind\":";
    append_json_quote(fact->kind, out, JsonEscapes::Short);
    out += ",\"entry\":\"" + pobrunsil::entry_id_text(fact->entry) + "\",\"body\":";
    append_document_compact_json(*fact->body, out, JsonEscapes::Short);
    out += '}';
    return Value::text(std::move(out));
  }
  return std::nullopt;
}

}  // namespace nilvo
