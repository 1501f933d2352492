// The build of the in-memory store: the base URL, the page files, the
// directory entries, the records with their head metadata, the numbering,
// the term pages and the indexes.

#include "nilvo-web/src/memory/memory.hpp"

#include "nilvo-web/src/db/analyze/analyze.hpp"
#include "nilvo-web/src/url/url.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-text/src/model/model.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace nilvo {

namespace {

// A directory or a kept page on its way into the page list.
struct EntryRecord {
  PageRecord record;
  std::string* text = nullptr;  // into the kept pages; none for a directory
  std::vector<LinkCandidate> anchors;
  std::optional<std::string> base_href;
};

// Both "././docs/a.html" and "/docs/a.html" give "docs/a.html". The result is a view into the
// argument, so it lives no longer than that text.
std::string_view trimmed_entry_path(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  while (path.starts_with('/')) path.remove_prefix(1);
  return path;
}

std::string_view last_segment(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A decoded path as URL text: what the parser would read as a delimiter or
// an escape is escaped, so decoding gives the text back.
std::string path_reference_text(std::string_view decoded) {
  std::string out;
  out.reserve(decoded.size());
  for (char c : decoded) {
    // The percent sign is escaped too: a file named "a%20b" becomes "a%2520b", which decodes back
    // to "a%20b" and not to "a b".
    if (c == '%') {
      out += "%25";
    } else if (c == '?') {
      out += "%3F";
    } else if (c == '#') {
      out += "%23";
    } else {
      out += c;
    }
  }
  return out;
}

// Percent-decoding runs first because one character can span several escapes: "%C3%A9" is a single
// letter only once both bytes stand side by side.
std::string decoded_url_path(const Url& url) { return decode_utf8_replacing(percent_decode(serialized_url_path(url))); }

// The base a page gives when its canonical URL's path ends with its own path
// (or that path without "index.html" or ".html").
std::optional<std::string> base_from_page(const PageEntry& entry) {
  auto document = parse_html_document(entry.page);
  if (!document) return std::nullopt;
  const std::optional<Url> canonical = canonical_link((*document)->tree());
  // An opaque path has no segments from which the page's own path could be cut.
  if (!canonical || canonical->path.opaque) return std::nullopt;
  const std::string_view trimmed = trimmed_entry_path(entry.path);
  const auto without = [&](std::string_view end) {
    return trimmed.ends_with(end) ? trimmed.substr(0, trimmed.size() - end.size()) : trimmed;
  };
  const std::string decoded = decoded_url_path(*canonical);
  // The full path is tried first. For the entry "docs/index.html", a canonical path "/wiki/docs/"
  // fails on the full path, matches "docs/" and leaves "/wiki/". For a top-level "index.html" the
  // second ending is empty, which matches any path and leaves all of it as the base.
  for (std::string_view ending : {trimmed, without("index.html"), without(".html")}) {
    if (!std::string_view(decoded).ends_with(ending)) continue;
    std::string_view prefix = std::string_view(decoded).substr(0, decoded.size() - ending.size());
    Url base = *canonical;
    base.query.reset();
    base.fragment.reset();
    base.path.segments.clear();
    // The segment list already implies the leading slash, so it is dropped before the split.
    if (prefix.starts_with('/')) prefix.remove_prefix(1);
    for (std::string_view segment : path_segments(prefix)) {
      std::string encoded;
      // The match was made on decoded text, so each segment is escaped again. path_reference_text
      // covers '%', '?' and '#'; the path set then covers the rest and leaves '%' alone, so fresh
      // escapes are not escaped twice.
      append_percent_encoded(encoded, path_reference_text(segment), UrlEncodeSet::Path);
      base.path.segments.push_back(std::move(encoded));
    }
    return serialize_url(base);
  }
  return std::nullopt;
}

std::string derived_base_url(const std::vector<PageEntry>& entries) {
  // Indexes are sorted instead of the entries, which stay in their given order for the caller.
  // Going by path makes the chosen base independent of the order in which differently named files
  // arrive; the first page that yields a base decides.
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return entries[a].path < entries[b].path; });
  for (std::size_t at : order) {
    const PageEntry& entry = entries[at];
    if (entry.path.empty() || !has_html_extension(entry.path)) continue;
    if (auto base = base_from_page(entry)) return std::move(*base);
  }
  return std::string(kDefaultBaseUrl);
}

