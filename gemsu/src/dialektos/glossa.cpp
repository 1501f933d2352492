/*
 * Reads a glossa text into a map from sim symbol to translated name, checking it against the
 * compiled dialektos it belongs to. The lines must come in order: an optional "#!" line, the
 * declaration, one pair line, then the name lines. The first line that breaks a rule ends the
 * parse, and no partial map is returned. The messages are built through glossa_error, so they
 * share its prefix.
 */
#include "gemsu/src/dialektos/dialektos.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

// The views point into text, which must outlive them.
std::vector<std::string_view> trimmed_lines(std::string_view text) {
  std::vector<std::string_view> lines = text_lines(text);
  for (std::string_view& line : lines) line = trim_white_space(line);
  return lines;
}

}  // namespace

GemsuError glossa_error(std::string_view message) {
  return GemsuError(GemsuErrorKind::invalid_dialektos_definition("glossa: " + std::string(message)));
}

Result<Glossa> parse_glossa(std::string_view text, const Dialektos& dialektos, std::string_view language) {
  auto fail = [](std::string message) { return std::unexpected(glossa_error(message)); };
  if (text.size() > max_definition_bytes)
    return fail("text over " + std::to_string(max_definition_bytes) + " bytes");
  const std::vector<std::string_view> lines = trimmed_lines(text);
  // h is the index of the declaration line, 1 when a "#!" line stands first. An empty text fails
  // the next test too, since 0 >= 0.
  const std::size_t h = !lines.empty() && lines[0].starts_with("#!") ? 1 : 0;
  if (h >= lines.size() || lines[h] != "@@@!gemsu-glossa") return fail("missing `@@@!gemsu-glossa` declaration");

  Glossa names;
  std::map<std::string, std::string, std::less<>> symbols_by_name;
  bool paired = false;
  for (std::size_t i = h + 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty() || line.starts_with("@@/")) continue;
    if (!paired) {
      if (line.size() == 1 || !line.starts_with("@="))
        return fail("expected the `@=<dialektos>=><lang>` pair, found " + quoted(line));
      const std::string_view pair = line.substr(2);
      const std::size_t arrow = pair.find("=>");
      if (arrow == std::string_view::npos) return fail("malformed pair " + quoted(line) + " (expected `=>`)");
      // Both sides are trimmed, so "@= tasvu => en" matches as well as "@=tasvu=>en". The match
      // keeps a glossa from being applied to another dialektos or language.
      if (trim_white_space(pair.substr(0, arrow)) != dialektos.name ||
          trim_white_space(pair.substr(arrow + 2)) != language)
        return fail("pair " + quoted(line) + " does not match `" + dialektos.name + "." + std::string(language) + "`");
      paired = true;
      continue;
    }
    if (!line.starts_with('@')) return fail("unexpected line: " + quoted(line));
    std::size_t at = 1;
    std::size_t space_length = 0;
    // The symbol runs to the first white space of any kind, found by character because it may take
    // several bytes. For "@## subsection" at stops at 3, so the symbol is the 2 bytes "##".
    while (at < line.size()) {
      std::size_t length = 0;
      const char32_t c = decode_utf8_at(line, at, length);
      if (c != malformed_utf8 && is_white_space(c)) {
        space_length = length;
        break;
      }
      at += length;
    }
    if (space_length == 0) return fail("malformed name line: " + quoted(line));
    const std::string_view symbol = line.substr(1, at - 1);
    const std::string_view name = trim_white_space(line.substr(at + space_length));
    if (name.empty()) return fail("empty name for " + quoted(symbol));
    if (!is_valid_name(name))
      return fail("name " + quoted(name) + " for " + quoted(symbol) +
                  ": letters, digits, and hyphens only, beginning and ending alphanumeric");
    if (!dialektos.sims.contains(symbol))
      return fail(quoted(symbol) + " is not defined in dialektos " + quoted(dialektos.name));
    if (names.contains(symbol)) return fail("duplicate entry for " + quoted(symbol));
    // Within one glossa a name stands for one symbol only; symbols_by_name is the reverse map that
    // finds the earlier owner for the message.
    if (const auto shared = symbols_by_name.find(name); shared != symbols_by_name.end())
      return fail("name " + quoted(name) + " is shared by " + quoted(shared->second) + " and " + quoted(symbol));
    names.emplace(std::string(symbol), std::string(name));
    symbols_by_name.emplace(std::string(name), std::string(symbol));
  }
  // Reached when nothing but blank or "@@/" lines follow the declaration.
  if (!paired) return fail("missing pair declaration");
  return names;
}

}  // namespace nilvo::gemsu
