// The AMS reader (parts cut at commas outside parentheses, an initials word
// first) and the GB/T 7714 reader (a bracketed type code between the head
// and the tail).

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/bibref/bibref.hpp"
#include "nilvo-engine/src/bibref/bibref_text.hpp"

namespace nilvo {

using namespace bibref_detail;

namespace {

std::vector<std::string_view> ams_parts(std::string_view s) {
  std::vector<std::string_view> parts;
  // Commas inside parentheses do not cut, so "45 (1999, no. 2)" stays one part. A stray ')' takes
  // depth below zero, and the test for depth <= 0 lets later commas go on cutting.
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t at = 0; at < s.size(); ++at) {
    const char c = s[at];
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (c == ',' && depth <= 0) {
      // Empty parts between commas are kept, so the positions the caller relies on (author at 0,
      // title at 1) do not shift. An empty part after the last comma is dropped.
      parts.push_back(trim(s.substr(start, at - start)));
      start = at + 1;
    }
  }
  if (const std::string_view last = trim(s.substr(start)); !last.empty()) parts.push_back(last);
  return parts;
}

// journal_part must hold a '(', which find_year_part has checked; without one, substr would throw
// on npos.
void read_ams_article(BibReference& ref, std::span<const std::string_view> after, std::string_view journal_part) {
  // The last parenthesis is taken because a series number may stand in an earlier one. "Ann. of
  // Math. (2) 45 (1999)" gives year 1999, then journal "Ann. of Math. (2)" and volume "45".
  const std::size_t paren = journal_part.rfind('(');
  const std::string_view journal_text = trim(journal_part.substr(0, paren));
  if (const auto year = last_year(journal_part.substr(paren))) put_field(ref, "year", *year);
  const auto [journal, volume] = split_trailing_volume(journal_text);
  put_field(ref, "journal", journal);
  if (volume) put_field(ref, "volume", *volume);
  // Parts are recognised by form and not by position. A bare range such as "10–20" is pages at
  // once; "pp. 10–20" fails that test on its letter and is read after its prefix is cut. The first
  // pages found stay, and parts of no known form are ignored.
  for (std::string_view p : after) {
    if (p.starts_with("no. ")) {
      put_field(ref, "number", p.substr(4));
    } else if (const auto pages = normalize_pages(p)) {
      put_field(ref, "pages", *pages);
    } else if (p.starts_with("pp. ")) {
      if (const auto pp = normalize_pages(p.substr(4))) put_field(ref, "pages", *pp);
    }
  }
}

// Takes parts by value because it removes the year from the end; the caller's list stays as it
// was.
void read_ams_book(BibReference& ref, std::vector<std::string_view> parts, std::string_view s) {
  if (!parts.empty()) {
    const std::string_view last = trim(parts.back());
    // The last part must be nothing but the year. It is removed so that it is not counted among
    // the publisher parts below.
    if (const auto year = last_year(last); year && last.size() == 4) {
      put_field(ref, "year", *year);
      parts.pop_back();
    }
  }
  // Volume, edition and series-note parts are set aside first, since the meaning of the remaining
  // ones depends on how many there are.
  std::vector<std::string_view> publishers;
  for (std::string_view p : parts) {
    if (p.size() >= 5 && p[4] == ' ' && (p.starts_with("vol.") || p.starts_with("Vol.")))
      put_field(ref, "volume", p.substr(5));
    else if (p.ends_with(" ed.") || p.ends_with(" ed"))
      put_field(ref, "edition", p);
    else if ((p.size() >= 13 && p.starts_with("Lecture Notes")) || (p.size() >= 11 && p.starts_with("Grad. Texts")))
      put_field(ref, "note", p);
    else
      publishers.push_back(p);
  }
  // One part is the publisher; "Springer, New York" gives publisher and address; with three the
  // series comes first. With none or more than three nothing is stored, as the roles cannot be
  // told by count.
  if (publishers.size() == 1) {
    put_field(ref, "publisher", publishers[0]);
  } else if (publishers.size() == 2) {
    put_field(ref, "publisher", publishers[0]);
    put_field(ref, "address", publishers[1]);
  } else if (publishers.size() == 3) {
    put_field(ref, "series", publishers[0]);
    put_field(ref, "publisher", publishers[1]);
    put_field(ref, "address", publishers[2]);
  }
  // Reached when the last part was no bare year. The whole entry is searched, and it holds a year
  // because parse_ams_reference refused the others at its start.
  if (!reference_field(ref, "year"))
    if (const auto year = last_year(s)) put_field(ref, "year", *year);
}

bool is_medium_code(std::string_view medium) {
  return medium == "OL" || medium == "DK" || medium == "MT" || medium == "CD";
}

// Four digits first and at least four bytes.
bool begins_with_four_digits(std::string_view text) {
  // Tests the start alone, so a full date such as "2020-05-01" passes. It checks neither the range
  // of the year nor the byte after it.
  return text.size() >= 4 && is_digit(text[0]) && is_digit(text[1]) && is_digit(text[2]) && is_digit(text[3]);
}

// The space keeps the texts on both sides of a removed bracket from running together; doubled
// spaces are collapsed later by normalize_reference_text.
std::string joined(std::string_view before, std::string_view after) {
  std::string out(before);
  out += ' ';
  out += after;
  return out;
}

void remove_all(std::string& text, std::string_view part) {
  // An empty part would be found at every position without moving forward, and the loop would not
  // end.
  if (part.empty()) return;
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(part, from)) != std::string::npos; from = at + part.size())
    out.append(text, from, at - from);
  out.append(text, from);
  text = std::move(out);
}