bool is_page_file(std::string_view trimmed, std::string_view page) {
  if (has_html_extension(trimmed)) return true;
  // The dot is looked for in the last segment alone: "notes.txt" is refused whatever it holds,
  // while "v1.2/Home" goes on to the content test and is kept if its text starts with '<'.
  if (trimmed.empty() || last_segment(trimmed).find('.') != std::string_view::npos) return false;
  return trim_white_space_start(page).starts_with('<');
}

// The page's own record fields from its head.
// The page is parsed once: its head gives the record's fields, its body the
// anchors that step 10 resolves.
void read_page(EntryRecord& entry, std::string_view text, const std::optional<Url>& site_base) {
  PageRecord& record = entry.record;
  auto document = parse_html_document(text);
  if (document) {
    const HtmlTree& tree = (*document)->tree();
    // The head is matched once, and the base href, the metadata and the canonical link all read
    // from that result.
    const HtmlHeadMatches matches = match_head_elements(tree);
    entry.base_href = html_base_href(tree, matches);
    entry.anchors = page_link_candidates(tree);
    TextMetadata metadata = read_html_metadata(tree, matches);
    // The URL has three sources in falling priority: a text "canonical" entry in the metadata, the
    // canonical link, and below, the site base joined with the page's path.
    if (auto canonical = metadata_value(metadata.entries, "canonical"); canonical && canonical->is(ValueTag::Text)) {
      record.url = canonical->as_text();
    } else if (auto link = canonical_link(tree, matches)) {
      record.url = serialize_url(*link);
    }
    record.title = std::move(metadata.title);
    record.description = std::move(metadata.description);
    record.category = std::move(metadata.category);
    // The list is built from record.category, so it has to come after that field is filled.
    record.categories = category_list(record.category);
    record.tags = std::move(metadata.tags);
    record.published = std::move(metadata.published);
    record.modified = std::move(metadata.modified);
  }
  if (!record.url && site_base) {
    // The leading "./" keeps a name such as "Help:Contents" from being parsed as a URL with the
    // scheme "help". This step also runs when the HTML did not parse, so such a page can still get
    // a URL.
    if (auto joined = parse_url("./" + path_reference_text(record.path), &*site_base))
      record.url = serialize_url(*joined);
  }
}

struct Term {
  std::vector<std::size_t> carriers;  // positions in the page list, once per occurrence
  // Page ids start at 1, so 0 means that add_term_pages has not numbered the term yet.
  PageId id = 0;
};
using Terms = std::map<std::string, Term, std::less<>>;

// Each id must be a position in `page_list` plus one. The pages sorted here have distinct ranks,
// so repeated ids end up next to each other.
void sort_by_rank(std::vector<PageId>& ids, const std::vector<PageRecord>& page_list) {
  std::stable_sort(ids.begin(), ids.end(), [&](PageId a, PageId b) {
    return page_list[static_cast<std::size_t>(a - 1)].tree_rank < page_list[static_cast<std::size_t>(b - 1)].tree_rank;
  });
}

void add_term_pages(MemoryStore& store, Terms& terms, PageContainer container, PageKind kind) {
  std::vector<PageId> ids;
  std::int64_t rank = 0;
  // The map runs in name order, so the ranks 1, 2, 3 and the child list built below follow the
  // names.
  for (auto& [name, term] : terms) {
    PageRecord record;
    record.name = name;
    record.title = name;
    record.path = normalize_identifier_text(name);
    // The id is the position the record takes when it is appended at the end of this pass. Nothing
    // else may grow the list in between, or looking a page up at id - 1 would find the wrong
    // record.
    record.id = static_cast<PageId>(store.page_list.size()) + 1;
    record.tree_rank = ++rank;
    record.depth = 1;
    record.site_id = 1;
    record.container = container;
    record.kind = kind;
    term.id = record.id;
    std::vector<PageId> members;
    members.reserve(term.carriers.size());
    for (std::size_t at : term.carriers) members.push_back(store.page_list[at].id);
    sort_by_rank(members, store.page_list);
    store.members_by_term[record.id] = std::move(members);
    ids.push_back(record.id);
    store.page_list.push_back(std::move(record));
  }
  store.children_by_parent[child_list_key(container, std::nullopt)] = std::move(ids);
}

