// The TEI header: titles, authors, editors, the persons of the profile and
// the correspondence of a letter, appended as the blocks that open the
// document. Everything else in the header is skipped whole.

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/endo/tei_unit.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

// Containers are stepped into, so one flat loop meets their children. An element outside this list
// is passed whole, and a title inside it never becomes a title of the document.
bool tei_header_container(std::string_view name) {
  return one_of(name, {"fileDesc", "titleStmt", "publicationStmt", "profileDesc", "particDesc"});
}

// A name's or a place's text: trimmed, inner white-space runs one space.
Result<ElementText> tei_header_text(const XmlEventList& events, std::size_t i) {
  auto text = element_text(events, i + 1, events[i].name);
  if (text) text->text = join_texts(white_space_words(text->text), " ");
  return text;
}

// `ref` (even empty), else `key`, else none.
std::optional<std::string_view> tei_header_key(const XmlEvent& e) {
  if (auto ref = attr_value(e.attrs, "ref")) return ref;
  return attr_value(e.attrs, "key");
}

// Looks for the shape import_tei_header gives an author: a paragraph whose only inline is a sim
// with the symbol "=:".
bool has_author_paragraph(const BlockList& blocks) {
  for (const GemsuBlock& b : blocks) {
    const auto* p = std::get_if<GemsuBlock::Paragraph>(&b.node);
    if (p == nullptr || p->inlines.size() != 1) continue;
    const auto* sim = std::get_if<GemsuInline::Simmere>(&p->inlines.front().node);
    if (sim != nullptr && sim->symbol == "=:") return true;
  }
  return false;
}

enum class TeiCorrespRole { Sender, Recipient, Neither };

struct TeiCorrespName {
  std::string text;
  std::optional<std::string> key;
};

struct TeiCorrespAction {
  // An action that stays Neither is still read to its end, but emit adds nothing for it.
  TeiCorrespRole role = TeiCorrespRole::Neither;
  std::vector<TeiCorrespName> names;
  std::optional<std::string> place;
  std::optional<std::string> date;

  // Writes one paragraph for each name, so two senders both carry the place and the date, while a
  // recipient carries neither. Without names nothing is written, even if a place is known. The
  // names' texts are moved out, so call it once.
  void emit(BlockList& blocks) {
    if (role == TeiCorrespRole::Neither) return;
    for (TeiCorrespName& name : names) {
      InlineList children;
      if (name.key) children.push_back(make_mono("?:", *name.key));
      if (role == TeiCorrespRole::Sender) {
        if (place) children.push_back(make_mono("?.", *place));
        if (date) children.push_back(make_mono("?-", *date));
      }
      children.push_back(text_inline(std::move(name.text)));
      blocks.push_back(
          paragraph_with_inline_sim(role == TeiCorrespRole::Sender ? "=:" : "-:", std::move(children), std::nullopt));
    }
  }
};

// One `correspAction` from after its start tag; answers the index after it.
Result<std::size_t> read_corresp_action(const XmlEventList& events, std::size_t end, std::size_t start,
                                        TeiCorrespAction& action, BlockList& blocks) {
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes("correspAction")) {
      action.emit(blocks);
      return i + 1;
    }
    if (!e.is_open()) {
      ++i;
      continue;
    }
    if (one_of(e.name, {"persName", "orgName", "name", "placeName", "settlement"})) {
      const auto key = tei_header_key(e);
      const bool place = e.name == "placeName" || e.name == "settlement";
      if (e.self_closing) {
        // An empty place element still counts through its key. An empty name element has no text
        // to show and is passed over.
        if (place && !action.place && key) action.place = std::string(*key);
        ++i;
        continue;
      }
      auto text = tei_header_text(events, i);
      if (!text) return std::unexpected(std::move(text.error()));
      // Names without text are dropped. For the place, the first that yields a value wins, and a
      // key goes before the words: ref="#rome" around "Roma" stores "#rome". A place with neither
      // leaves the field open for a later one.
      if (!place && !text->text.empty()) {
        action.names.push_back({std::move(text->text), key ? std::optional<std::string>(*key) : std::nullopt});
      } else if (place && !action.place) {
        if (key) {
          action.place = std::string(*key);
        } else if (!text->text.empty()) {
          action.place = std::move(text->text);
        }
      }
      i = text->next;
      continue;
    }
    // The attributes are tried in order and the first present is taken. A date with none of them
    // leaves the field unset, so a later date can still fill it. The words inside the date are not
    // read.
    if (e.name == "date" && !action.date) {
      // Attribute names arrive lowercased: notBefore, notAfter.
      for (const char* attribute : {"when", "from", "notbefore", "notafter"}) {
        if (const auto value = attr_value(e.attrs, attribute)) {
          action.date = std::string(*value);
          break;
        }
      }
    }
    auto next = tei_skip_element(events, i);
    if (!next) return std::unexpected(std::move(next.error()));
    i = *next;
  }
  // The events ran out before the end tag; what was gathered is still appended to the blocks
  // before the error goes back.
  action.emit(blocks);
  return tei_unterminated("correspDesc");
}

