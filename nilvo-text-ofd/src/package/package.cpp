/*
 * Turns the bytes of an OFD package into text in three passes. OFD.xml gives the metadata and
 * document roots, each root gives its pages, templates and outline, and then each page's content
 * is read in order. Pages from all documents go into one list numbered from 1, and those numbers
 * tie runs, sections and sizes together. Outline targets are resolved per document, before any
 * page content is read. The first failure ends the read with an error and no partial text.
 */
#include "nilvo-text-ofd/src/package/package.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <map>
#include <memory>
#include <unordered_map>

namespace nilvo {

// The result has three states: an error string prefixed with the member name, an empty optional
// when there is no such member, or the text. Callers must test both levels, since an absent page
// is refused while an absent template is tolerated.
std::expected<std::optional<std::string>, std::string> read_ofd_member(const ZipArchive& zip, std::string_view member) {
  auto text = read_xml_member(zip, member, std::nullopt);
  if (!text) return std::unexpected(text.error().member + ": " + text.error().message);
  return std::move(*text);
}

// A leading slash means the package root and ignores the directory. With directory "Doc_0",
// "/Res/a.xml" gives "Res/a.xml", while "./Pages/p.xml" and "Pages/p.xml" both give
// "Doc_0/Pages/p.xml". An empty directory adds no slash.
std::string join_package_path(std::string_view directory, std::string_view name) {
  name = trim_white_space(name);
  if (name.starts_with('/')) return std::string(name.substr(1));
  if (name.starts_with("./")) name.remove_prefix(2);
  if (directory.empty()) return std::string(name);
  return std::string(directory) + "/" + std::string(name);
}

namespace {

using Failure = std::unexpected<OfdError>;

Failure refused(std::string message) { return Failure(OfdError::malformed(std::move(message))); }

// OFD.xml: the documents it names and the first document body's metadata.
struct PackageReading final : OfdXmlVisitor {
  OfdMetadata metadata;
  std::vector<std::string> keywords;
  std::vector<std::string> doc_roots;
  std::uint64_t bodies = 0;
  // Name of the latest CustomData element that was not empty. It is kept from the start tag
  // because the value arrives later, in text(). An element without a Name clears it, so its text
  // is dropped.
  std::optional<std::string> custom_name;

  void element(const StrictXmlEvent& event, std::string_view local, bool empty) override {
    if (empty) return;
    if (local == "DocBody") ++bodies;
    if (local == "CustomData") custom_name = ofd_attribute_value(event, "Name");
  }
  void end(std::string_view) override {}

  void text(std::string data) override {
    std::string trimmed(trim_white_space(data));
    if (trimmed.empty()) return;
    const std::string_view inner = stack.back();
    // Tested before the body count below, so document roots are collected from every DocBody while
    // metadata stops after the first.
    if (inner == "DocRoot") {
      doc_roots.push_back(std::move(trimmed));
      return;
    }
    if (bodies != 1 || !is_open("DocInfo")) return;
    static constexpr std::pair<std::string_view, std::string_view> keys[] = {
        {"Title", "title"},       {"DocID", "doc-id"},         {"Author", "author"},   {"Subject", "subject"},
        {"Abstract", "abstract"}, {"CreationDate", "created"}, {"ModDate", "modified"}, {"DocUsage", "usage"},
        {"Creator", "creator"},   {"CreatorVersion", "creator-version"}};
    for (const auto& [element, key] : keys)
      if (inner == element) {
        metadata.emplace_back(std::string(key), std::move(trimmed));
        return;
      }
    if (inner == "Keyword") keywords.push_back(std::move(trimmed));
    if (inner == "CustomData" && custom_name) metadata.emplace_back(*custom_name, std::move(trimmed));
  }
};

struct OfdDest {
  std::string page_id;
  std::optional<double> top;
};

struct OfdOutlineEntry {
  std::string title;
  std::uint8_t level = 0;
  // A direct target wins over the bookmark name. With neither, the entry has no place of its own.
  std::optional<OfdDest> dest;
  std::optional<std::string> bookmark;
};

using TemplateTable = std::map<std::string, std::string, std::less<>>;

struct OfdPage {
  std::string path;
  // Shared by all pages of one document and kept alive by them, because the DocumentReading it
  // came from is gone when page content is read.
  std::shared_ptr<const TemplateTable> templates;
  std::pair<double, double> default_size;
  std::uint32_t number = 0;
};

// A missing or unparsable Top gives no position, and the destination still counts with its page
// alone.
std::optional<double> top_of(const StrictXmlEvent& event) {
  const auto top = ofd_attribute_value(event, "Top");
  return top ? parse_ofd_number(*top) : std::nullopt;
}

// One document file: its pages, templates, default size, bookmarks and outline.
struct DocumentReading final : OfdXmlVisitor {
  // Directory of the document file. It must be set before the walk, since page and template paths
  // are joined to it as their elements are met.
  std::string base;
  std::vector<std::pair<std::string, std::string>> page_refs;
  TemplateTable templates;
  std::unordered_map<std::string, OfdDest> bookmarks;
  std::optional<std::string> current_bookmark;
  std::vector<OfdOutlineEntry> outline;
  // Nesting of open OutlineElem elements, raised before an entry is stored: a top-level entry has
  // level 1, its child level 2.
  std::uint8_t depth = 0;
  std::pair<double, double> default_size{0, 0};

