/*
 * Turns the bytes of an EPUB into reader events, and those into a text model. Control runs from
 * the container document to the package document and then along the spine: an idref is looked up
 * in the manifest, its href gives both the chapter's key and the member's path, and the member is
 * read, drafted as HTML and qualified with that key. Note links look at a draft twice, before and
 * after qualification, because a call is matched by its bare label but must end up holding a
 * qualified one. They are settled once all drafts are joined.
 */
#include "nilvo-text-epub/src/epub/epub.hpp"

#include "nilvo-archive/src/tree/tree.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-text-html/src/html/html.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <iterator>
#include <unordered_set>
#include <utility>

namespace nilvo {

std::string EpubError::message() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, NotZip>) {
          return "not an epub (zip) container: " + v.error;
        } else if constexpr (std::is_same_v<V, NoContainer>) {
          return "META-INF/container.xml is missing \u2014 not an EPUB";
        } else if constexpr (std::is_same_v<V, NoRootfile>) {
          return "container.xml names no package rootfile";
        } else if constexpr (std::is_same_v<V, NoPackage>) {
          return "the package (" + v.path + ") is missing from the archive";
        } else if constexpr (std::is_same_v<V, NoChapter>) {
          return "the chapter " + v.path + " that the spine names is missing from the archive";
        } else {
          // Only Member is left here. A new alternative without a branch of its own would land
          // here too, and compile only if it has an error with display().
          return v.error.display();
        }
      },
      variant);
}

namespace {

// Manifest items are usually written self-closed, which the reader reports as a kind of its own;
// testing for start alone would pass over them.
bool opens_element(const StrictXmlEvent& event) noexcept {
  return event.kind == StrictXmlKind::start || event.kind == StrictXmlKind::empty;
}

}  // namespace

bool is_text_media_type(std::string_view type) noexcept {
  // Parameters are cut before the comparison, so "text/html; charset=utf-8" is compared as
  // "text/html". Without a semicolon find gives npos and substr keeps the whole type.
  const std::string_view bare = trim_white_space(type.substr(0, type.find(';')));
  return ascii_fold_equal(bare, "application/xhtml+xml") || ascii_fold_equal(bare, "text/html") ||
         ascii_fold_equal(bare, "application/x-dtbook+xml");
}

std::optional<std::string> container_package_path(std::string_view container) {
  StrictXmlReader xml(container);
  for (;;) {
    auto event = xml.next();
    if (!event || (*event)->kind == StrictXmlKind::eof) return std::nullopt;
    const StrictXmlEvent& e = **event;
    // A rootfile without the attribute does not end the scan. The path is returned as written,
    // with no percent decoding.
    if (opens_element(e) && xml_local_name(e.name) == "rootfile")
      if (auto path = xml_attribute(e, "full-path")) return path;
  }
}

// A flat pass with two states. While `field` is set, events only feed that metadata element's
// text; otherwise elements are told apart by local name, wherever they are nested.
EpubPackage read_epub_package(std::string_view package) {
  EpubPackage out;
  StrictXmlReader xml(package);
  // The dc:title, dc:creator or dc:date whose text is being gathered.
  std::optional<std::string> field;
  std::string value;
  for (;;) {
    auto event = xml.next();
    if (!event || (*event)->kind == StrictXmlKind::eof) return out;
    const StrictXmlEvent& e = **event;
    if (field) {
      if (e.kind == StrictXmlKind::text || e.kind == StrictXmlKind::cdata) {
        value.append(e.text);
      } else if (e.kind == StrictXmlKind::reference) {
        // Text arrives in pieces around a reference, so "Harbour &amp; Sea" is gathered from three
        // events. A reference that does not resolve adds nothing.
        if (const auto resolved = resolve_general_reference(e.name)) value.append(*resolved);
      } else if (e.kind == StrictXmlKind::end && xml_local_name(e.name) == *field) {
        std::string text = normalize_text_run(value);
        // An empty element claims no place: after a blank first dc:title the next one can still
        // become the title.
        if (!text.empty()) {
          if (*field == "creator")
            out.creators.push_back(std::move(text));
          else if (*field == "date") {
            if (!out.date) out.date = std::move(text);
          } else if (!out.title)
            out.title = std::move(text);
        }
        field.reset();
      }
      continue;
    }
    // Only a start event may set `field`. A self-closed dc:title has no end event to reset it, and
    // the rest of the package would be swallowed as its text.
    if (e.kind == StrictXmlKind::start && e.name.starts_with("dc:") &&
        (xml_local_name(e.name) == "title" || xml_local_name(e.name) == "creator" ||
         xml_local_name(e.name) == "date")) {
      field = std::string(xml_local_name(e.name));
      value.clear();
      continue;
    }
    if (!opens_element(e)) continue;
    const std::string_view name = xml_local_name(e.name);
    if (name == "item") {
      auto id = xml_attribute(e, "id");
      auto href = xml_attribute(e, "href");
      if (!id || !href) continue;
      // Images and other media in the spine (a fixed-layout book's pages) are no text.
      if (const auto type = xml_attribute(e, "media-type"); type && !is_text_media_type(*type)) {
        // The last declaration of an id wins, also when it is an image: the earlier text entry is
        // removed, so the spine cannot reach it.
        out.manifest.erase(*id);
        continue;
      }
      out.manifest.insert_or_assign(std::move(*id), std::move(*href));
    } else if (name == "itemref") {
      // The value is compared exactly, so "No" still counts as linear, as does a missing
      // attribute.
      if (xml_attribute(e, "linear") == "no") continue;
      if (auto idref = xml_attribute(e, "idref")) out.spine.push_back(std::move(*idref));
    }
  }
}

