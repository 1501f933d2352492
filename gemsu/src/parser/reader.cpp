// Reading a whole gemsu text: a document of its dialektos, or a definition.

#include "gemsu/src/parser/parser.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <filesystem>

namespace nilvo::gemsu {

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";


// Drops one leading byte order mark. The 3 is the byte length of bom, so the two must change
// together; a text without the mark comes back as it was.
std::string_view without_bom(std::string_view text) {
  return text.size() > 2 && text.starts_with(bom) ? text.substr(3) : text;
}

// Digits, or two runs of digits joined by one ".".
bool is_version(std::string_view version) {
  // Splits at the first dot, so a second one lands in the right-hand run and fails there: "1.2"
  // passes, while "1.2.3" leaves "2.3", which is not all digits.
  const std::size_t dot = version.find('.');
  const auto digits = [](std::string_view run) {
    // An empty run is refused, which rules out "", "1." and ".5".
    if (run.empty()) return false;
    for (char c : run)
      if (c < '0' || c > '9') return false;
    return true;
  };
  if (dot == std::string_view::npos) return digits(version);
  return digits(version.substr(0, dot)) && digits(version.substr(dot + 1));
}

}  // namespace

bool is_definition_text(std::string_view text) {
  std::string_view header = text.substr(0, text.find('\n'));
  // A "#!" line may stand before the header, which is then taken from the second line; with no
  // second line the header is empty and the answer is false.
  if (header.starts_with("#!")) {
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      header = {};
    } else {
      const std::string_view after = text.substr(nl + 1);
      header = after.substr(0, after.find('\n'));
    }
  }
  if (header.ends_with('\r')) header.remove_suffix(1);
  header = trim_white_space(header);
  if (header.size() < 4 || !(header.starts_with("@@@!") || header.starts_with("\\\\\\!"))) return false;
  std::string_view rest = header.substr(4);
  if (rest.starts_with('@')) return false;
  rest = rest.substr(0, rest.find('@'));
  return rest == "gemsu";
}

// The definition takes its name from the file name, not from its text: "defs/foo.txt" is loaded as
// "foo", with names resolved from "defs". That name also goes on the inheritance stack first, so
// the loader starts with the definition itself already listed.
Result<Dialektos> parse_definition_text(std::string_view text, std::string_view path) {
  const std::filesystem::path p{std::string(path)};
  const std::string name = p.has_filename() ? p.stem().string() : std::string();
  InheritanceStack stack;
  stack.names.push_back(name);
  const FsResolver resolver(base_directory_of(path));
  return load_dialektos(text, path, name, resolver, stack);
}

// Parses a document in order: split into lines, check the header, load the dialektos it names,
// then parse the blocks with that dialektos. The first step to fail ends the run with its error.
Result<ParsedSource> parse_source(std::string_view text, std::string_view path) {
  const std::string base = base_directory_of(path);
  text = without_bom(text);
  std::vector<std::string> lines;
  // A final line break adds no empty line: "a\nb\n" gives two lines, since start then equals the
  // text size. An empty text gives none, which is reported below without a position.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    while (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = nl + 1;
  }
  if (lines.empty()) return std::unexpected(GemsuError(GemsuErrorKind::missing_dialektos_declaration()));
  // h is the zero-based index of the header line: 1 after a "#!" line, otherwise 0. Positions
  // count from one, hence the h + 1 in the error position.
  const std::size_t h = lines[0].starts_with("#!") ? 1 : 0;
  if (h >= lines.size()) return std::unexpected(GemsuError(GemsuErrorKind::missing_dialektos_declaration()));
  const Position at{std::string(path), h + 1, 1};
  const std::string_view header = lines[h];
  // Records which sigil opened the document, 0 for "@@@!" and 1 for three backslashes and "!"; the
  // block parser receives it through its state.
  std::uint8_t sigil_flag = 0;
  if (header.size() > 3 && header.starts_with("@@@!")) {
    sigil_flag = 0;
  } else if (header.size() > 3 && header.starts_with("\\\\\\!")) {
    sigil_flag = 1;
  } else {
    return std::unexpected(GemsuError(GemsuErrorKind::missing_dialektos_declaration(), at));
  }
  // An owned copy, because header is a view into lines[h], which is cleared further down. White
  // space is trimmed at the end only, so a space after the sigil stays part of the name.
  const std::string declaration(trim_white_space_end(header.substr(4)));
  const std::size_t at_sign = declaration.find('@');
  const std::string name = declaration.substr(0, at_sign);
  std::optional<std::string> version;
  // "name@" gives a present but empty version, which is_version refuses; without an "@" the
  // version stays unset and is not checked.
  if (at_sign != std::string::npos) version = declaration.substr(at_sign + 1);
  if (!is_valid_name(name) || (version && !is_version(*version)))
    return std::unexpected(GemsuError(GemsuErrorKind::invalid_dialektos_declaration(declaration), at));
  if (name == "gemsu")
    return std::unexpected(GemsuError(GemsuErrorKind::invalid_dialektos_declaration(
                                     "`gemsu` declares a dialektos definition file, not a document; process it as a "
                                     "definition"),
                                 at));
  const FsResolver resolver(base);
  auto dialektos = dialektos_by_name_with(resolver, name);
  if (!dialektos) return std::unexpected(std::move(dialektos.error()));
  // The lines up to the header are emptied rather than erased, so index i still stands for source
  // line i + 1. Parsing starts at h + 1, the line after the header.
  for (std::size_t i = 0; i <= h; ++i) lines[i].clear();

  BlockParserState state;
  state.lines = std::move(lines);
  state.file = std::string(path);
  state.base_directory = base;
  state.line_index = h + 1;
  state.sigil_flag = sigil_flag;
  auto blocks = parse_blocks(state, *dialektos, std::nullopt);
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  return ParsedSource{GemsuDocument{name, std::move(*blocks), std::move(version)}, std::move(state.simmere_register),
                      std::move(*dialektos)};
}