// The ids keep the order of `names`. They are valid once add_term_pages has run for these terms;
// before that each would be 0.
std::vector<PageId> term_ids_by_name(std::span<const std::string> names, const Terms& terms) {
  std::vector<PageId> out;
  for (const std::string& name : names)
    if (auto found = terms.find(name); found != terms.end()) out.push_back(found->second.id);
  return out;
}


using PathIndex = std::unordered_map<std::string_view, PageId, KeyedTextHash, std::equal_to<>>;

std::optional<PageId> resolve_target(const Url& link, const std::optional<Url>& site_base, const PathIndex& pages,
                                     const PathIndex& entries) {
  if (!site_base) return std::nullopt;
  const auto stored = stored_path_for_url(link, *site_base);
  if (!stored) return std::nullopt;
  const std::vector<std::string> candidates = path_candidates(*stored);
  // Every candidate path is tried on the pages before the index that also holds directories, so a
  // page wins over a directory even when its match is a later candidate.
  for (const PathIndex* index : {&pages, &entries})
    for (const std::string& candidate : candidates)
      if (auto hit = index->find(candidate); hit != index->end()) return hit->second;
  return std::nullopt;
}

// One anchor's href against its page's base: its URL without the fragment,
// the stored page it names and whether it stays on the site's host; `parsed`
// is false for an href that does not parse.
struct AnchorResolution {
  bool parsed = false;
  std::string url;
  std::optional<PageId> target;
  bool on_site_host = false;
};

AnchorResolution resolve_anchor(std::string_view href, const Url& base, const std::optional<Url>& site_base,
                                const std::optional<std::string>& base_host, const PathIndex& pages,
                                const PathIndex& entries) {
  AnchorResolution out;
  auto url = parse_url(href, &base);
  if (!url) return out;
  // Dropping the fragment makes links to different places in one page share a URL and a target.
  url->fragment.reset();
  out.parsed = true;
  out.target = resolve_target(*url, site_base, pages, entries);
  // Both sides are optional, so a link without a host equals a site base without one.
  out.on_site_host = url_host_text(*url) == base_host;
  out.url = serialize_url(*url);
  return out;
}

// The resolutions of folder references, per folder key and href: the pages of
// a folder mostly link the same pages.
using FolderResolutions = std::unordered_map<std::string, AnchorResolution, KeyedTextHash, std::equal_to<>>;
using SharedResolutions = std::unordered_map<std::string, FolderResolutions, KeyedTextHash, std::equal_to<>>;

