#pragma once

// The EPUB reader: a publication (XHTML chapters in a zip) into one text model
// in spine order. "META-INF/container.xml" names the package document, whose
// manifest and spine give the chapters; each chapter is decoded by the zip
// folder's member rule, drafted by the HTML text reader (`html_draft`), its
// link targets and ids qualified by the chapter's path so that links between
// chapters resolve, and the drafts of all chapters build one model. The
// package's metadata, guide and navigation are not read.
// Invariants: the container and package passes are flat scans of the strict
// XML event reader; member names are looked up exactly and paths never climb
// above the archive root; one chapter's text and tree are alive at a time,
// and the whole spine is held to the package total (chapter bytes and events).

#include "nilvo-zip/src/zip/zip.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

struct EpubError {
  struct NotZip {
    std::string error;  // the zip reader's text
  };
  struct NoContainer {};
  struct NoRootfile {};
  struct NoPackage {
    std::string path;
  };
  // A chapter the spine names that the archive does not hold.
  struct NoChapter {
    std::string path;
  };
  // A member that cannot be read or decoded, or a spine that reads too much.
  struct Member {
    ZipMemberError error;
  };
  std::variant<NotZip, NoContainer, NoRootfile, NoPackage, NoChapter, Member> variant;

  std::string message() const;
};

// The package's "mimetype" member says "application/epub+zip": an EPUB
// whatever its file is named.
bool is_epub_package(const ZipArchive& zip);

// The whole reading: the model of the chapters' events, its title and
// authors the package's.
std::expected<TextModel, EpubError> epub_text(std::string_view bytes, std::optional<std::string_view> label);

struct EpubPackage;

// The events of all chapters in spine order, qualified; the package's title
// and creators into `package` when given.
std::expected<ReaderDocument, EpubError> read_epub_events(std::string_view bytes,
                                                          std::optional<std::string_view> label,
                                                          EpubPackage* package = nullptr);

// The package document's path: the "full-path" of the first "rootfile" element
// that has one; none when the text ends, or breaks, before one.
std::optional<std::string> container_package_path(std::string_view container);

// A manifest media type that holds a chapter's text (XHTML, HTML, DTBook).
bool is_text_media_type(std::string_view type) noexcept;

// The manifest (item id to href; items of other media types left out, so the
// spine passes over images), the spine's idrefs in order, and the package
// metadata's first dc:title and dc:date and every dc:creator (the book's title, date and
// authors). An XML error ends the pass and what was collected stands.
struct EpubPackage {
  std::unordered_map<std::string, std::string, KeyedTextHash, std::equal_to<>> manifest;
  std::vector<std::string> spine;
  std::optional<std::string> title;
  std::vector<std::string> creators;
  std::optional<std::string> date;  // the first dc:date's text
};
EpubPackage read_epub_package(std::string_view package);

// The href without its fragment and with its percent escapes decoded; the
// undecoded text when the decoded bytes are not UTF-8.
std::string decode_href(std::string_view href);

// False for a target holding "://", starting "mailto:" or "/"; true otherwise.
bool is_relative_href(std::string_view target) noexcept;

// The path under the base directory, normalised as every archive member path
// is (`normalise_member_path`): "." and empty segments dropped, ".." removing
// the last kept one and stopping at the root.
std::string resolve_epub_path(std::string_view base, std::string_view path);

// The text up to and including its last "/"; empty without one.
std::string_view directory_of(std::string_view path) noexcept;

// Link targets, anchors, ids, note labels and note call-outs of one chapter
// made publication-wide ("{chapter key}#{name}"), in place; a table cell's
// calls too.
void qualify_chapter_events(ReaderDocument& events, std::string_view chapter_key, std::string_view chapter_directory);

// Chapters number their notes each from the start ("fn1" again), so notes are
// qualified like ids; but the HTML reader keeps only a call-out's fragment, so
// a call-out into another chapter (a notes chapter) would miss its note. Such
// a call-out, one whose own chapter has no note of its label, is given the
// first note of that label in spine order; so is such a call in a table cell.
class EpubNoteLinks {
 public:
  // A chapter's draft before qualification, its first event's place in the publication.
  void add_chapter(const ReaderDocument& draft, std::size_t first_event);
  // The same draft qualified under a key of that many bytes.
  void add_qualified_chapter(const ReaderDocument& draft, std::size_t key_size);
  // Relabels the foreign call-outs of the whole publication.
  void link(ReaderDocument& events) const;

 private:
  // A foreign call: a call-out event, or a table cell's call in that event.
  struct Foreign {
    std::size_t event = 0;
    std::optional<std::array<std::size_t, 3>> cell_note;  // row (header_row: a header cell's), cell, note
    std::string label;                                     // unqualified
  };
  static constexpr std::size_t header_row = static_cast<std::size_t>(-1);
  std::vector<Foreign> foreign_;
  std::unordered_map<std::string, std::string> first_note_;   // unqualified to qualified
};

}  // namespace nilvo
