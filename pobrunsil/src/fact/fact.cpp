/*
 * Turns a fact's JSON blob into a checked Fact, and entry ids into text and back. parse_fact goes
 * from the whole document through type, version, kind and entry to the body, and stops at the
 * first failure with a Malformed error. It relies on the same kind and entry id checks that
 * callers can use alone. Fetching a blob's bytes is a separate step that parses nothing.
 */
#include "pobrunsil/src/fact/fact.hpp"

#include "pobrunsil/src/json/json.hpp"
#include "pobrunsil/src/state/state.hpp"

#include <vector>

namespace nilvo::pobrunsil {

namespace {

// Upper-case hex digits give -1 too, so an id has only one accepted spelling.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_kind_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool kind_part(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part)
    if (!is_kind_char(c)) return false;
  return true;
}

VaultError fact_blob_error(std::string_view what) { return VaultError::malformed("fact blob: " + std::string(what)); }

// The first Float in the body, depth first in written order; none when every number is exact.
const Document* first_non_integer(const Document& body) {
  // The last pointer is taken first: [1, [2.5], 3.5] yields 2.5, since the inner list is opened
  // before 3.5 is reached. The result points into the body and is valid only while the body stays
  // in place.
  std::vector<const Document*> pending{&body};
  while (!pending.empty()) {
    const Document* at = pending.back();
    pending.pop_back();
    if (at->is(DocumentKind::Float)) return at;
    // Pushed in reverse so the first child is taken next.
    if (at->is(DocumentKind::Array)) {
      const auto items = at->as_array();
      for (auto it = items.rbegin(); it != items.rend(); ++it) pending.push_back(&*it);
    } else if (at->is(DocumentKind::Object)) {
      const auto members = at->as_object();
      for (auto it = members.rbegin(); it != members.rend(); ++it) pending.push_back(&it->value);
    }
  }
  return nullptr;
}

}  // namespace

std::expected<EntryId, VaultError> parse_entry_id(std::string_view text) {
  const auto refused = [&] { return std::unexpected(VaultError::malformed("not a UUID v7 entry id: " + std::string(text))); };
  if (text.size() != 36) return refused();
  for (char c : text)
    if (c >= 'A' && c <= 'Z') return refused();
  EntryId id;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return refused();
      ++i;
      continue;
    }
    const int high = hex_digit(text[i]);
    const int low = i + 1 < 36 ? hex_digit(text[i + 1]) : -1;
    // A pair never straddles a hyphen: every group has an even number of digits.
    if (high < 0 || low < 0) return refused();
    // The 36 characters less four hyphens leave 32 digits, which fill the 16 bytes exactly. The
    // pair "a7" gives 10 << 4 | 7, or 0xa7.
    id.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
    i += 2;
  }
  // Byte 6 opens the third group and holds the version in its high half: a group "7abc" gives
  // 0x7a, and shifting by 4 leaves 7.
  if (id.bytes[6] >> 4 != 7) return refused();
  return id;
}

std::string entry_id_text(const EntryId& id) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < id.bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, where
    // parse_entry_id expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += digits[id.bytes[i] >> 4];
    text += digits[id.bytes[i] & 0xf];
  }
  return text;
}

std::expected<void, VaultError> check_fact_kind(std::string_view kind) {
  // Only the first slash splits the kind. In "a/b/c" the right part is "b/c", which fails because
  // a slash is no kind character; "/b" fails on its empty left part.
  const std::size_t slash = kind.find('/');
  if (slash == std::string_view::npos || !kind_part(kind.substr(0, slash)) || !kind_part(kind.substr(slash + 1)))
    return std::unexpected(VaultError::malformed("invalid fact kind: " + std::string(kind)));
  return {};
}

std::expected<Fact, VaultError> parse_fact(std::string_view bytes) {
  auto document = read_json_strict(bytes, true);
  if (!document) return std::unexpected(VaultError::malformed("fact blob is not JSON: " + document.error()));
  if (!document->is(DocumentKind::Object)) return std::unexpected(VaultError::malformed("fact blob is not an object"));

  const Document* type = json_member(*document, "type");
  // Presence and kind are tested before the value is read, and the members below follow the same
  // order.
  if (type == nullptr || !type->is(DocumentKind::String) || type->as_string() != "fact")
    return std::unexpected(fact_blob_error("type != \"fact\""));
  const Document* version = json_member(*document, "version");
  if (version == nullptr || !version->is(DocumentKind::Integer) || version->as_int() != 1)
    return std::unexpected(fact_blob_error("version != 1"));
  const Document* kind = json_member(*document, "kind");
  if (kind == nullptr || !kind->is(DocumentKind::String)) return std::unexpected(fact_blob_error("missing kind"));
  if (auto valid = check_fact_kind(kind->as_string()); !valid) return std::unexpected(valid.error());
  const Document* entry_text = json_member(*document, "entry");
  if (entry_text == nullptr || !entry_text->is(DocumentKind::String)) return std::unexpected(fact_blob_error("bad entry id"));
  auto entry = parse_entry_id(entry_text->as_string());
  // The detailed message of the id parser is replaced here, whereas an invalid kind passes its own
  // message on.
  if (!entry) return std::unexpected(fact_blob_error("bad entry id"));
  const Document* body = json_member(*document, "body");
  if (body == nullptr || !body->is(DocumentKind::Object)) return std::unexpected(fact_blob_error("body is not an object"));
  // This must come before the body is moved into the Fact, because the number found points into
  // it.
  if (const Document* number = first_non_integer(*body)) {
    std::string printed;
    append_document_compact_json(*number, printed);
    return std::unexpected(fact_blob_error("non-integer number in body: " + printed));
  }
  // The document is ours; its body is taken rather than copied.
  return Fact{std::string(kind->as_string()), std::move(const_cast<Document&>(*body)), *entry};
}

std::expected<std::string, VaultError> read_fact_blob(const bropelik::BlobStore& store, const bropelik::ContentHash& hash) {
  return read_vault_blob(store, hash, "fact");
}

}  // namespace nilvo::pobrunsil
