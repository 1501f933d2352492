// The GOST reader: areas cut at «. – », or sentences when a list was typed
// with ". ", a head of author, title, responsibility and host, then one rule
// per area.

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/bibref/bibref.hpp"
#include "nilvo-engine/src/bibref/bibref_text.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"

namespace nilvo {

using namespace bibref_detail;

namespace {

constexpr std::string_view en_dash = "\u2013";

// Words whose period does not end a sentence: the listed abbreviations in exactly this case, and
// capitalised words of one or two characters, such as initials. Counting code points matters
// because a Cyrillic letter takes two bytes.
bool is_sentence_exception(std::string_view word) {
  constexpr std::string_view abbreviations[] = {
      "\u0441", "\u0421", "\u0422", "\u0427", "\u0442", "\u041f\u0433", "\u041a\u043d", "\u0434\u0440",
      "\u0421\u041f\u0431", "\u0412\u044b\u043f", "\u0438\u0437\u0434", "\u0440\u0435\u0434", "\u043f\u0435\u0440",
      "\u0441\u043e\u0441\u0442"};
  for (std::string_view a : abbreviations)
    if (word == a) return true;
  const std::size_t count = code_point_count(word);
  return count >= 1 && count <= 2 && begins_with_capital(word);
}

// ". – " or ". - " at `at` (the '.').
std::size_t separator_length(std::string_view text, std::size_t at) {
  // The order of the tests keeps the offsets valid: compare throws when its start lies past the
  // end, and each match proves that the bytes before the next start exist.
  if (text.compare(at, 2, ". ") != 0) return 0;
  if (text.compare(at + 2, 2, "- ") == 0) return 4;
  // With an en dash the separator is six bytes long: two for ". ", three for the dash, one for the
  // space.
  if (text.compare(at + 2, en_dash.size(), en_dash) == 0 && text.compare(at + 2 + en_dash.size(), 1, " ") == 0)
    return 3 + en_dash.size();
  return 0;
}

// Drops the separators, so an inner area loses its final period. Areas other than the last are
// kept even when empty, so the caller has to test the first one.
std::vector<std::string> dash_areas(std::string_view text) {
  std::vector<std::string> areas;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '.') continue;
    if (const std::size_t length = separator_length(text, at)) {
      areas.emplace_back(trim(text.substr(start, at - start)));
      start = at + length;
      // The loop adds one, so the scan goes on exactly at `start`: a six-byte separator at 10
      // gives start 16 and at 15.
      at = start - 1;
    }
  }
  const std::string_view last = trim_dots(text.substr(start));
  if (!last.empty()) areas.emplace_back(last);
  return areas;
}

// Cuts at ". " unless the word before it is an exception. «Иванов И. И. История города. Москва:
// Наука, 2001» gives two sentences, as the periods after the initials are passed over.
std::vector<std::string> sentences(std::string_view text) {
  std::vector<std::string> found;
  std::size_t start = 0;
  // A period in the last byte has no space after it and is left to the final trim_dots.
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    if (text[at] != '.' || text[at + 1] != ' ') continue;
    const std::string_view buffer = text.substr(start, at + 1 - start);
    const std::string_view word = strip_end(last_word(strip_end(buffer, ".")), ",");
    if (is_sentence_exception(word)) continue;
    found.emplace_back(trim_dots(buffer));
    start = at + 2;
    // Together with the loop's own step this passes the period and its space.
    ++at;
  }
  const std::string_view last = trim_dots(text.substr(start));
  if (!last.empty()) found.emplace_back(last);
  return found;
}

// The longest leading run of digits, '-' and '.'.
std::string_view date_run(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && (is_digit(text[end]) || text[end] == '-' || text[end] == '.')) ++end;
  return text.substr(0, end);
}

bool starts(std::string_view text, std::string_view head) { return text.starts_with(head); }