// Steps 10 and 11: the kept links of every page, html_by_page, the referrer
// lists and the measures; gives the number of resolved links.
std::int64_t resolve_links(MemoryStore& store, std::vector<EntryRecord>& records, const std::optional<Url>& site_base) {
  // The keys are views into the paths in store.page_list, so that list must not grow or have its
  // paths changed while the links are resolved; the measures written further down touch numbers
  // alone.
  PathIndex page_paths, entry_paths;  // the last record of a path wins
  for (const PageRecord& record : store.page_list) {
    // Category and tag pages have paths made from their names, which could collide with a page's
    // path, so they are kept out of both indexes.
    if (record.container != PageContainer::pages) continue;
    entry_paths.insert_or_assign(std::string_view(record.path), record.id);
    if (record.kind == PageKind::page) page_paths.insert_or_assign(std::string_view(record.path), record.id);
  }
  const std::optional<std::string> base_host = site_base ? url_host_text(*site_base) : std::nullopt;
  std::vector<std::pair<PageId, PageId>> edges;
  RedLinkCounts red_counts;
  SharedResolutions shared;
  // The page that last linked each id: a page keeps its first link to a target.
  // Targets are ids of the page list.
  std::vector<PageId> linked_from(store.page_list.size() + 1, 0);
  const auto pages = static_cast<std::size_t>(std::count_if(records.begin(), records.end(),
                                                            [](const EntryRecord& entry) { return entry.text != nullptr; }));
  store.links_by_page.reserve(pages);
  store.html_by_page.reserve(pages);
  for (EntryRecord& entry : records) {
    if (!entry.text) continue;
    // The full record moved to the page list in step 7; the entry is used just for its integer id,
    // its text, its anchors and its base href.
    const PageRecord& record = store.page_list[static_cast<std::size_t>(entry.record.id - 1)];
    std::vector<PageLinkRecord> kept;
    std::optional<Url> link_base = record.url ? parse_url(*record.url) : std::nullopt;
    // The base href is resolved against the page's own URL. If it does not parse, the page's URL
    // stays the base. A page without a usable URL keeps no links at all.
    if (link_base && entry.base_href)
      if (auto joined = parse_url(*entry.base_href, &*link_base)) link_base = std::move(joined);
    if (link_base) {
      kept.reserve(entry.anchors.size());
      FolderResolutions* folder = nullptr;
      // Pages with the same folder key share one table. Elements of an unordered_map stay in place
      // when it grows, so the pointer remains valid.
      if (auto key = url_folder_key(*link_base)) folder = &shared[std::move(*key)];
      AnchorResolution own;
      for (LinkCandidate& anchor : entry.anchors) {
        // The pointer refers either to a shared entry or to `own`, which the next unshared anchor
        // overwrites. A shared entry serves later pages too, so its URL is copied into the link
        // and not moved out.
        const AnchorResolution* resolution = &own;
        if (folder && is_folder_reference(anchor.href)) {
          auto found = folder->find(std::string_view(anchor.href));
          if (found == folder->end())
            found = folder->emplace(anchor.href, resolve_anchor(anchor.href, *link_base, site_base, base_host,
                                                                page_paths, entry_paths)).first;
          resolution = &found->second;
        } else {
          own = resolve_anchor(anchor.href, *link_base, site_base, base_host, page_paths, entry_paths);
        }
        if (!resolution->parsed) continue;
        const std::optional<PageId> target = resolution->target;
        bool red = anchor.red;
        // A link counts as red when its markup says so, or when it stays on the site's host but
        // names no stored page. An unresolved link to another host does not become red here.
        if (!target && !red && site_base) red = resolution->on_site_host;
        if (target) {
          PageId& last = linked_from[static_cast<std::size_t>(*target)];
          // Links to the page itself and repeated targets are dropped. If page 3 links to 7 twice,
          // the first sets linked_from[7] to 3 and the second is skipped; page 4 then finds 3
          // there and keeps its link. The table therefore needs no clearing between pages.
          // Unresolved links are not checked for repeats.
          if (*target == record.id || last == record.id) continue;
          last = record.id;
        }
        kept.push_back({target, resolution->url, std::move(anchor.text), std::move(anchor.section), red,
                        anchor.in_template});
      }
    }
    for (const PageLinkRecord& link : kept) {
      if (link.target) edges.emplace_back(record.id, *link.target);
      if (link.red) {
        std::uint32_t& count = red_counts[record.id];
        // The count stops at its maximum instead of wrapping round to 0.
        if (count != UINT32_MAX) ++count;
      }
    }
    entry.anchors.clear();
    store.links_by_page[record.id] = std::move(kept);
    // entry.text points into the caller's map of kept files, so that map has to live until this
    // move has emptied it.
    store.html_by_page[record.id] = std::move(*entry.text);
  }
  records.clear();

  const std::vector<PageId> analysed = page_record_ids(store.page_list);
  for (const LinkMeasures& measures : analyze_site_links(analysed, edges, red_counts)) {
    PageRecord& record = store.page_list[static_cast<std::size_t>(measures.page_id - 1)];
    record.pagerank = measures.pagerank;
    record.in_degree = measures.in_degree;
    record.out_degree = measures.out_degree;
    record.mutual_degree = measures.mutual_degree;
    record.redlinks = measures.redlinks;
  }
  // Gathered by target id first (targets are ids of the page list), so the map
  // is probed once per target rather than once per edge.
  std::vector<std::vector<PageId>> referrers(store.page_list.size() + 1);
  for (const auto& [source, target] : edges) referrers[static_cast<std::size_t>(target)].push_back(source);
  // Slot 0 belongs to no page, since ids start at 1.
  for (std::size_t target = 1; target < referrers.size(); ++target) {
    std::vector<PageId>& sources = referrers[target];
    if (sources.empty()) continue;
    sort_by_rank(sources, store.page_list);
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    store.referrers_by_page.emplace(static_cast<PageId>(target), std::move(sources));
  }
  return static_cast<std::int64_t>(edges.size());
}

}  // namespace