Result<std::size_t> read_corresp_desc(const XmlEventList& events, std::size_t end, std::size_t start,
                                      BlockList& blocks) {
  // Asked once, before this description adds anything. A sender is written with the same "=:"
  // symbol, so asking again in the loop would let the first sent action shut out the second.
  const bool author = has_author_paragraph(blocks);
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes("correspDesc")) return i + 1;
    if (e.opens("correspAction") && !e.self_closing) {
      const std::string_view type = attr_value(e.attrs, "type").value_or("");
      TeiCorrespAction action;
      // With an author already among the blocks, a sent action keeps the role Neither and adds no
      // second "=:" paragraph. A missing type reads as "" and matches no role.
      if ((type == "sent" || type == "sending") && !author) action.role = TeiCorrespRole::Sender;
      if (type == "received" || type == "receiving") action.role = TeiCorrespRole::Recipient;
      auto next = read_corresp_action(events, end, i + 1, action, blocks);
      if (!next) return next;
      i = *next;
    } else if (e.is_open()) {
      auto next = tei_skip_element(events, i);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else {
      ++i;
    }
  }
  return tei_unterminated("correspDesc");
}

}  // namespace

Result<std::size_t> import_tei_header(const XmlEventList& events, std::size_t end, std::size_t start,
                                      BlockList& blocks, TeiImportContext& context) {
  // Pass 1: whether the title statement names a main title.
  bool main_title_seen = false;
  // The look ahead is needed because a main title may follow the others, while pass 2 must decide
  // on each title as it meets it.
  for (std::size_t i = start; i < end && !events[i].closes("teiHeader");) {
    const XmlEvent e = events[i];
    if (!e.is_open() || tei_header_container(e.name)) {
      ++i;
      continue;
    }
    if (e.name == "title" && attr_value(e.attrs, "type") == "main") main_title_seen = true;
    auto next = tei_skip_element(events, i);
    if (!next) return next;
    i = *next;
  }
  // Pass 2: the blocks.
  bool dated = false;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes("teiHeader")) return i + 1;
    // A self-closing date is let through because its `when` attribute alone can give the date.
    if (!e.is_open() || tei_header_container(e.name) || (e.self_closing && e.name != "date")) {
      ++i;
      continue;
    }
    if (e.name == "title" || e.name == "author" || e.name == "editor") {
      const std::optional<std::string_view> type = attr_value(e.attrs, "type");
      const std::uint64_t notes = context.note_counter;
      auto run = import_tei_inlines(events, end, i + 1, e.name, context);
      if (!run) return std::unexpected(std::move(run.error()));
      std::string_view symbol = e.name == "author" ? "=:" : e.name == "editor" ? "=;" : "=";
      if (e.name == "title") {
        // A subtitle is kept in either case. Other titles depend on pass 1: with a main title
        // present, an untyped one or one of type "alt" is dropped; with none, each is written with
        // "=". Even a dropped title has been read, since its run tells where it ends.
        if (type == "sub") {
          symbol = "=_";
        } else if (main_title_seen && type != "main") {
          // A dropped title uses up no note numbers.
          context.note_counter = notes;
          i = run->next;
          continue;
        }
      }
      blocks.push_back(paragraph_with_inline_sim(symbol, std::move(run->inlines), std::nullopt));
      append_blocks(blocks, std::move(run->lifted));
      i = run->next;
    } else if (e.name == "date" && !dated) {
      // The publication's date (a titleStmt's or a publicationStmt's): its
      // machine form ("when") before the words shown.
      dated = true;
      // The first date decides, even if it turns out empty: dated is already set, so later dates
      // are passed over. For when="1850" around "MDCCCL" the result is "1850"; the words serve
      // only when `when` is missing or blank.
      std::string date(trim_white_space(attr_value(e.attrs, "when").value_or("")));
      std::size_t next = i + 1;
      if (!e.self_closing) {
        // Read even if `when` has given the date, because the index after the element comes from
        // here.
        auto text = tei_header_text(events, i);
        if (!text) return std::unexpected(std::move(text.error()));
        if (date.empty()) date = std::move(text->text);
        next = text->next;
      }
      if (!date.empty()) blocks.push_back(paragraph_with_inline_sim("=-", {text_inline(std::move(date))}, std::nullopt));
      i = next;
    } else if (e.self_closing) {
      // Only a self-closing date after the first gets this far. It has no end tag for the search
      // in the last branch to find.
      ++i;
    } else if (e.name == "listPerson") {
      auto persons = import_tei_list_person(events, end, i + 1, context);
      if (!persons) return std::unexpected(std::move(persons.error()));
      append_blocks(blocks, std::move(persons->blocks));
      i = persons->next;
    } else if (e.name == "correspDesc") {
      // Handing over the blocks written so far lets the reader see whether an author has already
      // been named.
      auto next = read_corresp_desc(events, end, i + 1, blocks);
      if (!next) return next;
      i = *next;
    } else {
      auto next = find_matching_end(events, i + 1, e.name);
      if (!next) return next;
      i = *next;
    }
  }
  return tei_unterminated("teiHeader");
}

}  // namespace nilvo::gemsu