// The rules run in order and the first that fits claims the area, often even when it finds no
// usable value. An area that fits none changes nothing. `medium` may already hold a value from the
// title, which a later area replaces.
void read_area(BibReference& ref, std::string_view area, std::optional<std::string>& medium) {
  const std::string_view a = trim(area);
  const std::string lc = lower_text(a);
  // Has to come before the place rule, which would otherwise split a link at its colon and could
  // take "URL" for a place.
  if (starts(a, "URL:") || (a.size() > 4 && starts(a, "URL :"))) {
    const std::string_view rest = a.substr(starts(a, "URL:") ? 4 : 5);
    if (const auto url = extract_url(rest)) put_field(ref, "url", *url);
    constexpr std::string_view accessed = "\u0434\u0430\u0442\u0430 \u043e\u0431\u0440\u0430\u0449\u0435\u043d\u0438\u044f:";
    // In «(дата обращения: 12.03.2020)» the run of digits and dots stops at the parenthesis and
    // gives "12.03.2020".
    if (const std::size_t at = rest.find(accessed); at != std::string_view::npos)
      put_field(ref, "urldate", date_run(trim(rest.substr(at + accessed.size()))));
    return;
  }
  if (starts(a, "DOI:") || starts(a, "DOI ")) return put_field(ref, "doi", trim(a.substr(4)));
  if (starts(a, "ISBN")) return put_field(ref, "isbn", trim(a.substr(4)));
  if (starts(lc, "\u0442\u0435\u043a\u0441\u0442 :") || starts(lc, "\u0442\u0435\u043a\u0441\u0442:") ||
      starts(lc, "\u0438\u0437\u043e\u0431\u0440\u0430\u0436\u0435\u043d\u0438\u0435")) {
    // The colon is looked up in the original area, not in the lower-cased copy, so the offset fits
    // the text that is cut. «Текст : электронный» gives «электронный».
    const std::size_t colon = a.find(':');
    if (colon == std::string_view::npos) {
      // An area without a colon still sets a medium, an empty one, which also replaces one taken
      // from the title.
      medium = std::string();
    } else {
      const std::string_view after = a.substr(colon + 1);
      medium = std::string(trim(after.substr(0, after.find(':'))));
    }
    return;
  }
  constexpr std::string_view cyrillic_s = "\u0421.";
  if (a.size() > 2 && starts(a, cyrillic_s)) {
    if (const auto pages = normalize_pages(a.substr(cyrillic_s.size()))) put_field(ref, "pages", *pages);
    return;
  }
  // This is the Latin letter; the Cyrillic one above looks the same but has other bytes, so each
  // needs its own test and length.
  if (starts(a, "C.")) {
    if (const auto pages = normalize_pages(a.substr(2))) put_field(ref, "pages", *pages);
    return;
  }
  // A total such as «320 с.» puts the letter last. The form without a period is needed because the
  // last area has had its dots trimmed.
  for (std::string_view ending : {std::string_view(" \u0441."), std::string_view(" \u0441")}) {
    if (a.ends_with(ending)) {
      const std::string_view before = a.substr(0, a.size() - ending.size());
      // Only digits and spaces may precede the ending, so a phrase that happens to end in this
      // letter is not read as pages.
      if (!has_non_digit_or_space(before)) {
        put_field(ref, "pages", trim(before));
        return;
      }
    }
  }
  constexpr std::string_view tome = "\u0422.";
  constexpr std::string_view numero = "\u2116";
  constexpr std::string_view issue = "\u0412\u044b\u043f.";
  constexpr std::string_view book = "\u041a\u043d.";
  // One area may hold several parts: «Т. 12, № 3» is split at the comma into volume 12 and number
  // 3. A piece that begins with `book` is accepted but sets no field.
  if (starts(a, tome) || starts(a, numero) || starts(a, issue) || (a.size() > 4 && starts(a, book))) {
    std::size_t from = 0;
    // `from` may equal the size after a trailing comma, which gives one empty piece; the next step
    // goes past the end and stops the loop.
    while (from <= a.size()) {
      std::size_t comma = a.find(',', from);
      if (comma == std::string_view::npos) comma = a.size();
      const std::string_view piece = trim(a.substr(from, comma - from));
      if (piece.size() > 2) {
        if (starts(piece, tome)) put_field(ref, "volume", trim(piece.substr(tome.size())));
        else if (starts(piece, numero)) put_field(ref, "number", trim(piece.substr(numero.size())));
        else if (starts(piece, issue)) put_field(ref, "number", trim(piece.substr(issue.size())));
      }
      from = comma + 1;
    }
    return;
  }
  if (a.size() == 4 && all_digits(a)) return put_field(ref, "year", a);
  std::string_view place;
  std::string_view rest;
  // «М. : Наука, 2001» gives the address «М.», the publisher «Наука» and the year 2001. The spaced
  // colon is tried before the bare one.
  if (split_at(a, " : ", place, rest) || split_at(a, ":", place, rest)) {
    place = trim(place);
    // A place with a space in it is not read as an imprint, so a longer phrase before a colon goes
    // on to the edition rule.
    if (!contains(place, " ")) {
      if (const auto year = first_year(rest)) {
        put_field(ref, "address", place);
        put_field(ref, "publisher", strip_end(trim(rest.substr(0, rest.find(*year))), ","));
        put_field(ref, "year", *year);
        return;
      }
    }
  }
  // The word for edition is not enough by itself; an ordinal ending, as in «2-е изд.», or a mark
  // of revision must come with it.
  if (contains(lc, "\u0438\u0437\u0434.") && (contains(lc, "-\u0435") || contains(lc, "\u043f\u0435\u0440\u0435\u0440\u0430\u0431")))
    put_field(ref, "edition", a);
}

}  // namespace