  void element(const StrictXmlEvent& event, std::string_view local, bool empty) override {
    // While an element is being reported, the stack still ends with its parent, so this accepts
    // only direct children of Pages.
    if (local == "Page" && !stack.empty() && stack.back() == "Pages") {
      auto id = ofd_attribute_value(event, "ID");
      auto at = ofd_attribute_value(event, "BaseLoc");
      if (id && at) page_refs.emplace_back(std::move(*id), join_package_path(base, *at));
    } else if (local == "TemplatePage") {
      auto id = ofd_attribute_value(event, "ID");
      auto at = ofd_attribute_value(event, "BaseLoc");
      if (id && at) templates.insert_or_assign(std::move(*id), join_package_path(base, *at));
    } else if (local == "OutlineElem") {
      ++depth;  // wraps from 255 to 0 as the counter is 8 bits
      outline.push_back(OfdOutlineEntry{ofd_attribute_value(event, "Title").value_or(""), depth, {}, {}});
      // An empty element can hold no children, so the level drops back at once and the next
      // sibling gets the same level.
      if (empty) --depth;
    } else if (local == "Dest") {
      auto page_id = ofd_attribute_value(event, "PageID");
      if (!page_id) return;
      if (is_open("OutlineElem")) {
        // Only the first Dest of an entry is kept; later ones do not replace it.
        if (!outline.empty() && !outline.back().dest) outline.back().dest = OfdDest{std::move(*page_id), top_of(event)};
      } else if (current_bookmark) {
        bookmarks.insert_or_assign(*current_bookmark, OfdDest{std::move(*page_id), top_of(event)});
      }
    } else if (local == "Bookmark") {
      // Bookmark has two roles: directly under Bookmarks it defines a name for the Dest inside it,
      // and within an outline entry it refers to such a name.
      if (!stack.empty() && stack.back() == "Bookmarks")
        current_bookmark = ofd_attribute_value(event, "Name");
      else if (is_open("OutlineElem") && !outline.empty())
        outline.back().bookmark = ofd_attribute_value(event, "Name");
    }
  }

  void end(std::string_view local) override {
    if (local == "OutlineElem" && depth > 0) --depth;
    if (local == "Bookmark") current_bookmark.reset();
  }