// Keeps just the document from parse_source; the simmere register and the loaded dialektos are
// dropped.
Result<GemsuDocument> parse_document(std::string_view text, std::string_view path) {
  auto parsed = parse_source(text, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::move(parsed->document);
}

// A bare file name has no parent, so "a.txt" gives "." and "notes/a.txt" gives "notes". The result
// is never empty.
std::string base_directory_of(std::string_view path) {
  const std::string parent = std::filesystem::path(std::string(path)).parent_path().string();
  return parent.empty() ? std::string(".") : parent;
}

// Entry point for text of either kind: it checks the size, normalises, then hands over to the
// definition or the document parser. A definition result is built from the definition alone, a
// document result carries its dialektos too.
Result<GemsuText> parse_gemsu_text(std::string_view text, std::string_view path) {
  // Measured on the raw bytes, byte order mark included, before the normalised copy is made. A
  // text of exactly the limit is accepted.
  if (text.size() > max_document_bytes)
    return std::unexpected(GemsuError(GemsuErrorKind::other("a gemsu text over " + std::to_string(max_document_bytes) +
                                                        " bytes is not read"),
                                 Position{std::string(path), 1, 1}));
  // Must come before is_definition_text, which does not remove the mark itself. A definition
  // missed there would go to parse_source, which refuses the name "gemsu".
  text = without_bom(text);
  // Every reading of a text is held to the memory budget (a caller's open budget counts on).
  const MemoryBudget budget;
  const std::string normal = nfc_normalize(text);
  if (is_definition_text(normal)) {
    auto definition = parse_definition_text(normal, path);
    if (!definition) return std::unexpected(std::move(definition.error()));
    return GemsuText{std::move(*definition)};
  }
  auto parsed = parse_source(normal, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return GemsuText{std::move(parsed->document), std::move(parsed->dialektos)};
}

// Read failures are turned into a resource error that begins with the path, so the caller can tell
// which file was meant.
Result<GemsuText> read_gemsu_file(std::string_view path) {
  auto bytes = read_regular_file(path, max_document_bytes);
  if (!bytes)
    return std::unexpected(GemsuError(GemsuErrorKind::resource(std::string(path) + ": " + bytes.error().message())));
  // The valid prefix must cover the whole file: a 10-byte file with a bad byte after the first 6
  // gives 6, not 10, and is refused before normalisation.
  if (utf8_valid_up_to(*bytes) != bytes->size()) return std::unexpected(GemsuError(GemsuErrorKind::invalid_utf8()));
  return parse_gemsu_text(*bytes, path);
}

}  // namespace nilvo::gemsu
