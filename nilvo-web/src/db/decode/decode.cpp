/*
 * Builds site and page records from result rows by reading columns at fixed positions, and
 * supplies the relation queries, the placeholder rewriting and the site id check that go with
 * them. The row decoders run through all columns with one Reader, which remembers the first
 * mismatch, and look at that error once at the end. The column numbers must therefore stay in step
 * with the select lists kSitesQuery and kPageColumns.
 */
#include "nilvo-web/src/db/decode/decode.hpp"

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <set>

namespace nilvo {

namespace {

std::string column_error(int column, std::string_view want) {
  return "column " + std::to_string(column) + " does not hold " + std::string(want);
}

// Reads cells without stopping at a bad one: a mismatch yields 0 or an empty text and reading goes
// on. The values mean nothing until `error` has been checked, and the first error is kept because
// later ones do not overwrite it.
struct Reader {
  const RowColumns& row;
  std::optional<std::string> error;

  std::int64_t integer(int column) {
    if (row.state(column) == ColumnState::integer) return row.integer(column);
    if (!error) error = column_error(column, "an integer");
    return 0;
  }
  std::optional<std::int64_t> optional_integer(int column) {
    if (row.state(column) == ColumnState::null) return std::nullopt;
    // NULL has been handled, so a cell of another wrong type still sets the error instead of
    // passing as absent.
    return integer(column);
  }
  std::string text(int column) {
    // A text cell that is not valid UTF-8 is reported just like a cell of the wrong type.
    if (row.state(column) == ColumnState::text && is_valid_utf8(row.text(column))) return std::string(row.text(column));
    if (!error) error = column_error(column, "a text");
    return {};
  }
  std::optional<std::string> optional_text(int column) {
    if (row.state(column) == ColumnState::null) return std::nullopt;
    return text(column);
  }
  double real(int column) {
    if (row.state(column) == ColumnState::real) return row.real(column);
    if (row.state(column) == ColumnState::integer) return static_cast<double>(row.integer(column));
    if (!error) error = column_error(column, "a number");
    return 0.0;
  }
  // Going through unsigned 64-bit makes the cut a plain modulo 2^32: 2^32 + 5 reads as 5, and -1
  // as 4294967295.
  std::uint32_t low32(int column) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(integer(column))); }
};

// Without seconds there is no instant, and an offset on its own is dropped; seconds without an
// offset give an instant whose offset stays unset. An offset of -60 masks to 65476 and reads back
// as -60.
std::optional<Value> instant_of(std::optional<std::int64_t> seconds, std::optional<std::int64_t> offset) {
  if (!seconds) return std::nullopt;
  Instant instant{*seconds, 0, std::nullopt};
  if (offset) instant.offset = static_cast<std::int16_t>(static_cast<std::uint16_t>(*offset & 0xFFFF));
  return Value::instant(instant);
}

}  // namespace

std::vector<std::string> decode_name_list(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  // A blank text ends here, so the trimming below has at least one character to keep.
  const std::size_t from = text.find_first_not_of(kBlank);
  if (from == std::string_view::npos) return {};
  text = text.substr(from, text.find_last_not_of(kBlank) - from + 1);
  const std::optional<Document> document = read_json_document(text);
  if (!document || !document->is(DocumentKind::Array)) return {};
  std::vector<std::string> out;
  for (const Document& item : document->as_array()) {
    // One item that is not a string empties the whole list, including the names already gathered.
    if (!item.is(DocumentKind::String)) return {};
    out.emplace_back(item.as_string());
  }
  return out;
}

std::expected<SiteRecord, std::string> decode_site_row(const RowColumns& row, std::string& lowering) {
  Reader read{row, std::nullopt};
  SiteRecord site;
  site.id = read.low32(0);
  site.host = read.text(1);
  site.base_url = read.text(2);
  site.snapshot = read.optional_text(3);
  site.hierarchy = read.text(4) == "categories";
  // Held locally until the error check has passed, so a row that fails leaves the caller's
  // `lowering` untouched.
  std::string row_lowering = read.text(5);
  site.page_count = read.integer(6);
  site.link_count = read.integer(7);
  if (read.error) return std::unexpected(std::move(*read.error));
  lowering = std::move(row_lowering);
  return site;
}