MemoryStore parse_wiki_page(std::string_view base_url, std::optional<std::string> snapshot,
                            std::vector<PageEntry> entries) {
  MemoryStore store;
  // 1, 2: the base URL, the site base and the host.
  const std::string base_text = base_url.empty() ? derived_base_url(entries) : std::string(base_url);
  // A base that does not parse leaves this empty: pages without a canonical URL then get none, and
  // no link finds a target.
  const std::optional<Url> site_base = parse_url(base_text);
  std::string host;
  if (auto text = site_base ? url_host_text(*site_base) : std::nullopt) {
    host = std::move(*text);
  } else {
    // Without a host the base text stands in, less its trailing slashes: "my-wiki/" gives
    // "my-wiki".
    std::string_view bare = base_text;
    while (bare.ends_with('/')) bare.remove_suffix(1);
    host = std::string(bare);
  }

  // 3, 4: the page files under their trimmed paths (a later one replaces an
  // earlier one), and every proper directory prefix of a kept path.
  std::map<std::string, std::string, std::less<>> kept;
  for (PageEntry& entry : entries) {
    const std::string_view trimmed = trimmed_entry_path(entry.path);
    if (!is_page_file(trimmed, entry.page)) continue;
    // Map nodes do not move, so the pointers to these texts and the views of these paths taken in
    // step 5 stay valid as long as `kept` does.
    kept.insert_or_assign(std::string(trimmed), std::move(entry.page));
  }
  entries.clear();
  entries.shrink_to_fit();
  std::set<std::string, std::less<>> directories;
  // For "a/b/c.html" the slashes give "a" and "a/b"; the set keeps a directory shared by many
  // files once.
  for (const auto& [path, text] : kept)
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      directories.emplace(path.substr(0, slash));

  // 5: the entries in path order, a directory before a page of the same path.
  std::vector<EntryRecord> records;
  records.reserve(kept.size() + directories.size());
  std::unordered_map<std::string_view, std::size_t, KeyedTextHash, std::equal_to<>> position_of_path;
  position_of_path.reserve(kept.size() + directories.size());
  const auto record_entry = [&](const std::string& path, std::string* text) {
    EntryRecord entry;
    PageRecord& record = entry.record;
    // An id is the position plus one, here and later in store.page_list; the lookups at id - 1
    // depend on it.
    record.id = static_cast<PageId>(records.size()) + 1;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      // A directory sorts before everything beneath it, as "a" comes before "a/b", so the parent
      // has been recorded by the time its children arrive.
      if (auto parent = position_of_path.find(std::string_view(path).substr(0, slash)); parent != position_of_path.end())
        record.parent_id = records[parent->second].record.id;
    }
    record.name = std::string(last_segment(path));
    record.path = path;
    record.site_id = 1;
    record.container = PageContainer::pages;
    record.kind = text ? PageKind::page : PageKind::dir;
    // read_page builds the fallback URL from record.path, so the path must be set before this
    // call.
    if (text) read_page(entry, *text, site_base);
    entry.text = text;
    // When a directory and a page share a path, the page comes second and takes over the key, so
    // entries beneath that path get the page as their parent.
    position_of_path.insert_or_assign(std::string_view(path), records.size());
    records.push_back(std::move(entry));
  };
  {
    auto dir = directories.begin();
    auto page = kept.begin();
    while (dir != directories.end() || page != kept.end()) {
      // Two sorted ranges are merged here; the `<=` puts the directory first when both have the
      // same path.
      if (page == kept.end() || (dir != directories.end() && *dir <= page->first)) {
        record_entry(*dir++, nullptr);
      } else {
        record_entry(page->first, &page->second);
        ++page;
      }
    }
  }

  // 6: siblings by name, then a pre-order walk with its own stack.
  std::vector<std::vector<std::size_t>> groups(records.size());
  std::vector<std::size_t> top_level;
  for (std::size_t at = 0; at < records.size(); ++at) {
    const auto& parent = records[at].record.parent_id;
    (parent ? groups[static_cast<std::size_t>(*parent - 1)] : top_level).push_back(at);
  }
  // Names compare by their bytes. The stable sort leaves equal names in path order, so a directory
  // stays ahead of a page with the same name.
  const auto by_name = [&](std::size_t a, std::size_t b) { return records[a].record.name < records[b].record.name; };
  std::stable_sort(top_level.begin(), top_level.end(), by_name);
  for (auto& group : groups) std::stable_sort(group.begin(), group.end(), by_name);
  {
    auto stack = walk_seed(top_level);
    std::int64_t counter = 0;
    while (!stack.empty()) {
      const auto [at, depth] = stack.back();
      stack.pop_back();
      records[at].record.tree_rank = ++counter;
      records[at].record.depth = depth;
      // Children are pushed in reverse so that the first name is popped first: "a" with children
      // "b" and "c" gets the ranks 1, 2 and 3 in that order, and each child lies one level deeper
      // than its parent.
      for (auto kid = groups[at].rbegin(); kid != groups[at].rend(); ++kid) stack.emplace_back(*kid, depth + 1);
    }
  }
  const auto group_ids = [&](const std::vector<std::size_t>& group) {
    std::vector<PageId> ids;
    ids.reserve(group.size());
    for (std::size_t at : group) ids.push_back(records[at].record.id);
    return ids;
  };
  if (!top_level.empty())
    store.children_by_parent[child_list_key(PageContainer::pages, std::nullopt)] = group_ids(top_level);
  for (std::size_t at = 0; at < records.size(); ++at)
    if (!groups[at].empty())
      store.children_by_parent[child_list_key(PageContainer::pages, records[at].record.id)] = group_ids(groups[at]);

  // 7: the page list; the texts go to html_by_page.
  store.page_list.reserve(records.size());
  // The order is unchanged, so id - 1 still finds each record. The entries stay alive because
  // resolve_links needs their anchors and texts.
  for (EntryRecord& entry : records) store.page_list.push_back(std::move(entry.record));

  // 8: the category and tag pages with their members.
  Terms categories, tags;
  // The count is fixed before the term pages are appended, so both loops over it see directories
  // and page files alone.
  const std::size_t entry_count = store.page_list.size();
  for (std::size_t at = 0; at < entry_count; ++at) {
    const PageRecord& record = store.page_list[at];
    if (record.kind != PageKind::page) continue;
    for (const std::string& name : record.categories) categories[name].carriers.push_back(at);
    for (const std::string& name : record.tags) tags[name].carriers.push_back(at);
  }
  // Categories are numbered before tags: after 10 entries, 3 categories get the ids 11 to 13 and
  // the first tag gets 14.
  add_term_pages(store, categories, PageContainer::categories, PageKind::category);
  add_term_pages(store, tags, PageContainer::tags, PageKind::tag);
  // This second pass has to follow both add_term_pages calls, which give the terms their ids.
  for (std::size_t at = 0; at < entry_count; ++at) {
    const PageRecord& record = store.page_list[at];
    if (record.kind != PageKind::page) continue;
    if (auto ids = term_ids_by_name(record.categories, categories); !ids.empty())
      store.categories_by_page[record.id] = std::move(ids);
    if (auto ids = term_ids_by_name(record.tags, tags); !ids.empty()) store.tags_by_page[record.id] = std::move(ids);
  }

  // 9: the URL index; a later record replaces an earlier one.
  for (const PageRecord& record : store.page_list) {
    if (!record.url) continue;
    // A URL that ends in a bare '#' is filed without it, so "page#" and "page" share one key.
    std::string_view key = *record.url;
    while (key.ends_with('#')) key.remove_suffix(1);
    store.page_by_url.insert_or_assign(std::string(key), record.id);
  }

  // 10, 11: each page's links, then the link graph and its measures.
  const std::int64_t link_count = resolve_links(store, records, site_base);

  // 12: the site.
  SiteRecord site;
  site.host = std::move(host);
  site.base_url = base_text;
  site.snapshot = std::move(snapshot);
  // Directories, categories and tags are in the list as well but do not count as pages of the
  // site.
  for (const PageRecord& record : store.page_list)
    if (record.kind == PageKind::page) ++site.page_count;
  site.link_count = link_count;
  site.id = 1;
  store.sites_list.push_back(std::move(site));
  store.lowering_text = std::string(kMemoryLowering);
  // This comes last, when the page list has its final records, ranks and paths.
  store.index_ranks_and_paths();
  return store;
}

}  // namespace nilvo
