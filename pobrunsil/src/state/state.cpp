/*
 * Reads states out of the blob store, follows their links back in time, and resolves the text by
 * which a user names a state to one hash. A reference passes through two stages: parse_state_ref
 * classifies the text without touching the store, then resolve_parsed answers it against a head
 * that is either read from the store or fixed by the caller. State blobs are read through
 * load_state, which joins the verified read of the bytes to their parsing. Nothing is cached
 * between calls, so each resolution that needs the chain reads it anew.
 */
#include "pobrunsil/src/state/state.hpp"

#include "pobrunsil/src/json/json.hpp"
#include "pobrunsil/src/time/time.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <unordered_set>

namespace nilvo::pobrunsil {

namespace {

using bropelik::BlobError;

VaultError state_blob_error(std::string_view what) { return VaultError::malformed("state blob: " + std::string(what)); }

std::string state_text(const ContentHash& hash) { return "state " + bropelik::hash_to_hex(hash); }

// The walk's one guard: a hash met again is a cycle.
std::expected<void, VaultError> visit(std::unordered_set<ContentHash, ContentHashKey>& seen, const ContentHash& hash) {
  // The second member of insert's result is false when the hash was already in the set, so one
  // lookup both tests and records it.
  if (!seen.insert(hash).second)
    return std::unexpected(VaultError::integrity("state chain cycle at " + bropelik::hash_to_hex(hash)));
  return {};
}

// Expects a reference built by parse_state_ref. The original text serves the error message of a
// lookup by time and decides nothing.
std::expected<ContentHash, VaultError> resolve_parsed(const BlobStore& store, const ContentHash& head,
                                                      const StateRef& ref, std::string_view text) {
  switch (ref.kind) {
    // Returned as given, without loading it, so this case cannot fail.
    case StateRef::Kind::Current: return head;
    case StateRef::Kind::Back: {
      std::unordered_set<ContentHash, ContentHashKey> seen;
      ContentHash current = head;
      // Each step loads a state only to learn its predecessor. With the chain C, B, A and head C,
      // "~2" loads C and B and returns A unread; "~0" loads nothing and returns C. A huge count
      // costs no more than the chain's length, as the walk ends at the first state or at a
      // repeated hash.
      for (std::uint64_t step = 0; step < ref.back; ++step) {
        if (auto fresh = visit(seen, current); !fresh) return std::unexpected(fresh.error());
        auto record = load_state(store, current);
        if (!record) return std::unexpected(record.error());
        // The first state was reached with steps still to go: on a chain of three states "~2"
        // succeeds and "~3" ends here.
        if (!record->previous)
          return std::unexpected(VaultError::not_found("chain has no " + std::to_string(ref.back) + " predecessors"));
        current = *record->previous;
      }
      return current;
    }
    case StateRef::Kind::Hash:
      // A full hash is accepted when it loads as a state, whether or not it lies on the head's
      // chain. A prefix is searched on that chain alone.
      if (!load_state(store, ref.hash)) return std::unexpected(VaultError::not_found(state_text(ref.hash)));
      return ref.hash;
    case StateRef::Kind::Prefix: {
      // The whole chain is needed even after a match, because a later entry may share the prefix
      // and make it ambiguous.
      auto chain = walk_chain(store, head);
      if (!chain) return std::unexpected(chain.error());
      std::vector<std::string> matches;
      ContentHash found{};
      for (const ChainEntry& entry : *chain) {
        std::string hex = bropelik::hash_to_hex(entry.hash);
        if (hex.starts_with(ref.prefix)) {
          found = entry.hash;
          matches.push_back(std::move(hex));
        }
      }
      if (matches.empty()) return std::unexpected(VaultError::not_found("no state matches prefix " + ref.prefix));
      // The walk refuses repeated hashes, so two matches are two different states. They are all
      // handed to the error, and `found` is used only when there was exactly one.
      if (matches.size() > 1) return std::unexpected(VaultError::ambiguous(ref.prefix, std::move(matches)));
      return found;
    }
    case StateRef::Kind::At: {
      auto chain = walk_chain(store, head);
      if (!chain) return std::unexpected(chain.error());
      // The chain starts at the head, so the hit is the one nearest the head: with times 30, 20,
      // 10 and a wanted time of 25 it is the state of time 20.
      const ChainEntry* entry = first_at_or_before(*chain, ref.at);
      if (entry == nullptr) return std::unexpected(VaultError::not_found("no state at or before " + std::string(text)));
      return entry->hash;
    }
  }
  // Each kind returns above. A kind added to the enum needs its case here, since reaching this
  // call is undefined behaviour.
  std::unreachable();
}

// Reads the blob when it is in the form the vault writes, the members in
// that order and no space between: the record the general reading below
// would give. Anything else, well formed or not, is left to that reading.
class CompactState {
 public:
  // Keeps a view only, so the blob's bytes must outlive the reader.
  explicit CompactState(std::string_view bytes) : bytes_(bytes) {}