// Reads a surname, at most one more capitalised word, and then one or more initials: «Иванов И. И.
// История города» gives «Иванов И. И.» and «История города». Returns nothing when no text is left
// after the name.
std::optional<std::pair<std::string, std::string>> split_gost_author(std::string_view text) {
  text = trim(text);
  const std::string_view word = first_word(text);
  if (word.empty() || is_name_initial(word) || !begins_with_capital(word)) return std::nullopt;
  std::string author(word);
  author += ' ';
  std::string_view rest = trim(text.substr(word.size()));
  std::string_view next = first_word(rest);
  if (!next.empty() && !is_name_initial(next)) {
    if (!begins_with_capital(next)) return std::nullopt;
    author += next;
    author += ' ';
    rest = trim(rest.substr(next.size()));
    next = first_word(rest);
    // A third word that is no initial means the capitals belong to a title rather than a name.
    if (!next.empty() && !is_name_initial(next)) return std::nullopt;
  }
  bool initials = false;
  while (!(next = first_word(rest)).empty() && is_name_initial(next)) {
    author += next;
    author += ' ';
    rest = trim(rest.substr(next.size()));
    initials = true;
  }
  // Without an initial, a title of two capitalised words could pass for a name.
  if (!initials) return std::nullopt;
  const std::string_view name = strip_end(trim(author), ",");
  rest = trim(rest);
  if (rest.empty()) return std::nullopt;
  return std::pair{std::string(name), std::string(rest)};
}

