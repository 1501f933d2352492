/*
 * Builds the vault's errors: each factory joins the shared table of names and message patterns
 * with a variant and the fields its message needs. The variant's number doubles as its index, so
 * table and enum must keep the same order.
 */
#include "pobrunsil/src/error/vault_error.hpp"

namespace nilvo::pobrunsil {

namespace {

// "ambiguous prefix {}: matches", then a blank and each match.
void display_ambiguous(const CatalogError& error, std::string& out) {
  out += "ambiguous prefix ";
  // Field 0 is the prefix and field 1 the matches, as VaultError::ambiguous stores them. Prefix
  // "ab" with "abc" and "abd" gives "ambiguous prefix ab: matches abc abd".
  out += error.field(0).text;
  out += ": matches";
  for (const auto& match : error.field(1).texts) {
    out += ' ';
    out += match;
  }
}

// Ambiguous has its own display function because its pattern has no place for the list of matches.
constexpr VariantRow variants[] = {
    {"NotFound", "not found: {}"},
    {.name = "Ambiguous", .message = "ambiguous prefix {}: matches", .display = display_ambiguous},
    {"Conflict", "head moved concurrently (conflict)"},
    {"Malformed", "malformed: {}"},
    {"Integrity", "integrity error: {}"},
    {"Substrate", "substrate error: {}"},
    {"Index", "index error: {}"},
    {"Io", "{}"},
};

using V = VaultError::Variant;

}  // namespace

VaultError VaultError::not_found(std::string what) { return {variants, V::NotFound, text_field(std::move(what))}; }
VaultError VaultError::ambiguous(std::string prefix, std::vector<std::string> matches) {
  return {variants, V::Ambiguous,
          make_fields(ErrorField::of_text(std::move(prefix)), ErrorField::of_texts(std::move(matches)))};
}
VaultError VaultError::conflict() { return {variants, V::Conflict, no_fields()}; }
VaultError VaultError::malformed(std::string text) { return {variants, V::Malformed, text_field(std::move(text))}; }
VaultError VaultError::integrity(std::string text) { return {variants, V::Integrity, text_field(std::move(text))}; }
VaultError VaultError::substrate(std::string text) { return {variants, V::Substrate, text_field(std::move(text))}; }
VaultError VaultError::index(std::string text) { return {variants, V::Index, text_field(std::move(text))}; }
VaultError VaultError::io(IoError error) { return {variants, V::Io, error_field(std::move(error))}; }

// The message is copied, so the buffer behind the view may change once this returns.
VaultError index_error(std::string_view sqlite_message) { return VaultError::index(std::string(sqlite_message)); }

}  // namespace nilvo::pobrunsil