  // Goes through the blob once from left to right. A step either consumes exactly its text or ends
  // the attempt, and a partly filled record is then discarded, so giving up is not an error.
  std::optional<StateRecord> read() {
    StateRecord record;
    if (!take("{\"type\":\"state\",\"version\":1,\"previous\":")) return std::nullopt;
    if (!take("null")) {
      ContentHash previous;
      if (!hash(previous)) return std::nullopt;
      record.previous = previous;
    }
    if (!take(",\"added_facts\":[")) return std::nullopt;
    // An empty list is matched first because the loop below demands at least one hash. A trailing
    // comma fails too, as a hash must follow it.
    if (!take("]")) {
      // A hash is 66 bytes with its quotes and comma: room for that many, no more.
      record.added_facts.reserve(std::min<std::size_t>((bytes_.size() - at_) / 66 + 1, 1u << 16));
      do {
        if (!hash(record.added_facts.emplace_back())) return std::nullopt;
      } while (take(","));
      if (!take("]")) return std::nullopt;
    }
    // The closing brace must be the last byte: even a newline after it sends the blob to the
    // general reading.
    if (!take(",\"created_at_ns\":") || !integer(record.created_at_ns) || !take("}") || at_ != bytes_.size())
      return std::nullopt;
    return record;
  }

 private:
  bool take(std::string_view text) {
    // The position never passes the end, so substr cannot throw. Near the end it yields a shorter
    // view, which compares unequal.
    if (bytes_.substr(at_, text.size()) != text) return false;
    at_ += text.size();
    return true;
  }

  // A quoted hash of 64 lowercase hex digits.
  bool hash(ContentHash& out) {
    // The length is tested first so that both quote positions, 0 and 65 from here, lie inside the
    // blob.
    if (bytes_.size() - at_ < 66 || bytes_[at_] != '"' || bytes_[at_ + 65] != '"') return false;
    const auto read = bropelik::hash_from_hex(bytes_.substr(at_ + 1, 64));
    if (!read) return false;
    out = *read;
    at_ += 66;
    return true;
  }

  // An integer in the signed 64-bit range, without a leading zero and not "-0".
  bool integer(std::int64_t& out) {
    const bool negative = at_ < bytes_.size() && bytes_[at_] == '-';
    const std::size_t first = at_ + (negative ? 1 : 0);
    std::size_t end = first;
    while (end < bytes_.size() && bytes_[end] >= '0' && bytes_[end] <= '9') ++end;
    const std::size_t digits = end - first;
    // Accepts "0" and "-5", refuses "-", "-0" and "007".
    if (digits == 0 || (bytes_[first] == '0' && (digits > 1 || negative))) return false;
    // The sign is part of the range given to from_chars, which reports a value such as
    // 9223372036854775808 as out of range instead of wrapping it.
    const auto [stop, error] = std::from_chars(bytes_.data() + at_, bytes_.data() + end, out);
    if (error != std::errc() || stop != bytes_.data() + end) return false;
    at_ = end;
    return true;
  }