// Reads "Journal, 2020, 69(3): 12–18" piece by piece: the first is the journal, "2020" the year,
// and the last is cut at ':' into "69(3)" and pages "12–18", then at '(' into volume "69" and
// number "3".
void read_periodical(BibReference& ref, std::string_view tail) {
  std::size_t from = 0;
  bool first = true;
  // from may equal the size, which gives one last empty piece after a trailing comma; put_field
  // ignores it. Without a further comma from becomes size + 1 and the loop ends.
  while (from <= tail.size()) {
    std::size_t comma = tail.find(',', from);
    if (comma == std::string_view::npos) comma = tail.size();
    const std::string_view piece = trim(tail.substr(from, comma - from));
    from = comma + 1;
    if (first) {
      first = false;
      put_field(ref, "journal", piece);
      continue;
    }
    // Tested before the volume, since a year is also all digits. Once a year is stored, for
    // example from a date in parentheses, a four-digit piece is read as a volume instead.
    if (!reference_field(ref, "year") && last_year(piece) && begins_with_four_digits(piece)) {
      put_field(ref, "year", piece.substr(0, 4));
      continue;
    }
    std::string_view volume_part = piece;
    std::optional<std::string_view> page_part;
    if (std::string_view v, p; split_at(piece, ":", v, p)) {
      volume_part = trim(v);
      page_part = trim(p);
    }
    if (std::string_view v, n; split_at(volume_part, "(", v, n)) {
      put_field(ref, "volume", trim(v));
      put_field(ref, "number", trim(strip_end(n, ")")));
    } else if (all_digits(volume_part)) {
      put_field(ref, "volume", volume_part);
    }
    if (page_part)
      if (const auto pages = normalize_pages(*page_part)) put_field(ref, "pages", *pages);
  }
}

// Reads "Beijing: Science Press, 2020: 12–18". The last comma separates place from year because a
// year follows it; then the first ':' on the left gives address and publisher, and the one on the
// right gives year and pages.
void read_imprint(BibReference& ref, std::string_view tail) {
  std::string_view place_part = tail;
  std::string_view year_part;
  if (const std::size_t comma = tail.rfind(','); comma != std::string_view::npos && last_year(tail.substr(comma + 1))) {
    place_part = trim(tail.substr(0, comma));
    year_part = trim(tail.substr(comma + 1));
  }
  if (std::string_view address, publisher; split_at(place_part, ":", address, publisher)) {
    put_field(ref, "address", trim(address));
    put_field(ref, "publisher", trim(publisher));
  } else if (!place_part.empty() && !year_part.empty()) {
    put_field(ref, "publisher", place_part);
  }
  std::string_view year_text = year_part;
  std::optional<std::string_view> pages_text;
  if (std::string_view y, p; split_at(year_part, ":", y, p)) {
    year_text = y;
    pages_text = p;
  }
  if (const auto year = last_year(year_text)) put_field(ref, "year", *year);
  if (pages_text)
    if (const auto pages = normalize_pages(*pages_text)) put_field(ref, "pages", *pages);
}

}  // namespace

std::optional<BibReference> parse_ams_reference(std::string_view text) {
  if (!last_year(text)) return std::nullopt;
  const std::string_view s = trim(strip_end(trim(text), "."));
  const std::vector<std::string_view> parts = ams_parts(s);
  if (parts.size() < 2) return std::nullopt;
  // This standard puts initials before the surname, so "J. Smith" qualifies and "Smith J." does
  // not. The parenthesis and length limits turn away running prose that happens to begin with an
  // initial.
  if (!is_initials_token(first_word(parts[0])) || contains(parts[0], "(") || code_point_count(parts[0]) >= 120)
    return std::nullopt;
  BibReference ref;
  put_field(ref, "author", parts[0]);
  const std::string_view title = trim(parts[1]);
  if (title.empty() || !begins_with_letter(title)) return std::nullopt;
  put_field(ref, "title", title);
  // Two parts at least were required above, so subspan(2) is in range and may be empty.
  const std::span<const std::string_view> after_title = std::span(parts).subspan(2);
  std::string rest;
  for (std::string_view p : after_title) {
    if (!rest.empty()) rest += ", ";
    rest += p;
  }
  // Only the parts after the title are searched, joined again with commas. A DOI takes precedence:
  // the link is looked for just when there is none.
  if (const auto doi = extract_doi(rest)) put_field(ref, "doi", *doi);
  else if (const auto url = extract_url(rest)) put_field(ref, "url", *url);
  // A part closing with a year in parentheses marks a journal article; an entry without one is
  // read as a book.
  if (const auto journal = find_year_part(after_title)) {
    read_ams_article(ref, after_title.subspan(*journal + 1), after_title[*journal]);
    ref.kind = "article";
  } else {
    read_ams_book(ref, {after_title.begin(), after_title.end()}, s);
    ref.kind = "book";
  }
  return ref;
}

