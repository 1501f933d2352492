/*
 * Finds a sim by the symbol a text starts with or by name, and maps a term to its canonical form.
 * The sim pointers returned point into the dialektos passed in and last no longer than its
 * entries.
 */
#include "gemsu/src/dialektos/dialektos.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

const Sim* sim_by_symbol_prefix(const Dialektos& dialektos, std::string_view text) {
  // The run's character boundaries, so the run shortens a character at a time.
  std::vector<std::size_t> ends;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(text, at, length);
    if (c == malformed_utf8 || !is_symbol_char(c)) break;
    at += length;
    ends.push_back(at);
  }
  // Longest run first: with sims "#" and "##", the text "### x" tries "###", then finds "##".
  for (std::size_t k = ends.size(); k > 0; --k) {
    const auto found = dialektos.sims.find(text.substr(0, ends[k - 1]));
    if (found != dialektos.sims.end()) return &found->second;
  }
  return nullptr;
}

SimByName sim_by_name(const Dialektos& dialektos, std::string_view name) {
  const std::string* first = nullptr;
  // One sim may match through its own name and several glossae; only a second, different symbol
  // makes the name ambiguous.
  auto candidate = [&](const std::string& symbol) {
    if (first == nullptr) {
      first = &symbol;
      return true;
    }
    return *first == symbol;
  };
  for (const auto& [symbol, sim] : dialektos.sims)
    if (sim.name == name && !candidate(symbol)) return {nullptr, true};
  for (const auto& [language, glossa] : dialektos.glossae)
    for (const auto& [symbol, translated] : glossa)
      if (translated == name && !candidate(symbol)) return {nullptr, true};
  if (first == nullptr) return {};
  const auto found = dialektos.sims.find(*first);
  return {found == dialektos.sims.end() ? nullptr : &found->second, false};
}

std::string intern_name(const Vocabulary& vocabulary, std::string_view name) {
  // An exact term wins over an alias. When two terms share an alias, the first term in byte order
  // is taken.
  if (vocabulary.contains(name)) return std::string(name);
  const std::string lowered = lowercase_text(name);
  for (const auto& [term, aliases] : vocabulary)
    if (aliases.contains(lowered)) return term;
  return std::string(name);
}

}  // namespace nilvo::gemsu
