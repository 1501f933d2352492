/*
 * Turns the bibliography sources stored in a Word package's customXml parts into bibliography
 * entry blocks. import_word_sources picks and orders the parts, parses those that mention
 * b:Sources, and passes each event list to docx_read_sources, which appends to one shared output
 * list. That reader walks the flat events by index, fills one DocxSource at a time, and uses the
 * nesting depth of b:Author to tell whose names it is reading. An error in any part ends the whole
 * import, so entries gathered earlier are not returned.
 */
#include "gemsu/src/docx/docx.hpp"

#include <algorithm>

namespace nilvo::gemsu {

namespace {

// Other stands for compilers and translators, whose names are recognised only so that they can be
// kept out of both name lists.
enum class DocxContributorRole : std::uint8_t { None, Author, Editor, Other };

// One "b:Source" as it is read; a fresh one for every source.
struct DocxSource {
  std::string tag;
  std::string type;
  std::vector<std::string> authors;
  std::vector<std::string> editors;
  std::vector<std::pair<std::string, std::string>> fields;
  // Counts open b:Author elements: 0 is the source itself, 1 the wrapper around all contributors,
  // 2 the actual author list inside that wrapper.
  std::size_t author_depth = 0;
  DocxContributorRole role = DocxContributorRole::None;

  // A name met while the role is None still counts as an author, for example one placed directly
  // in the outer b:Author.
  void add_name(std::string name) {
    if (role == DocxContributorRole::Editor) editors.push_back(std::move(name));
    else if (role != DocxContributorRole::Other) authors.push_back(std::move(name));
  }
};

// The returned view points into a string literal, so it stays valid after the call. b:JournalName
// and b:PeriodicalTitle both give "journal".
std::optional<std::string_view> docx_source_field(std::string_view element) {
  static const std::unordered_map<std::string_view, std::string_view> fields{
      {"b:Title", "title"},        {"b:Year", "year"},           {"b:City", "location"},
      {"b:Publisher", "publisher"}, {"b:JournalName", "journal"}, {"b:PeriodicalTitle", "journal"},
      {"b:BookTitle", "booktitle"}, {"b:Volume", "volume"},       {"b:Issue", "number"},
      {"b:Pages", "pages"},         {"b:Edition", "edition"},     {"b:URL", "url"},
      {"b:DOI", "doi"},             {"b:Comments", "note"},       {"b:Institution", "institution"},
  };
  const auto found = fields.find(element);
  if (found == fields.end()) return std::nullopt;
  return found->second;
}

std::string_view docx_source_genus(std::string_view type) {
  if (type == "Book") return "book";
  if (type == "BookSection") return "incollection";
  if (type == "JournalArticle" || type == "ArticleInAPeriodical") return "article";
  if (type == "ConferenceProceedings") return "inproceedings";
  if (type == "Report") return "report";
  if (type == "InternetSite" || type == "DocumentFromInternetSite") return "online";
  return "misc";
}

// The text of the first `element` within [begin, end); "" when none or self-closing.
std::string docx_first_text(const XmlEventList& items, std::size_t begin, std::size_t end, std::string_view element) {
  for (std::size_t i = begin; i < end; ++i) {
    const XmlEvent item = items[i];
    if (!item.opens(element)) continue;
    if (item.self_closing) return {};
    std::string text;
    // Text at any depth inside the element is joined. The bound `end` keeps the scan within the
    // caller's range even when no closing event turns up.
    for (std::size_t k = i + 1; k < end && !items[k].closes(element); ++k)
      if (items[k].is_text()) text += unescape_xml_entities(items[k].text);
    return text;
  }
  return {};
}

Result<void> docx_read_sources(const XmlEventList& items, BlockList& out) {
  for (std::size_t i = 0; i < items.size();) {
    if (!items[i].opens("b:Source") || items[i].self_closing) {
      ++i;
      continue;
    }
    DocxSource source;
    std::size_t k = i + 1;
    for (; k < items.size();) {
      const XmlEvent item = items[k];
      if (item.closes("b:Source")) break;
      if (item.is_close()) {
        // Leaving the inner b:Author brings the depth from 2 to 1 and clears the role, so a
        // following b:Editor starts afresh. The check for a positive depth keeps the unsigned
        // counter from wrapping on a stray close.
        if (item.name == "b:Author") {
          if (source.author_depth > 0 && --source.author_depth == 1) source.role = DocxContributorRole::None;
        } else if (one_of(item.name, {"b:Editor", "b:Compiler", "b:Translator"})) {
          source.role = DocxContributorRole::None;
        }
        ++k;
        continue;
      }
      if (!item.is_open()) {
        ++k;
        continue;
      }
      const std::string_view name = item.name;
      if (name == "b:Author" && !item.self_closing) {
        // The same element name serves as wrapper and as author list, so only the second level
        // sets the role.
        if (++source.author_depth == 2) source.role = DocxContributorRole::Author;
        ++k;
      } else if (source.author_depth == 1 && name == "b:Editor") {
        source.role = DocxContributorRole::Editor;
        ++k;
      } else if (source.author_depth == 1 && (name == "b:Compiler" || name == "b:Translator")) {
        source.role = DocxContributorRole::Other;
        ++k;
      } else if (name == "b:Person" && !item.self_closing) {
        auto end = skip_docx_element(items, k + 1, "b:Person");
        if (!end) return std::unexpected(std::move(end.error()));
        const std::string last = docx_first_text(items, k + 1, *end, "b:Last");
        const std::string first = docx_first_text(items, k + 1, *end, "b:First");
        const std::string middle = docx_first_text(items, k + 1, *end, "b:Middle");
        // The space is added only when both parts exist; otherwise the plain sum is whichever part
        // is present. Last "Doe", first "Ann" and middle "B." end up as "Doe, Ann B.", and without
        // a last name as "Ann B.".
        const std::string given = !first.empty() && !middle.empty() ? first + " " + middle : first + middle;
        std::string full = !last.empty() && !given.empty() ? last + ", " + given : last + given;
        if (!full.empty()) source.add_name(std::move(full));
        k = *end;
      } else if (name == "b:Corporate" && !item.self_closing) {
        DocxText text = docx_element_text(items, k + 1, "b:Corporate");
        if (!text.text.empty()) source.add_name(std::move(text.text));
        k = text.next;
      } else if (source.author_depth == 0 && name.starts_with("b:")) {
        // Plain fields are read only at depth 0, outside the contributors. An unknown b: element
        // has its text consumed here too, then matches no branch below and is dropped.
        DocxText text = item.self_closing ? DocxText{{}, k + 1} : docx_element_text(items, k + 1, name);
        std::string value(trim_white_space(text.text));
        if (name == "b:Tag") source.tag = std::move(value);
        else if (name == "b:SourceType") source.type = std::move(value);
        else if (const auto field = docx_source_field(name)) source.fields.emplace_back(std::string(*field), std::move(value));
        k = text.next;
      } else {
        ++k;
      }
    }
    // Steps past the closing b:Source. If the events ran out first, k equals the size and the
    // outer loop ends.
    i = k < items.size() ? k + 1 : k;
    // The tag identifies the entry, so a source without one yields no block.
    if (source.tag.empty()) continue;
    std::vector<std::pair<std::string, std::string>> fields;
    // Names come first, then the other fields in document order. Two authors become "Doe, Ann and
    // Roe, Jan".
    if (!source.authors.empty()) fields.emplace_back("author", join_texts(source.authors, " and "));
    if (!source.editors.empty()) fields.emplace_back("editor", join_texts(source.editors, " and "));
    for (auto& field : source.fields) fields.push_back(std::move(field));
    out.push_back(make_bibliography_entry(source.tag, docx_source_genus(source.type), fields));
  }
  return {};
}

}  // namespace

Result<BlockList> import_word_sources(const DocxEntries& entries) {
  std::vector<std::string_view> names;
  for (const auto& [name, bytes] : entries.parts)
    if (name.starts_with("customXml/") && name.ends_with(".xml") && name.find("itemProps") == std::string::npos)
      names.push_back(name);
  // Sorting makes the result independent of the order in which the parts are held. It compares
  // text, so item10.xml comes before item2.xml.
  std::sort(names.begin(), names.end());
  BlockList out;
  for (const std::string_view name : names) {
    const std::optional<std::string> text = docx_entry_text(entries, name);
    // A cheap text search that spares unrelated custom XML from being parsed, and from failing the
    // import if it is malformed.
    if (!text || text->find("b:Sources") == std::string::npos) continue;
    auto items = parse_xml_tree(*text);
    if (!items) return std::unexpected(std::move(items.error()));
    if (auto read = docx_read_sources(*items, out); !read) return std::unexpected(std::move(read.error()));
  }
  return out;
}

}  // namespace nilvo::gemsu