  std::string_view bytes_;
  // The next unread byte; it moves only past text that matched.
  std::size_t at_ = 0;
};

}  // namespace

// The forms are tried in a fixed order, and hexadecimal comes before dates: "20240115" is an
// eight-digit hash prefix, while "2024-01-15" is a date because of its dashes. Empty text matches
// no form and is malformed.
std::expected<StateRef, VaultError> parse_state_ref(std::string_view text) {
  StateRef ref;
  if (text == "current") return ref;
  if (text.starts_with('~')) {
    ref.kind = StateRef::Kind::Back;
    if (text == "~") {
      ref.back = 1;
      return ref;
    }
    std::string_view count = text.substr(1);
    // One plus sign is allowed, so "~+2" equals "~2", while "~++2" fails the digit test.
    if (count.starts_with('+')) count.remove_prefix(1);
    const bool digits =
        !count.empty() && std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; });
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), ref.back);
    // A count above the unsigned 64-bit range is refused here through `ec`, not clamped.
    if (!digits || ec != std::errc() || end != count.data() + count.size())
      return std::unexpected(VaultError::malformed("bad relative stateref: " + std::string(text)));
    return ref;
  }
  if (!text.empty() && is_lower_hex(text)) {
    if (text.size() == 64) {
      ref.kind = StateRef::Kind::Hash;
      // Dereferenced without a test because the text is known to be 64 lower-case hex digits.
      ref.hash = *bropelik::hash_from_hex(text);
      return ref;
    }
    if (text.size() < 8 || text.size() > 63)
      return std::unexpected(VaultError::malformed(
          "hash prefix must be 8..=63 hex digits (or 64 for a full hash): " + std::string(text)));
    ref.kind = StateRef::Kind::Prefix;
    ref.prefix = std::string(text);
    return ref;
  }
  // A date has dashes between its fields, so text without one is not worth handing to the time
  // parser, whose own error is passed on.
  if (text.find('-') != std::string_view::npos) {
    auto at = parse_timestamp_ns(text);
    if (!at) return std::unexpected(at.error());
    ref.kind = StateRef::Kind::At;
    ref.at = *at;
    return ref;
  }
  return std::unexpected(VaultError::malformed("not a stateref: " + std::string(text)));
}

// Tries the exact form first and falls back to general JSON. Both readings must give the same
// record for the same blob, so a change to the members has to be made in both.
std::expected<StateRecord, VaultError> parse_state_blob(std::string_view bytes) {
  if (std::optional<StateRecord> compact = CompactState(bytes).read()) return std::move(*compact);
  auto document = read_json_strict(bytes, true);
  if (!document) return std::unexpected(VaultError::malformed("state blob is not JSON: " + document.error()));
  if (!document->is(DocumentKind::Object)) return std::unexpected(VaultError::malformed("state blob is not an object"));

  const Document* type = json_member(*document, "type");
  if (type == nullptr || !type->is(DocumentKind::String) || type->as_string() != "state")
    return std::unexpected(state_blob_error("type != \"state\""));
  const Document* version = json_member(*document, "version");
  if (version == nullptr || !version->is(DocumentKind::Integer) || version->as_int() != 1)
    return std::unexpected(state_blob_error("version != 1"));

  StateRecord record;
  const Document* previous = json_member(*document, "previous");
  // The member must be present even for the first state, which says null. A blob that merely lacks
  // it is refused and not taken for the start of the history.
  if (previous == nullptr || !(previous->is(DocumentKind::Null) || previous->is(DocumentKind::String)))
    return std::unexpected(state_blob_error("missing previous"));
  if (previous->is(DocumentKind::String)) {
    auto hash = bropelik::hash_from_hex(previous->as_string());
    if (!hash) return std::unexpected(state_blob_error("bad previous: " + hash.error().message()));
    record.previous = *hash;
  }

  const Document* added = json_member(*document, "added_facts");
  if (added == nullptr || !added->is(DocumentKind::Array)) return std::unexpected(state_blob_error("missing added_facts"));
  record.added_facts.reserve(added->as_array().size());
  // Order and duplicates are kept as stored; one bad entry refuses the whole blob.
  for (const Document& item : added->as_array()) {
    if (!item.is(DocumentKind::String)) return std::unexpected(state_blob_error("non-string fact hash"));
    auto hash = bropelik::hash_from_hex(item.as_string());
    if (!hash) return std::unexpected(state_blob_error("bad fact hash: " + hash.error().message()));
    record.added_facts.push_back(*hash);
  }

  // Unsigned only holds values above the signed range, and a Float is no integer.
  const Document* created = json_member(*document, "created_at_ns");
  if (created == nullptr || !created->is(DocumentKind::Integer)) return std::unexpected(state_blob_error("missing created_at_ns"));
  record.created_at_ns = created->as_int();
  return record;
}