// Finds the areas, checks that the text looks like GOST, takes the first area apart as the head
// and gives the other areas to read_area. Fallbacks for year and medium come last, once the areas
// have had their say.
std::optional<BibReference> parse_gost_reference(std::string_view text) {
  std::vector<std::string> areas = dash_areas(text);
  // Kept from the dash pass, as `areas` may be replaced below; the colon-and-year evidence counts
  // only for text really cut at dashes.
  const std::size_t dash_count = areas.size();
  if (dash_count < 2) {
    areas = sentences(text);
    // Closed-up initials such as «А.Б.» are three characters without the last period, so
    // sentences() cuts after them. Joining the first two sentences, with the lost period put back,
    // restores author and title.
    if (areas.size() >= 2 && !split_gost_author(areas[0])) {
      std::string joined = areas[0] + ". " + areas[1];
      if (split_gost_author(joined)) {
        areas.erase(areas.begin());
        areas[0] = std::move(joined);
      }
    }
    if (areas.empty()) return std::nullopt;
  }
  // A view into areas[0], and `head`, `host` and `responsibility` point into it as well, so
  // `areas` must not change from here on.
  const std::string_view area0 = areas[0];
  bool gost = contains(area0, " / ") || contains(area0, " // ") || split_gost_author(area0).has_value();
  if (!gost && dash_count >= 2 && areas.size() >= 2)
    for (std::size_t i = 1; i < areas.size() && !gost; ++i)
      gost = contains(areas[i], ":") && last_year(areas[i]).has_value();
  if (!gost || area0.empty() || areas.size() < 2) return std::nullopt;

  std::string_view head = area0;
  std::optional<std::string_view> host;
  std::optional<std::string_view> responsibility;
  // The host comes off first, so the single slash is looked for only in the part before it: «Title
  // / Names // Journal» gives all three parts.
  if (std::string_view before, after; split_at(area0, " // ", before, after)) {
    head = before;
    host = after;
  }
  if (std::string_view before, after; split_at(head, " / ", before, after)) {
    head = before;
    responsibility = after;
  }

  BibReference ref;
  std::optional<std::string> medium;
  std::optional<std::pair<std::string, std::string>> author = split_gost_author(head);
  std::string title = author ? author->second : std::string(trim(head));
  constexpr std::string_view electronic = "[\u042d\u043b\u0435\u043a\u0442\u0440\u043e\u043d\u043d\u044b\u0439 \u0440\u0435\u0441\u0443\u0440\u0441]";
  // The label moves from the title to `medium`; a space takes its place so the words around it do
  // not run together.
  if (const std::size_t at = title.find(electronic); at != std::string::npos) {
    medium = "\u044d\u043b\u0435\u043a\u0442\u0440\u043e\u043d\u043d\u044b\u0439";
    title = title.substr(0, at) + " " + title.substr(at + electronic.size());
  }
  title = normalize_reference_text(title);
  if (title.empty()) return std::nullopt;

  if (author) {
    put_field(ref, "author", author->first);
  } else if (responsibility) {
    const std::string_view first = trim(responsibility->substr(0, responsibility->find(',')));
    bool initial = false;
    for (std::string_view w : white_space_words(first))
      initial = initial || (w.size() <= 3 && w.back() == '.' && begins_with_capital(w));
    if (begins_with_capital(first) && initial && !contains(first, ":") && code_point_count(first) <= 59)
      put_field(ref, "author", responsibility->substr(0, responsibility->find(" ; ")));
  }
  put_field(ref, "title", title);

  // Later tests override earlier ones: a standard replaces article or book, and a thesis replaces
  // them all.
  std::string_view kind = host ? "article" : "book";
  if (title.starts_with("\u0413\u041e\u0421\u0422") || title.starts_with("ISO ")) kind = "standard";
  if ((responsibility && (contains(*responsibility, "\u0434\u0438\u0441.") ||
                          contains(*responsibility, "\u0434\u0438\u0441\u0441\u0435\u0440\u0442\u0430\u0446"))) ||
      contains(text, ": \u0434\u0438\u0441. ") || contains(text, "\u0430\u0432\u0442\u043e\u0440\u0435\u0444. \u0434\u0438\u0441."))
    kind = "thesis";
  if (host) put_field(ref, "journal", trim(*host));

  for (std::size_t i = 1; i < areas.size(); ++i) read_area(ref, areas[i], medium);
  // The search stops before "URL:", so a year in the link or in the access date is not taken;
  // without that label the whole text is searched.
  if (!reference_field(ref, "year"))
    if (const auto year = first_year(text.substr(0, text.find("URL:")))) put_field(ref, "year", *year);
  if (medium) put_field(ref, "medium", *medium);
  ref.kind = std::string(kind);
  return ref;
}

}  // namespace nilvo