std::expected<PageRecord, std::string> decode_page_row(const RowColumns& row) {
  Reader read{row, std::nullopt};
  PageRecord page;
  page.id = read.integer(0);
  page.site_id = read.low32(1);
  const std::string container = read.text(2);
  // A word that is neither "tags" nor "categories" falls back to pages, and an unknown kind below
  // falls back to page; a row is refused for a cell that is not text, not for an unfamiliar word.
  page.container = container == "tags"         ? PageContainer::tags
                   : container == "categories" ? PageContainer::categories
                                               : PageContainer::pages;
  page.parent_id = read.optional_integer(3);
  page.kind = page_kind_of_word(read.text(4)).value_or(PageKind::page);
  page.name = read.text(5);
  page.path = read.text(6);
  page.title = read.optional_text(7);
  page.url = read.optional_text(8);
  page.depth = read.low32(9);
  page.tree_rank = read.integer(10);
  page.category = read.optional_text(11);
  page.categories = decode_name_list(read.text(12));
  page.tags = decode_name_list(read.text(13));
  page.description = read.optional_text(14);
  // The offsets are read even when the seconds are NULL, so a malformed offset still fails the
  // row.
  const auto modified_secs = read.optional_integer(15), modified_off = read.optional_integer(16);
  const auto published_secs = read.optional_integer(17), published_off = read.optional_integer(18);
  page.modified = instant_of(modified_secs, modified_off);
  page.published = instant_of(published_secs, published_off);
  page.redirect_to = read.optional_integer(19);
  page.in_degree = read.low32(20);
  page.out_degree = read.low32(21);
  page.mutual_degree = read.low32(22);
  page.pagerank = read.real(23);
  page.redlinks = read.low32(24);
  if (read.error) return std::unexpected(std::move(*read.error));
  return page;
}

// Forward queries for links and terms follow the stored `pos`, while reverse ones follow the tree
// rank of the pages found. The page or term id is the sole parameter, ?1, in all of them.
std::string_view site_sql::related(PageRelation relation, bool reverse) {
  switch (relation) {
    case PageRelation::link:
      return reverse ? "SELECT l.from_id FROM links l JOIN pages p ON p.id = l.from_id WHERE l.to_id = ?1 ORDER BY "
                       "p.tree_rank"
                     : "SELECT to_id FROM links WHERE from_id = ?1 AND to_id IS NOT NULL ORDER BY pos";
    case PageRelation::category:
    case PageRelation::tag:
      // Categories and tags share page_terms. In reverse the term id already settles which one is
      // meant, so no test on the kind is needed.
      if (reverse)
        return "SELECT t.page_id FROM page_terms t JOIN pages p ON p.id = t.page_id WHERE t.term_id = ?1 ORDER BY "
               "p.tree_rank";
      return relation == PageRelation::category
                 ? "SELECT t.term_id FROM page_terms t JOIN pages r ON r.id = t.term_id WHERE t.page_id = ?1 AND "
                   "r.kind = 'category' ORDER BY t.pos"
                 : "SELECT t.term_id FROM page_terms t JOIN pages r ON r.id = t.term_id WHERE t.page_id = ?1 AND "
                   "r.kind = 'tag' ORDER BY t.pos";
    case PageRelation::redirect:
      return reverse ? "SELECT id FROM pages WHERE redirect_to = ?1 ORDER BY tree_rank"
                     : "SELECT redirect_to FROM pages WHERE id = ?1 AND redirect_to IS NOT NULL";
  }
  return "";
}

std::string dollar_placeholders(std::string_view sql) {
  std::string out(sql);
  // Turns "?1" into "$1" by swapping the character wherever it occurs, so a statement passed here
  // must not hold a question mark inside a literal.
  for (char& c : out)
    if (c == '?') c = '$';
  return out;
}

std::optional<std::string> check_site_ids(std::span<const SiteRecord> sites) {
  std::set<std::uint32_t> seen;
  for (const SiteRecord& site : sites) {
    // The largest id accepted is 2^30 - 1 = 1073741823. The first offending site in list order
    // decides the message.
    if (site.id >= (std::uint32_t{1} << 30)) return "sites: site id " + std::to_string(site.id) + " is out of range";
    if (!seen.insert(site.id).second) return "sites: two sites with id " + std::to_string(site.id);
  }
  return std::nullopt;
}

}  // namespace nilvo