  void text(std::string data) override {
    // Only the document-wide PageArea counts here, not one inside a Page. A box of "0 0 210 297"
    // gives the size 210 by 297, and one that fails to parse leaves the earlier size.
    if (stack.back() != "PhysicalBox" || !is_open("PageArea") || is_open("Page")) return;
    if (auto box = parse_box(data)) default_size = {(*box)[2], (*box)[3]};
  }
};

// The sections of one document's outline: an unresolved entry waits for the
// next resolved one and takes its place; entries left waiting are dropped.
void resolve_outline(const DocumentReading& document, const std::unordered_map<std::string, std::uint32_t>& page_ids,
                     std::vector<OfdSection>& sections) {
  std::vector<const OfdOutlineEntry*> pending;
  for (const OfdOutlineEntry& entry : document.outline) {
    std::optional<std::pair<std::uint32_t, std::optional<double>>> place;
    const OfdDest* dest = entry.dest ? &*entry.dest : nullptr;
    // Bookmarks are looked up only now, after the whole file has been walked, so they may be
    // defined after the outline that uses them.
    if (!dest && entry.bookmark)
      if (auto found = document.bookmarks.find(*entry.bookmark); found != document.bookmarks.end()) dest = &found->second;
    if (dest)
      if (auto page = page_ids.find(dest->page_id); page != page_ids.end()) place.emplace(page->second, dest->top);
    if (!place) {
      pending.push_back(&entry);
      continue;
    }
    pending.push_back(&entry);
    // The waiting entries come first, so outline order is kept. A chapter without a target,
    // followed by a section on page 3, yields two sections on page 3, each with its own title and
    // level.
    for (const OfdOutlineEntry* each : pending) sections.push_back(OfdSection{place->first, place->second, each->title, each->level});
    pending.clear();
  }
}

}  // namespace

std::expected<OfdText, OfdError> ofd_text(std::string_view bytes) {
  auto opened = ZipArchive::open_bytes(bytes);
  if (!opened) return Failure(OfdError::zip(ClientError(opened.error(), opened.error())));
  const ZipArchive& zip = **opened;

  auto root = read_ofd_member(zip, "OFD.xml");
  if (!root) return refused(std::move(root.error()));
  if (!*root) return refused("no OFD.xml entry");
  PackageReading package;
  if (auto failed = walk_ofd_xml(**root, package)) return refused("OFD.xml: " + *failed);
  root->reset();
  if (!package.keywords.empty()) {
    std::string joined;
    for (const std::string& keyword : package.keywords) joined += (joined.empty() ? "" : "; ") + keyword;
    package.metadata.emplace_back("keywords", std::move(joined));
  }
  if (package.doc_roots.empty()) return refused("OFD.xml names no DocRoot");

  std::vector<OfdPage> pages;
  std::vector<OfdSection> sections;
  for (const std::string& doc_root : package.doc_roots) {
    const std::string member = join_package_path("", doc_root);
    auto text = read_ofd_member(zip, member);
    if (!text) return refused(std::move(text.error()));
    if (!*text) return refused("DocRoot " + member + " is not in the package");
    DocumentReading document;
    if (const auto slash = member.rfind('/'); slash != std::string::npos) document.base = member.substr(0, slash);
    if (auto failed = walk_ofd_xml(**text, document)) return refused("Document.xml: " + *failed);
    std::unordered_map<std::string, std::uint32_t> page_ids;
    auto templates = std::make_shared<const TemplateTable>(std::move(document.templates));
    for (auto& [id, path] : document.page_refs) {
      // Numbering runs on across documents: after a first document of 3 pages, the second one
      // starts at page 4.
      const auto number = static_cast<std::uint32_t>(pages.size() + 1);
      // The map is made anew for each document, so equal page IDs in two documents do not clash.
      // Within one document the last duplicate wins.
      page_ids.insert_or_assign(id, number);
      // The default size is copied after the walk has ended, so PageArea may come before or after
      // Pages.
      pages.push_back(OfdPage{std::move(path), templates, document.default_size, number});
    }
    resolve_outline(document, page_ids, sections);
  }

  std::vector<OfdRun> runs;
  std::vector<std::pair<double, double>> sizes;
  sizes.reserve(pages.size());
  // Each template member parsed once; its runs stamped with each page's number.
  std::unordered_map<std::string, std::optional<std::vector<OfdRun>>> parsed_templates;
  // Pages may name one content member again and again: the document's total is what is bounded.
  PackageTextTotal total;
  for (const OfdPage& page : pages) {
    // Charged before the member is read, so a page over the limit is refused without loading its
    // text.
    if (auto over = total.charge_member(zip, page.path)) return refused(over->display());
    auto text = read_ofd_member(zip, page.path);
    if (!text) return refused(std::move(text.error()));
    if (!*text) return refused("page " + page.path + " is not in the package");
    auto content = read_page_content(**text, page.number);
    if (!content) return refused(std::move(content.error()));
    text->reset();
    if (auto over = total.charge_events(page.path, content->runs.size())) return refused(over->display());
    for (const std::string& id : content->template_ids) {
      const auto named = page.templates->find(id);
      if (named == page.templates->end()) continue;
      // The cache is keyed by member path, not template ID, so documents with different IDs for
      // one file share the parsed runs.
      auto cached = parsed_templates.find(named->second);
      if (cached == parsed_templates.end()) {
        auto member = read_ofd_member(zip, named->second);
        if (!member) return refused(std::move(member.error()));
        std::optional<std::vector<OfdRun>> template_runs;
        if (*member) {
          auto read = read_page_content(**member, page.number);
          if (!read) return refused(std::move(read.error()));
          // Only the runs are kept: templates named by a template are not followed.
          template_runs = std::move(read->runs);
        }
        // An absent member is cached as an empty optional, so it is looked up once and then
        // skipped for every page.
        cached = parsed_templates.emplace(named->second, std::move(template_runs)).first;
      }
      if (!cached->second) continue;
      // A template's runs are copied onto every page that names it.
      if (auto over = total.charge_events(named->second, cached->second->size())) return refused(over->display());
      for (const OfdRun& run : *cached->second) {
        runs.push_back(run);
        // The cached runs carry the number of the page that first loaded them, so every copy needs
        // its own page number.
        runs.back().page = page.number;
      }
    }
    // One size per page, in page order: the page's own if it has one, else its document's default.
    sizes.push_back(content->size.value_or(page.default_size));
    // Added after the template runs, so a page's own content follows its templates in the list.
    for (OfdRun& run : content->runs) runs.push_back(std::move(run));
  }
  return build_ofd_text(assemble_lines(std::move(runs)), sections, sizes, std::move(package.metadata));
}

}  // namespace nilvo