std::optional<BibReference> parse_gb7714_reference(std::string_view text) {
  std::size_t open = std::string_view::npos;
  std::size_t close = 0;
  std::string_view code;
  std::optional<std::string_view> medium;
  // Finds the type code that divides the entry. Brackets with other content, such as a remark in
  // the title, are passed over and the search resumes after their ']'. "[EB/OL]" gives code "EB"
  // and medium "OL"; an unknown medium refuses the bracket even if its code is known.
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find('[', from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t end = text.find(']', at + 1);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view inside = text.substr(at + 1, end - at - 1);
    std::string_view c = inside;
    std::optional<std::string_view> m;
    if (std::string_view before, after; split_at(inside, "/", before, after)) {
      c = before;
      m = after;
    }
    if (gb7714_kind(c) && (!m || is_medium_code(*m))) {
      open = at;
      close = end;
      code = c;
      medium = m;
      break;
    }
    from = end + 1;
  }
  const std::string_view head = trim(text.substr(0, open));
  BibReference ref;
  std::string_view author;
  std::string_view title = head;
  // The first ". " ends the author, whose closing dot is dropped: "Smith J. Deep water" gives
  // "Smith J" and "Deep water".
  if (const std::size_t dot_space = head.find(". "); dot_space != std::string_view::npos && dot_space > 0) {
    author = trim(head.substr(0, dot_space));
    title = trim(head.substr(dot_space + 2));
  } else if (const std::size_t dot = head.find('.');
             dot != std::string_view::npos && dot > 0 && !contains(head.substr(0, dot), " ")) {
    // Normalised full-width stops have no space after them, so a bare dot also separates, provided
    // no space comes before it. "Version 2.0 guide" therefore stays whole as a title.
    author = trim(head.substr(0, dot));
    title = trim(head.substr(dot + 1));
  }
  if (title.empty()) return std::nullopt;
  put_field(ref, "author", author);
  put_field(ref, "title", title);
  if (medium) put_field(ref, "medium", *medium);

  std::string tail(trim(strip_start(trim(text.substr(close + 1)), ".")));
  // A date in the first pair of parentheses, as newspapers have it, gives the year and is cut out
  // before the tail is split. An issue number as in "69(3)" does not begin with four digits and
  // stays for read_periodical.
  if (const std::size_t lp = tail.find('('); lp != std::string::npos) {
    if (const std::size_t rp = tail.find(')', lp); rp != std::string::npos) {
      const std::string_view date = trim(std::string_view(tail).substr(lp + 1, rp - lp - 1));
      if (begins_with_four_digits(date)) {
        put_field(ref, "year", date.substr(0, 4));
        tail = joined(std::string_view(tail).substr(0, lp), std::string_view(tail).substr(rp + 1));
      }
    }
  }
  if (const std::size_t lb = tail.find('['); lb != std::string::npos) {
    if (const std::size_t rb = tail.find(']', lb); rb != std::string::npos) {
      const std::string_view date = trim(std::string_view(tail).substr(lb + 1, rb - lb - 1));
      if (begins_with_four_digits(date)) {
        // The access date is stored whole, unlike the year above, and is cut out so that it is not
        // read as part of the imprint.
        put_field(ref, "urldate", date);
        tail = joined(std::string_view(tail).substr(0, lb), std::string_view(tail).substr(rb + 1));
      }
    }
  }
  if (const auto url = extract_url(tail)) {
    // The view points into tail, whose buffer remove_all replaces, hence the copy. The link has to
    // go before the tail is read, because its ':' would be taken for the mark before the publisher
    // or the pages.
    const std::string found(*url);
    put_field(ref, "url", found);
    remove_all(tail, found);
  }
  if (const auto doi = extract_doi(tail)) put_field(ref, "doi", *doi);
  // Collapses the gaps left by the cuts above. rest is a view into normal, so normal must stay
  // alive while the tail is read.
  const std::string normal = normalize_reference_text(tail);
  const std::string_view rest = trim_dots(normal);
  // Journals and newspapers have volume, number and pages after the title; the other kinds are
  // read as place, publisher and year.
  if (code == "J" || code == "N")
    read_periodical(ref, rest);
  else
    read_imprint(ref, rest);
  // Last resort, after the date in parentheses and the tail: the last year found anywhere in the
  // entry.
  if (!reference_field(ref, "year"))
    if (const auto year = last_year(text)) put_field(ref, "year", *year);
  // The dereference holds because the search loop accepts a code just when gb7714_kind knows it.
  ref.kind = std::string(*gb7714_kind(code));
  return ref;
}

}  // namespace nilvo
