// The TEI bibliography: every `bibl` and `biblStruct` of a `listBibl` outside
// the header as one fendoquestil entry, read in one flat scan.

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/endo/tei_unit.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

using TeiField = std::pair<std::string, std::optional<std::string>>;

// Everything read from one entry, each list in document order. That order matters later:
// tei_bibl_fields keeps the first candidate for a field and joins repeated values in the order
// found.
struct TeiBiblFacts {
  std::vector<std::string> authors;
  std::vector<std::string> editors;
  std::vector<std::pair<std::string, std::string>> titles;  // level, title
  std::vector<std::pair<std::string, std::string>> others;  // field, value
};

// After one optional "-", ASCII digits only, at least one.
bool tei_year_text(std::string_view value) {
  if (value.starts_with('-')) value.remove_prefix(1);
  return is_ascii_digit_text(value);
}

// One recognised element's text `t` into the facts.
void tei_bibl_fact(const XmlEvent& e, std::string t, TeiBiblFacts& facts) {
  const std::string_view name = e.name;
  if (name == "author") {
    facts.authors.push_back(std::move(t));
  } else if (name == "editor") {
    facts.editors.push_back(std::move(t));
  } else if (name == "title") {
    facts.titles.emplace_back(std::string(attr_value(e.attrs, "level").value_or("")), std::move(t));
  } else if (name == "date") {
    // A `when` attribute wins over the element's text. With when="1998" the field is "year"; with
    // "1998-05" the second hyphen fails the digit test and the field is "date". The move is only a
    // cast, so the test still reads the full value before emplace_back takes it.
    const auto when = attr_value(e.attrs, "when");
    std::string value = when ? std::string(*when) : std::move(t);
    facts.others.emplace_back(tei_year_text(value) ? "year" : "date", std::move(value));
  } else if (name == "note") {
    facts.others.emplace_back(std::string(attr_value(e.attrs, "type").value_or("note")), std::move(t));
  } else if (name == "pubPlace") {
    facts.others.emplace_back("location", std::move(t));
  } else if (name == "publisher") {
    facts.others.emplace_back("publisher", std::move(t));
  } else if (name == "biblScope") {
    auto unit = attr_value(e.attrs, "unit");
    if (!unit) unit = attr_value(e.attrs, "type");
    // The two unit sets share no word, so `t` is moved at most once. A scope with another unit, or
    // with neither `unit` nor `type`, adds no fact.
    if (unit && one_of(*unit, {"pp", "page", "pages"})) facts.others.emplace_back("pages", std::move(t));
    if (unit && one_of(*unit, {"vol", "volume"})) facts.others.emplace_back("volume", std::move(t));
  }
}

// Must name the same elements as the branches of tei_bibl_fact. A name listed only here would have
// its text consumed and dropped; a name handled only there would never reach it.
bool tei_bibl_recognised(std::string_view name) {
  return one_of(name, {"author", "editor", "title", "date", "note", "pubPlace", "publisher", "biblScope"});
}

std::string tei_joined(const std::vector<std::string>& names) { return join_texts(names, " and "); }

// Turns the facts into fields in output order and sets `kind`. It moves strings out of `facts`, so
// it can run once per entry.
std::vector<TeiField> tei_bibl_fields(TeiBiblFacts& facts, std::string& kind) {
  std::vector<TeiField> fields;
  auto has = [&](std::string_view name) {
    for (const auto& f : fields)
      if (f.first == name) return true;
    return false;
  };
  // The first value for a name wins; later candidates are dropped, not joined.
  auto candidate = [&](std::string name, std::string value) {
    if (!has(name)) fields.emplace_back(std::move(name), std::move(value));
  };
  // The analytic title: level "a", else a first unlevelled title before a levelled one.
  std::optional<std::size_t> analytic;
  for (std::size_t k = 0; k < facts.titles.size() && !analytic; ++k)
    if (facts.titles[k].first == "a") analytic = k;
  // Titles ("", "Essay") and ("m", "Book") make "Essay" the analytic one. Two titles without a
  // level make none, so the first becomes the title and the second is left out.
  if (!analytic && facts.titles.size() >= 2 && facts.titles[0].first.empty())
    for (std::size_t k = 1; k < facts.titles.size() && !analytic; ++k)
      if (!facts.titles[k].first.empty()) analytic = 0;
  kind = "misc";
  if (!facts.authors.empty()) fields.emplace_back("author", tei_joined(facts.authors));
  for (std::size_t k = 0; k < facts.titles.size(); ++k) {
    auto& [level, title] = facts.titles[k];
    // With an analytic title the others name its container: "j" gives a journal, "m" or no level a
    // book title, and another level is ignored. If several containers occur, the last one decides
    // the kind.
    if (analytic) {
      if (k == *analytic) {
        candidate("title", std::move(title));
      } else if (level == "j") {
        kind = "article";
        candidate("journal", std::move(title));
      } else if (level == "m" || level.empty()) {
        kind = "incollection";
        candidate("booktitle", std::move(title));
      }
    } else if (!has("title")) {
      if (level == "m") kind = "book";
      if (level == "j") kind = "periodical";
      candidate("title", std::move(title));
    }
  }
  if (!facts.editors.empty()) candidate("editor", tei_joined(facts.editors));
  // A note's type can be any field name, so a value here may meet a field already made from
  // authors or titles. Values "12", "12", "15" under one name become "12; 15". Each field made
  // here holds a string, so dereferencing its optional is valid.
  for (auto& [name, value] : facts.others) {
    TeiField* existing = nullptr;
    for (auto& f : fields)
      if (f.first == name) existing = &f;
    if (existing == nullptr) {
      fields.emplace_back(std::move(name), std::move(value));
    } else if (value.empty() || *existing->second == value) {
      // Nothing new.
    } else if (existing->second->empty()) {
      existing->second = std::move(value);
    } else {
      *existing->second += "; " + value;
    }
  }
  return fields;
}