std::string decode_href(std::string_view href) {
  // The fragment is cut before decoding, so an escaped "%23" becomes part of the name instead of
  // starting a fragment.
  href = href.substr(0, href.find('#'));
  std::string decoded = percent_decode(href);
  if (!is_valid_utf8(decoded)) return std::string(href);
  return decoded;
}

bool is_relative_href(std::string_view target) noexcept {
  return !(target.find("://") != std::string_view::npos || target.starts_with("mailto:") || target.starts_with('/'));
}

std::string resolve_epub_path(std::string_view base, std::string_view path) {
  // The slash is added even when the base is empty or already ends in one; normalisation drops the
  // empty segment this leaves.
  return normalise_member_path(std::string(base) + "/" + std::string(path));
}

// The result is a view into `path`, which must outlive it. "OPS/book.opf" gives "OPS/".
std::string_view directory_of(std::string_view path) noexcept {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

namespace {

// In chapter "text/ch2.xhtml", "#fn3" becomes "text/ch2.xhtml#fn3", and "../notes/n.xhtml#x" is
// resolved from "text/" to "notes/n.xhtml#x". A web address is left as it is.
void qualify_ref(reader::Ref& ref, std::string_view chapter_key, std::string_view chapter_directory) {
  std::string& target = ref.target;
  if (target.starts_with('#')) {
    target.insert(0, chapter_key);
  } else if (!ref.internal && !is_relative_href(target)) {
    return;
  } else {
    const std::size_t hash = target.find('#');
    std::string joined = resolve_epub_path(chapter_directory, decode_href(std::string_view(target).substr(0, hash)));
    // The fragment is copied undecoded from the old target, so the target may be overwritten only
    // after this.
    if (hash != std::string::npos) joined.append(target, hash);
    target = std::move(joined);
  }
  if (!ref.internal) ref.internal = is_relative_href(target);
}

}  // namespace

// Not repeatable: a second call on the same events would put the key in front again.
void qualify_chapter_events(ReaderDocument& events, std::string_view chapter_key, std::string_view chapter_directory) {
  for (ReaderEvent& event : events) {
    if (auto* ref = std::get_if<reader::Ref>(&event)) {
      qualify_ref(*ref, chapter_key, chapter_directory);
    } else if (auto* anchor = std::get_if<reader::Anchor>(&event)) {
      anchor->id = std::string(chapter_key) + "#" + anchor->id;
    } else if (auto* id = std::get_if<reader::AnchorName>(&event)) {
      id->id = std::string(chapter_key) + "#" + id->id;
    } else if (auto* callout = std::get_if<reader::Callout>(&event)) {
      // An empty label stays empty, so that a call without a name does not turn into one named
      // "{key}#".
      if (!callout->label.empty()) callout->label = std::string(chapter_key) + "#" + callout->label;
    } else if (auto* open = std::get_if<reader::OpenContainer>(&event)) {
      if (open->container.kind == ContainerKind::note && !open->container.label.empty())
        open->container.label = std::string(chapter_key) + "#" + open->container.label;
    } else if (auto* table = std::get_if<reader::Table>(&event)) {
      // A cell's calls name their notes as the chapter's call-outs do.
      for (auto& row : table->rows)
        for (TextCell& cell : row)
          for (TextCellNote& note : cell.notes)
            if (!note.label.empty()) note.label = std::string(chapter_key) + "#" + note.label;
      for (TextCellNote& note : table->header_notes)
        if (!note.label.empty()) note.label = std::string(chapter_key) + "#" + note.label;
    }
  }
}

namespace {

// Empty for an event that opens no note, and for a note without a label; callers treat both as
// nothing to record. The view points into the event.
std::string_view note_label(const ReaderEvent& event) noexcept {
  const auto* open = std::get_if<reader::OpenContainer>(&event);
  return open && open->container.kind == ContainerKind::note ? std::string_view(open->container.label)
                                                             : std::string_view();
}

}  // namespace

void EpubNoteLinks::add_chapter(const ReaderDocument& draft, std::size_t first_event) {
  std::unordered_set<std::string_view> own;
  // The chapter's own labels are gathered first, since a note often stands after its call. The set
  // holds views into the draft, which must not change meanwhile.
  for (const ReaderEvent& event : draft)
    if (std::string_view label = note_label(event); !label.empty()) own.insert(label);
  for (std::size_t at = 0; at < draft.size(); ++at) {
    const auto* callout = std::get_if<reader::Callout>(&draft[at]);
    if (callout && !callout->label.empty() && !own.contains(callout->label))
      foreign_.push_back({first_event + at, std::nullopt, callout->label});
    const auto* table = std::get_if<reader::Table>(&draft[at]);
    if (table == nullptr) continue;
    for (std::size_t row = 0; row < table->rows.size(); ++row)
      for (std::size_t cell = 0; cell < table->rows[row].size(); ++cell)
        for (std::size_t note = 0; note < table->rows[row][cell].notes.size(); ++note)
          if (const std::string& label = table->rows[row][cell].notes[note].label;
              !label.empty() && !own.contains(label))
            foreign_.push_back({first_event + at, std::array{row, cell, note}, label});
    // A header cell's notes, which the table calls: row past the rows.
    for (std::size_t note = 0; note < table->header_notes.size(); ++note)
      if (const std::string& label = table->header_notes[note].label; !label.empty() && !own.contains(label))
        foreign_.push_back({first_event + at, std::array{header_row, std::size_t{0}, note}, label});
  }
}

void EpubNoteLinks::add_qualified_chapter(const ReaderDocument& draft, std::size_t key_size) {
  // The size test passes over empty labels and keeps substr in range. With the key "n.xhtml" of 7
  // bytes, "n.xhtml#x" is cut at 8 and gives "x"; try_emplace keeps the earliest chapter's note.
  for (const ReaderEvent& event : draft)
    if (std::string_view label = note_label(event); label.size() > key_size)
      first_note_.try_emplace(std::string(label.substr(key_size + 1)), std::string(label));
}

void EpubNoteLinks::link(ReaderDocument& events) const {
  for (const Foreign& call : foreign_) {
    auto note = first_note_.find(call.label);
    // No chapter has such a note: the call keeps the label qualified by its own chapter and stays
    // dangling.
    if (note == first_note_.end()) continue;
    if (!call.cell_note) {
      // The recorded index must still name the same event; std::get throws if the event there is
      // of another type.
      std::get<reader::Callout>(events[call.event]).label = note->second;
    } else {
      const auto [row, cell, at] = *call.cell_note;
      auto& table = std::get<reader::Table>(events[call.event]);
      (row == header_row ? table.header_notes[at] : table.rows[row][cell].notes[at]).label = note->second;
    }
  }
}

std::expected<ReaderDocument, EpubError> read_epub_events(std::string_view bytes,
                                                          std::optional<std::string_view> label,
                                                          EpubPackage* package_out) {
  auto zip = ZipArchive::open_bytes(bytes);
  if (!zip) return std::unexpected(EpubError{EpubError::NotZip{std::move(zip.error())}});
  const ZipArchive& archive = **zip;

  std::optional<std::string> package_path;
  {
    // The answer has two levels: the outer result carries a failed read, the inner optional is
    // empty when the archive has no such member.
    auto container = read_xml_member(archive, "META-INF/container.xml", label);
    if (!container) return std::unexpected(EpubError{EpubError::Member{std::move(container.error())}});
    if (!*container) return std::unexpected(EpubError{EpubError::NoContainer{}});
    package_path = container_package_path(**container);
  }
  if (!package_path) return std::unexpected(EpubError{EpubError::NoRootfile{}});

  EpubPackage package;
  {
    auto text = read_xml_member(archive, *package_path, label);
    if (!text) return std::unexpected(EpubError{EpubError::Member{std::move(text.error())}});
    if (!*text) return std::unexpected(EpubError{EpubError::NoPackage{*package_path}});
    package = read_epub_package(**text);
  }
  const std::string_view package_directory = directory_of(*package_path);
  // Manifest and spine are not handed out. This happens before any chapter is read, so the
  // caller's package is filled even if a chapter then fails.
  if (package_out != nullptr) {
    package_out->title = package.title;
    package_out->creators = package.creators;
    package_out->date = package.date;
  }

  ReaderDocument events;
  EpubNoteLinks notes;
  // A spine may list one item again and again: the document's total is what is bounded.
  PackageTextTotal total;
  for (const std::string& idref : package.spine) {
    auto item = package.manifest.find(idref);
    // Either the id is unknown or its item was left out as no text; both are passed over.
    if (item == package.manifest.end()) continue;
    // The key is relative to the package, the member to the archive root. From "OPS/book.opf",
    // "Text/ch%5F1.xhtml#top" gives the key "Text/ch_1.xhtml" and the member
    // "OPS/Text/ch_1.xhtml".
    const std::string chapter_key = decode_href(item->second);
    std::string member = resolve_epub_path(package_directory, chapter_key);
    // Charged before the member is read, and again for each repeat in the spine; the events are
    // charged once the draft shows their size.
    if (auto refused = total.charge_member(archive, member)) return std::unexpected(EpubError{EpubError::Member{std::move(*refused)}});
    auto text = read_xml_member(archive, member, label);
    if (!text) return std::unexpected(EpubError{EpubError::Member{std::move(text.error())}});
    // A book without one of its chapters is broken: read on, it would lose the
    // chapter's text in silence.
    if (!*text) return std::unexpected(EpubError{EpubError::NoChapter{std::move(member)}});
    auto draft = html_draft_owned(std::move(**text), HtmlReading::book);
    if (!draft)
      return std::unexpected(EpubError{EpubError::Member{ZipMemberError{std::move(member), draft.error().text()}}});
    text->reset();
    if (auto refused = total.charge_reading(member, reader_events_bytes(*draft)))
      return std::unexpected(EpubError{EpubError::Member{std::move(*refused)}});
    // The order matters: add_chapter needs bare labels and the event count before this draft is
    // joined, add_qualified_chapter needs the labels with the key in front.
    notes.add_chapter(*draft, events.size());
    qualify_chapter_events(*draft, chapter_key, directory_of(chapter_key));
    notes.add_qualified_chapter(*draft, chapter_key.size());
    if (events.empty()) {
      events = std::move(*draft);
    } else {
      events.insert(events.end(), std::make_move_iterator(draft->begin()), std::make_move_iterator(draft->end()));
    }
  }
  // Waits for the whole spine, because a call usually comes before the notes chapter it points
  // into.
  notes.link(events);
  return events;
}

bool is_epub_package(const ZipArchive& zip) {
  const auto index = zip.find("mimetype");
  if (!index) return false;
  // A failed read counts as no EPUB, like a missing member. White space around the type is
  // allowed. read_epub_events does not ask this, so it also reads a publication without the
  // member.
  auto bytes = zip.read_member(*index, 256);
  return bytes && trim_white_space(*bytes) == "application/epub+zip";
}

std::expected<TextModel, EpubError> epub_text(std::string_view bytes, std::optional<std::string_view> label) {
  EpubPackage package;
  // On failure the package is dropped with the model; on success only its title, creators and date
  // are filled.
  auto events = read_epub_events(bytes, label, &package);
  if (!events) return std::unexpected(std::move(events.error()));
  TextModel model = build_text_model(std::move(*events));
  // The package names the book's title and authors; a chapter's own head does not.
  push_metadata_title_and_authors(model.metadata, std::move(package.title), package.creators);
  if (package.date) push_metadata_date(model.metadata, *package.date);
  return model;
}

}  // namespace nilvo