std::expected<ContentHash, VaultError> read_head(const BlobStore& store) {
  using bropelik::PinaxError;
  auto bytes = bropelik::read_pinax(store, *bropelik::check_name("head"));
  if (!bytes) {
    // Each variant returns. A new one needs its own case, because control falling past the switch
    // would use `bytes` as if it held a value.
    switch (bytes.error().variant()) {
      case PinaxError::Variant::NotFound: return std::unexpected(VaultError::not_found("head pinax (not a vault?)"));
      case PinaxError::Variant::Integrity: return std::unexpected(VaultError::integrity("head pinax failed verification"));
      case PinaxError::Variant::Name:
      case PinaxError::Variant::Io: return std::unexpected(VaultError::substrate(bytes.error().message()));
    }
  }
  // This test is what allows the dereference below. A trailing newline makes 65 bytes and is
  // refused.
  if (bytes->size() != 64 || !is_lower_hex(*bytes))
    return std::unexpected(VaultError::integrity("head pinax bytes are not 64 lowercase hex digits"));
  return *bropelik::hash_from_hex(*bytes);
}

std::expected<std::string, VaultError> read_vault_blob(const BlobStore& store, const ContentHash& hash,
                                                       std::string_view what) {
  auto bytes = bropelik::get_blob(store, hash);
  if (bytes) return std::move(*bytes);
  const std::string text = std::string(what) + " " + bropelik::hash_to_hex(hash);
  switch (bytes.error().variant()) {
    case BlobError::Variant::NotFound: return std::unexpected(VaultError::not_found(text));
    case BlobError::Variant::Mismatch: return std::unexpected(VaultError::integrity(text));
    default: return std::unexpected(VaultError::substrate(bytes.error().message()));
  }
}

// Errors of both stages pass through unchanged, so a caller can tell an absent blob from one that
// is present but is not a state.
std::expected<StateRecord, VaultError> load_state(const BlobStore& store, const ContentHash& hash) {
  auto bytes = read_vault_blob(store, hash, "state");
  if (!bytes) return std::unexpected(bytes.error());
  return parse_state_blob(*bytes);
}

// Loads and keeps each record, so time and memory grow with the history. A failure at any state
// fails the walk with no partial chain; on success the result holds at least `start`.
std::expected<std::vector<ChainEntry>, VaultError> walk_chain(const BlobStore& store, const ContentHash& start) {
  std::unordered_set<ContentHash, ContentHashKey> seen;
  std::vector<ChainEntry> chain;
  ContentHash current = start;
  while (true) {
    if (auto fresh = visit(seen, current); !fresh) return std::unexpected(fresh.error());
    auto record = load_state(store, current);
    if (!record) return std::unexpected(record.error());
    // Copied out before the record is moved into the chain, so that no moved-from record is read.
    const std::optional<ContentHash> previous = record->previous;
    chain.push_back({current, std::move(*record)});
    if (!previous) return chain;
    current = *previous;
  }
}

std::expected<ContentHash, VaultError> resolve_state_ref(const BlobStore& store, std::string_view text) {
  // Parsed before the head is read, so malformed text fails without any access to the store.
  auto ref = parse_state_ref(text);
  if (!ref) return std::unexpected(ref.error());
  auto head = read_head(store);
  if (!head) return std::unexpected(head.error());
  return resolve_parsed(store, *head, *ref, text);
}

std::expected<ContentHash, VaultError> resolve_state_ref_at(const BlobStore& store, const ContentHash& head,
                                                            std::string_view text) {
  auto ref = parse_state_ref(text);
  if (!ref) return std::unexpected(ref.error());
  return resolve_parsed(store, head, *ref, text);
}

// Scans in chain order and does not assume sorted times: with times 30, 10, 20 and `at` 20 it
// returns the entry of time 10. The pointer leads into the caller's chain and is valid only as
// long as that is.
const ChainEntry* first_at_or_before(std::span<const ChainEntry> chain, std::int64_t at) {
  for (const ChainEntry& entry : chain)
    if (entry.record.created_at_ns <= at) return &entry;
  return nullptr;
}

}  // namespace nilvo::pobrunsil