// The finished entry and the index of the event just after its end tag, where the caller goes on.
struct TeiBiblRead {
  GemsuBlock entry;
  std::size_t next = 0;
};

// The entry whose start tag is at `i`, keyed `key`.
Result<TeiBiblRead> tei_bibl_entry(const XmlEventList& events, std::size_t i, std::string key) {
  const std::string_view name = events[i].name;
  TeiBiblFacts facts;
  // Counts open nested elements of the same name, so an inner end tag does not end the entry. What
  // such a nested element holds is added to this same entry.
  std::size_t count = 0;
  std::size_t k = i + 1;
  for (; k < events.size(); ++k) {
    const XmlEvent e = events[k];
    if (e.is_close() && e.name == name) {
      if (count == 0) break;
      --count;
    } else if (!e.is_open() || e.self_closing) {
      continue;
    } else if (e.name == name) {
      ++count;
    } else if (tei_bibl_recognised(e.name)) {
      // The whole element is consumed, so a title inside a note is part of the note's text and not
      // a title of its own. The index goes back by one because the loop adds one.
      auto text = element_text(events, k + 1, e.name);
      if (!text) return std::unexpected(std::move(text.error()));
      tei_bibl_fact(e, std::string(trim_white_space(text->text)), facts);
      k = text->next - 1;
    }
  }
  if (k >= events.size()) return tei_unterminated(name);
  std::string kind;
  std::vector<TeiField> fields = tei_bibl_fields(facts, kind);
  // A plain `bibl` such as "Smith, Essays, 1900" with no recognised child still gives an entry:
  // kind "misc" with its whole text as a note.
  if (fields.empty()) {
    auto text = element_text(events, i + 1, name);
    if (!text) return std::unexpected(std::move(text.error()));
    fields.emplace_back("note", std::string(trim_white_space(text->text)));
  }
  // The element's own type overrides the kind worked out from the titles, if it yields a slug.
  if (const auto type = attr_value(events[i].attrs, "type"))
    if (auto slug = identifier_slug(*type)) kind = std::move(*slug);
  return TeiBiblRead{make_bibliography_entry(std::move(key), std::move(kind), fields), k + 1};
}

}  // namespace

Result<BlockList> collect_tei_bibliography(const XmlEventList& events) {
  // Filled before the scan, so a generated key can also avoid an identifier that stands later in
  // the document.
  std::set<std::string, std::less<>> identifiers;
  collect_bibliography_ids(events, identifiers);
  std::unordered_set<std::string> keys;
  BlockList entries;
  std::size_t lists = 0;
  bool in_header = false;
  for (std::size_t i = 0; i < events.size();) {
    const XmlEvent e = events[i];
    // Lists can nest, so a depth is kept rather than a flag. The test against zero stops a stray
    // end tag from wrapping the unsigned count.
    if (e.closes("listBibl") && lists > 0) --lists;
    if (e.closes("teiHeader")) in_header = false;
    if (e.is_open() && !e.self_closing) {
      if (e.name == "listBibl") ++lists;
      if (e.name == "teiHeader") in_header = true;
    }
    if (!e.is_open() || e.self_closing || lists == 0 || in_header || !one_of(e.name, {"bibl", "biblStruct"})) {
      ++i;
      continue;
    }
    std::optional<std::string_view> id = attr_value(e.attrs, "xml:id");
    if (!id) id = attr_value(e.attrs, "id");
    std::string key;
    if (id) {
      key = std::string(*id);
    } else {
      // At most the identifiers' count plus one tries.
      for (std::size_t n = entries.size() + 1;; ++n) {
        key = "bibl-" + std::to_string(n);
        if (!identifiers.contains(key)) break;
      }
    }
    // For a repeated identifier the first entry stands. Only the start tag is passed over, so a
    // `bibl` nested in the repeated one can still become an entry.
    if (!keys.insert(key).second) {
      ++i;
      continue;
    }
    auto entry = tei_bibl_entry(events, i, std::move(key));
    if (!entry) return std::unexpected(std::move(entry.error()));
    entries.push_back(std::move(entry->entry));
    // Going on after the end tag keeps a `bibl` nested in this entry from being read again as its
    // own.
    i = entry->next;
  }
  return entries;
}

}  // namespace nilvo::gemsu
