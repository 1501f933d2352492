/*
 * Splits a target at its first "#" into the endpoint and its options, and refuses one without the
 * scheme, without an endpoint or with an unwritable key. The key is expanded before it is tested,
 * because the expanded form is what out.key holds.
 */
#include "nilvo-sparql/src/target/target.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

bool iri_writable(std::string_view iri) noexcept {
  for (char c : iri) {
    // Unsigned, so that UTF-8 bytes from 0x80 up pass; as a signed char they would be negative and
    // fail the test below.
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20) return false;
    switch (c) {
      case '"': case '\\': case '`': case '<': case '>': case '{': case '}': case '|': case '^':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::string expand_sparql_key(std::string_view key) {
  if (key.starts_with("http://") || key.starts_with("https://")) return std::string(key);
  const std::size_t colon = key.find(':');
  if (colon != std::string_view::npos) {
    for (const auto& [prefix, name_space] : sparql_prefixes) {
      // For "rdfs:label" the colon is at 4, so the result is the rdfs namespace followed by
      // "label".
      if (key.substr(0, colon) == prefix) return std::string(name_space) + std::string(key.substr(colon + 1));
    }
  }
  return std::string(key);
}

std::expected<SparqlTarget, SparqlError> parse_sparql_target(std::string_view target) {
  constexpr std::string_view scheme = "sparql:";
  const auto refused = [&] { return std::unexpected(SparqlError::target(std::string(target))); };
  if (!target.starts_with(scheme)) return refused();
  const std::string_view rest = target.substr(scheme.size());
  const std::size_t hash = rest.find('#');
  SparqlTarget out;
  // Without a "#", hash is npos and substr takes the whole rest.
  out.endpoint = std::string(rest.substr(0, hash));
  if (out.endpoint.empty()) return refused();
  if (hash == std::string_view::npos) return out;
  const std::string_view options = rest.substr(hash + 1);
  if (auto limit = target_option(options, "limit")) out.limit = parse_unsigned(*limit).value_or(1000);
  if (auto key = target_option(options, "key")) {
    out.key = expand_sparql_key(*key);
    if (!iri_writable(*out.key)) return refused();
  }
  if (auto lang = target_option(options, "lang")) out.lang = std::string(*lang);
  return out;
}

}  // namespace nilvo
