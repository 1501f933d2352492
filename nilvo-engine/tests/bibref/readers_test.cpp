// The reference readers over parse_reference (fields in stored order, then
// kind and label), the recognisers they share, the word tests, and the
// in-text citation markers.

#include "nilvo-engine/src/bibref/bibref.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

// "key=value|…|kind=…|label=…", or "none".
std::string reference_shown(const std::optional<BibReference>& ref) {
  // An entry that was refused shows as "none", while a reference holding no fields, kind or label
  // would show as the empty string, so the two cannot be confused in an expected value.
  if (!ref) return "none";
  std::string out;
  // Each field brings its own closing bar, so the kind follows directly and only the label needs a
  // bar in front. Without a kind the text ends in a bar, as "author=Smith, J.|year=2001|" does
  // below.
  for (const auto& [key, value] : ref->fields) out += key + "=" + value + "|";
  if (ref->kind) out += "kind=" + *ref->kind;
  if (ref->label) out += "|label=" + *ref->label;
  return out;
}

// One row of a reader table: expected is the reference_shown form, so it fixes the order in which
// fields are stored as well as their values.
struct ReaderCase {
  const char* standard;
  std::string text;
  std::string expected;
};

// Two layers come back from parse_reference. The outer one fails for an unknown standard, and that
// ASSERT leaves this helper at once, skipping the rest of the table but not the calling test. The
// inner one is empty when the text is not taken as a reference, which the table writes as "none",
// and a mismatch there lets the later rows run.
void expect_read(const std::vector<ReaderCase>& cases) {
  for (const ReaderCase& c : cases) {
    const auto read = parse_reference(c.standard, c.text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(reference_shown(*read), c.expected) << c.standard << ": " << c.text;
  }
}

// The author stands twice, name first at the head and initials first after the slash. Whichever
// form ends up in the author field tells whether the head of the entry was recognised.
const std::string gost_book = "Иванов И. И. Основы теории / И. И. Иванов. – М. : Наука, 2000. – 256 с.";
// Ends at the kind with no closing bar, so that a row can append "|label=3" to it.
const std::string gost_book_fields =
    "author=Иванов И. И.|title=Основы теории|address=М.|publisher=Наука|year=2000|pages=256|kind=book";

// A list number that is recognised leaves the text and becomes the label. One that is not stays in
// the title, and since the entry then no longer opens with a name, the author is taken from after
// the slash: "2003. " in front turns "Иванов И. И." into "И. И. Иванов". The eleven-digit number
// shows that brackets alone do not make a label.
TEST(BibrefEntry, LabelsAndTheLetterCount) {
  expect_read({
      {"gost", gost_book, gost_book_fields},
      {"gost", "[3] " + gost_book, gost_book_fields + "|label=3"},
      {"gost", "3) " + gost_book, gost_book_fields + "|label=3"},
      {"gost", "3. " + gost_book, gost_book_fields + "|label=3"},
      // Four digits are no list number, nor one before a digit.
      {"gost", "2003. " + gost_book,
       "author=И. И. Иванов|title=2003. Иванов И. И. Основы теории|address=М.|publisher=Наука|year=2000|pages=256|"
       "kind=book"},
      {"gost", "12. 45 " + gost_book,
       "author=И. И. Иванов|title=12. 45 Иванов И. И. Основы теории|address=М.|publisher=Наука|year=2000|"
       "pages=256|kind=book"},
      {"gost", "[99999999999] " + gost_book,
       "author=И. И. Иванов|title=[99999999999] Иванов И. И. Основы теории|address=М.|publisher=Наука|"
       "year=2000|pages=256|kind=book"},
      {"gost", "ABC 2001", "none"},
      {"gb7714", "ABC 2001", "none"},
      {"cmos", "ABC 2001", "none"},
      {"ams", "ABC 2001", "none"},
      {"gost", "", "none"},
  });
  // Here the outer layer fails, so there is an error to read; a text that is merely unreadable,
  // such as "ABC 2001" above, gives a value holding nothing.
  const auto unknown = parse_reference("gb 7714", gost_book);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "bibref: unknown standard \"gb 7714\" \u2014 this build reads gost, gb7714, cmos, ams");
}

TEST(BibrefEntry, FieldsYearsAndIdentifiers) {
  // put_field trims its value, keeps the first one stored under a key and stores nothing when
  // trimming leaves nothing. "Smith, J.," loses its comma but keeps the full stop of the initial,
  // "Jones" comes too late, and "  ;  " never becomes a title.
  BibReference ref;
  put_field(ref, "author", "Smith, J.,");
  put_field(ref, "author", "Jones");
  put_field(ref, "title", "  ;  ");
  put_field(ref, "year", " 2001; ");
  EXPECT_EQ(reference_shown(ref), "author=Smith, J.|year=2001|");
  EXPECT_EQ(reference_field(ref, "author").value_or("-"), "Smith, J.");
  EXPECT_FALSE(reference_field(ref, "title"));

  // A year is a run of exactly four digits: no year is cut out of "12345", though a letter may
  // follow, as in "2003x". The value is bounded too, since both 1499 and 2100 are refused.
  EXPECT_EQ(first_year("Published 1999, reprinted 2015").value_or("-"), "1999");
  EXPECT_EQ(last_year("Published 1999, reprinted 2015").value_or("-"), "2015");
  EXPECT_EQ(last_year("(2001)–2003x").value_or("-"), "2003");
  for (const char* none : {"1234567", "1499", "2100", "12345", "", "199"}) EXPECT_FALSE(first_year(none)) << none;

  // The identifier needs a lead such as "doi:" or the resolver's address; bare, it is not taken.
  // It ends at a space, and a closing full stop is dropped from it.
  EXPECT_EQ(extract_doi("doi:10.1000/xyz123.").value_or("-"), "10.1000/xyz123");
  EXPECT_EQ(extract_doi("https://doi.org/10.5/a b").value_or("-"), "10.5/a");
  EXPECT_FALSE(extract_doi("10.1000/xyz"));
  // Only the first "10." is tried: here it lies inside «2010.».
  EXPECT_FALSE(extract_doi("J. Phys. 12, 2010. doi:10.1/x"));
  // With the year in brackets its digits are followed by ")" and not by a full stop, so the first
  // "10." is now the one that opens the identifier.
  EXPECT_EQ(extract_doi("J. Phys. 12 (2010). doi:10.1/x").value_or("-"), "10.1/x");

  // Closing brackets at the very end are dropped only while they outnumber the opening ones, so
  // the pair in "a_(b)" survives. In the next case the text ends in a full stop, which alone is
  // removed, and the brackets before it stay.
  EXPECT_EQ(extract_url("see https://a_(b)))").value_or("-"), "https://a_(b)");
  EXPECT_EQ(extract_url("https://a_(b))).").value_or("-"), "https://a_(b)))");
  // An opening square bracket ends the address, which keeps a marker like [1] out of it.
  EXPECT_EQ(extract_url("http://x.org/a[1] https://y").value_or("-"), "http://x.org/a");
  // An http address is preferred to an https one even when the https one comes first in the text.
  EXPECT_EQ(extract_url("https://y, and http://x.org;").value_or("-"), "http://x.org");
  EXPECT_FALSE(extract_url("ftp://x"));

  // The hyphen of a range becomes an en dash and a closing full stop goes. Text that does not
  // start with a digit once trimmed gives nothing, so "pp." has to be removed before the call.
  EXPECT_EQ(normalize_pages("101-115.").value_or("-"), "101–115");
  EXPECT_EQ(normalize_pages(" 7. ").value_or("-"), "7");
  for (const char* none : {"–5", "pp. 45", "xii", "", "..."}) EXPECT_FALSE(normalize_pages(none)) << none;

  // Full-width punctuation becomes ASCII, an em dash becomes an en dash, and a run of white space
  // becomes one space, with the ideographic space U+3000 counted as white space. The ends are
  // trimmed.
  EXPECT_EQ(normalize_reference_text("  Title. — Moscow\t\n［1］，（a）：b； c\u3000d。"), "Title. – Moscow [1],(a):b; c d.");
  // The whole code has to match: "EBX" is not read as "EB" with something after it.
  EXPECT_EQ(gb7714_kind("EB").value_or("-"), "online");
  EXPECT_EQ(gb7714_kind("J").value_or("-"), "article");
  for (const char* none : {"X", "JJ", "EBX", ""}) EXPECT_FALSE(gb7714_kind(none)) << none;

  // The two directions are not exact inverses. An unknown field name is written as "nota", which
  // reads back as "note", so its own name is lost on the way.
  const auto aliases = latin_field_aliases();
  EXPECT_EQ(aliases.size(), 19u);
  EXPECT_EQ(aliases.at("nota"), "note");
  EXPECT_EQ(aliases.at("titulus-libri"), "booktitle");
  EXPECT_EQ(latin_field_name("note"), "nota");
  EXPECT_EQ(latin_field_name("publisher"), "officina");
  EXPECT_EQ(latin_field_name("whatever"), "nota");
}

// is_name_initial takes one initial, a capital with at most one small letter before the full stop,
// so "Дж." passes and "Chr." does not. is_initials_token also takes several joined ones, such as
// "J.-P." and "A.B.", but each needs its own full stop, which "J.P" lacks.
TEST(BibrefEntry, WordTests) {
  for (const char* yes : {"J.", "Ch.", "J..", "И.", "Дж."}) EXPECT_TRUE(is_name_initial(yes)) << yes;
  for (const char* no : {"Chr.", "j.", "J", "J.-P.", "ivan.", "Ив.-Б.", "1."}) EXPECT_FALSE(is_name_initial(no)) << no;
  for (const char* yes : {"J.-P.", "A.B.", "J.", "Yu."}) EXPECT_TRUE(is_initials_token(yes)) << yes;
  for (const char* no : {"ABC.", "J.P", "Smith.", "j."}) EXPECT_FALSE(is_initials_token(no)) << no;
  // An empty string has no character that could count, so both tests are false for it. A caller
  // that wants "digits only" must check for emptiness separately.
  EXPECT_FALSE(has_non_digit(""));
  EXPECT_FALSE(has_non_digit_or_space(""));
  EXPECT_TRUE(has_non_digit("12 3"));
  EXPECT_FALSE(has_non_digit_or_space("12 3"));
  EXPECT_TRUE(has_non_digit_or_space("XII, 256"));
  // A part qualifies when a bracket opened within it holds the year. Part 1 has a year but only
  // closing brackets, part 2 qualifies, and part 3 would too but comes later, so the answer is 2.
  // The fallback 9 is no index of these lists and cannot pass by accident.
  const std::vector<std::string_view> parts = {"Title", "J. 12) 2000)", "words (in 2000)", "(1999)"};
  EXPECT_EQ(find_year_part(parts).value_or(9), 2u);
  const std::vector<std::string_view> none = {"Title", "x) 2000)"};
  EXPECT_FALSE(find_year_part(none));
  const std::vector<std::string_view> publisher = {"2001)", "(Springer, 2001)", "(2002)"};
  EXPECT_EQ(find_year_part(publisher).value_or(9), 1u);
  EXPECT_EQ(first_year("(2001)").value_or("-"), "2001");
  EXPECT_EQ(first_year("2001–2003").value_or("-"), "2001");
  EXPECT_EQ(last_year("2001–2003").value_or("-"), "2003");
}

// The mark " // " makes an article and puts what follows it in the journal; " / " only closes the
// title, and editors or translators named after it are not recorded. A standard's number or "дис."
// changes the kind while the words stay in the title. Where place and publisher are read together
// the year follows them, otherwise it is stored after the pages, as in the thesis row.
TEST(BibrefReaders, Gost) {
  expect_read({
      {"gost", "Петров П. П. Статья // Вестник. – 2019. – Т. 5, № 3. – С. 10–20.",
       "author=Петров П. П.|title=Статья|journal=Вестник|year=2019|volume=5|number=3|pages=10–20|kind=article"},
      // An em dash becomes an en dash, a hyphen also separates; «.–» does not.
      {"gost", "Иванов И. И. Основы теории. — М. : Наука, 2000. — 256 с.",
       "author=Иванов И. И.|title=Основы теории|address=М.|publisher=Наука|year=2000|pages=256|kind=book"},
      {"gost", "Иванов И. И. Основы теории. - М. : Наука, 2000. - 256 с.",
       "author=Иванов И. И.|title=Основы теории|address=М.|publisher=Наука|year=2000|pages=256|kind=book"},
      {"gost", "Иванов И. И. Основы теории.– М. : Наука, 2000. – 256 с.",
       "author=Иванов И. И.|title=Основы теории.– М. : Наука, 2000|pages=256|year=2000|kind=book"},
      // Sentence mode: «Т. 2», «С. 45», «и др.» and initials end no sentence.
      {"gost", "Сидоров С. С. и др. Название. М.: Мир, 1999. Т. 2. С. 45.",
       "author=Сидоров С. С.|title=и др. Название|address=М.|publisher=Мир|year=1999|volume=2|pages=45|kind=book"},
      {"gost",
       "Иванов И. И. Сайт [Электронный ресурс]. – URL: http://x.org (дата обращения: 05.03.2020). – Текст : "
       "электронный",
       "author=Иванов И. И.|title=Сайт|url=http://x.org|urldate=05.03.2020|medium=электронный|kind=book"},
      {"gost", "Иванов И. И. Сайт. – URL: http://x.org 2020. – Текст",
       "author=Иванов И. И.|title=Сайт|url=http://x.org|kind=book"},
      {"gost", "ГОСТ Р 7.0.100–2018. Библиографическая запись / Росстандарт. – М. : Стандартинформ, 2018. – 124 с.",
       "title=ГОСТ Р 7.0.100–2018. Библиографическая запись|address=М.|publisher=Стандартинформ|year=2018|"
       "pages=124|kind=standard"},
      {"gost", "Иванов И. И. Теория : дис. ... канд. наук. – М., 2005. – 150 с.",
       "author=Иванов И. И.|title=Теория : дис. ... канд. наук|pages=150|year=2005|kind=thesis"},
      {"gost", "Иванов И. И. Книга. – Нью Йорк : Изд-во, 2001. – XII, 256 с.",
       "author=Иванов И. И.|title=Книга|year=2001|kind=book"},
      {"gost", "Основы. – М. : Наука, 2000. – 2-е изд., перераб.",
       "title=Основы|address=М.|publisher=Наука|year=2000|edition=2-е изд., перераб|kind=book"},
      {"gost", "Основы / под ред. А. Б. Петрова. – М. : Наука, 2000.",
       "title=Основы|address=М.|publisher=Наука|year=2000|kind=book"},
      {"gost", "Основы / А. Б. Петров ; пер. В. Г. Д. – М. : Наука, 2000. – ISBN 978-5. – DOI: 10.1/x",
       "author=А. Б. Петров|title=Основы|address=М.|publisher=Наука|year=2000|isbn=978-5|doi=10.1/x|"
       "kind=book"},
      // No head test passes: neither " / ", " // " nor a name.
      {"gost", "Основы теории. Москва: Наука, 2000.", "none"},
      {"gost", "Иванов И. И. Основы", "none"},
  });
}

// A quoted title makes an article, or a chapter when "In" follows it; an unquoted one makes a
// book, which needs a year to be read at all. A full stop after an initial does not end the
// author, so "Smith, J. A. Title of Book" stays in one piece and the next segment becomes the
// title. A volume must be a plain number: "7a" remains part of the journal's name.
TEST(BibrefReaders, Cmos) {
  expect_read({
      {"cmos", "Smith, John. Title of Book. New York: Publisher, 2000.",
       "author=Smith, John|title=Title of Book|address=New York|publisher=Publisher|year=2000|kind=book"},
      {"cmos", "Smith, John. “Article Title.” Journal of Things 12, no. 3 (2000): 45–67.",
       "author=Smith, John|title=Article Title|year=2000|pages=45–67|journal=Journal of Things|volume=12|"
       "number=3|kind=article"},
      {"cmos", "Smith, J. A. Title of Book. Paris: Pub, 2001.",
       "author=Smith, J. A. Title of Book|title=Paris: Pub, 2001|kind=book"},
      {"cmos", "UNESCO. Report Title. Paris: Publisher, 2001.",
       "author=UNESCO|title=Report Title|address=Paris|publisher=Publisher|year=2001|kind=book"},
      {"cmos", "Report Title. Paris: Publisher, 2001.", "none"},
      {"cmos", "Smith, John. Title of Book. New York: Publisher.", "none"},
      {"cmos",
       "Smith, John. “Chapter.” In Book Title, edited by A. Editor, 45–67. New York: Publisher, 2000.",
       "author=Smith, John|title=Chapter|booktitle=Book Title|pages=45–67|year=2000|address=New York|"
       "publisher=Publisher|kind=incollection"},
      {"cmos", "Smith, John. Title. 3rd edition. Vol. 2. Boston: Press, 1999. https://x.org/b.",
       "author=Smith, John|title=Title|url=https://x.org/b|edition=3rd edition|volume=2|address=Boston|"
       "publisher=Press|year=1999|kind=book"},
      // "Vol." and "ed." are abbreviations: the segment runs on.
      {"cmos", "Smith, John. Title. Vol. 2. 3rd ed. Boston: Press, 1999.",
       "author=Smith, John|title=Title|volume=2|address=3rd ed. Boston|publisher=Press|year=1999|kind=book"},
      {"cmos", "“Anonymous Piece.” Journal (2001).", "title=Anonymous Piece|year=2001|journal=Journal|kind=article"},
      {"cmos", "Smith, John. “A.” Journal 7a (2001).",
       "author=Smith, John|title=A|year=2001|journal=Journal 7a|kind=article"},
  });
}

// Initials must come before the surname, so "Smith J." is refused. A year in brackets after the
// volume marks an article; in "Journal 2001 (3)" the brackets hold no year, so 2001 is read as the
// volume and no year is stored. For books the part after the title is the series, or a note when a
// "vol." part follows it.
TEST(BibrefReaders, Ams) {
  expect_read({
      {"ams", "J. Smith, On something, J. Math. 12 (2000), no. 3, 45–67.",
       "author=J. Smith|title=On something|year=2000|journal=J. Math.|volume=12|number=3|pages=45–67|kind=article"},
      {"ams", "J. Smith, A Book, Grad. Texts in Math., vol. 52, Publisher, City, 1977.",
       "author=J. Smith|title=A Book|year=1977|note=Grad. Texts in Math.|volume=52|publisher=Publisher|"
       "address=City|kind=book"},
      {"ams", "Smith J., Title, Journal 12 (2000).", "none"},
      {"ams", "J.-P. Smith, Title, Journal 12 (2000, suppl.), pp. 3-5.",
       "author=J.-P. Smith|title=Title|year=2000|journal=Journal|volume=12|pages=3–5|kind=article"},
      {"ams", "J. Smith, Title, Journal 2001 (3), 5-7.",
       "author=J. Smith|title=Title|journal=Journal|volume=2001|pages=5–7|kind=article"},
      {"ams", "J. Smith, Title, Series, Pub, New York 1977.",
       "author=J. Smith|title=Title|series=Series|publisher=Pub|address=New York 1977|year=1977|kind=book"},
      {"ams", "J. Smith, 12 Things, Pub, 1977.", "none"},
  });
}

// The type bracket divides the entry: author and title before it, publication details after it.
// Brackets with an unknown type or medium, like [X] and [J/XX], are passed over and stay in the
// title, and with no usable bracket the entry is refused. Unlike a Chicago book, an entry here may
// lack a year.
TEST(BibrefReaders, Gb7714) {
  expect_read({
      {"gb7714", "Zhang S, Li W. Title of paper[J]. Journal Name, 2020, 12(3): 45-67.",
       "author=Zhang S, Li W|title=Title of paper|journal=Journal Name|year=2020|volume=12|number=3|pages=45–67|"
       "kind=article"},
      {"gb7714", "Wang L. Book Title[M]. Beijing: Publisher, 2019: 10-20.",
       "author=Wang L|title=Book Title|address=Beijing|publisher=Publisher|year=2019|pages=10–20|kind=book"},
      {"gb7714", "Author. Title[EB/OL]. (2020-01-01)[2020-02-02]. https://x.org/a.",
       "author=Author|title=Title|medium=OL|year=2020|urldate=2020-02-02|url=https://x.org/a|kind=online"},
      {"gb7714", "Wang L. Book[X] more [J/XX] text [M]. Beijing: Publisher, 2019.",
       "author=Wang L|title=Book[X] more [J/XX] text|address=Beijing|publisher=Publisher|year=2019|kind=book"},
      {"gb7714", "Anonymous.Title[M]. Beijing: Publisher", "author=Anonymous|title=Title|address=Beijing|"
                                                          "publisher=Publisher|kind=book"},
      {"gb7714", "Li Wei.Title[M]. Press, 2001.", "title=Li Wei.Title|publisher=Press|year=2001|kind=book"},
      {"gb7714", "王力。汉语史稿［M］。北京：中华书局，1980。",
       "author=王力|title=汉语史稿|address=北京|publisher=中华书局|year=1980|kind=book"},
      {"gb7714", "Title without a type [1] bracket", "none"},
      {"gb7714", "Title [X] and [J", "none"},
  });
}

TEST(BibrefCitations, AuthorYearAndNumericMarkers) {
  // Each marker ends with a space, so an empty result means that none was found.
  auto markers_shown = [](std::string_view text) {
    std::string out;
    for (const CitationMarker& m : find_citation_markers(text)) {
      if (m.kind == CitationMarker::Kind::AuthorYear)
        out += m.author + "/" + m.year;
      else
        out += "#" + m.number;
      if (m.locator) out += "@" + *m.locator;
      // The span is half open and counted in bytes: in "(Smith & Jones 2000: 12–15)" the en dash
      // takes three bytes, which puts the end at 29 for 27 characters.
      out += "[" + std::to_string(m.start) + "," + std::to_string(m.end) + ") ";
    }
    return out;
  };
  // A range gives one marker per number, all sharing the span of the whole bracket, so "[1, 4–6]"
  // yields four. Reversed ranges and 1–60 yield none. The last locator in a bracket serves all its
  // numbers, and an opening bracket that is never closed does not hide a later marker.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"(Smith 2000)", "Smith/2000[0,12) "},
      {"x (Smith, 2000, p. 45)", "Smith/2000@p. 45[2,22) "},
      {"(Smith & Jones 2000: 12–15)", "Smith & Jones/2000@12–15[0,29) "},
      {"(see p. 12 of Smith 2000) (1999) (Smith 1234)", ""},
      {"(Smith 20001)", "Smith/2000[0,13) "},
      {"(Smith (2000)) (Lee 2001)", "Smith (/2000[0,13) Lee/2001[15,25) "},
      {"[3]", "#3[0,3) "},
      {"[1, 4–6]", "#1[0,10) #4[0,10) #5[0,10) #6[0,10) "},
      {"[2-1] [1–60] [p. 5] [ibid.] [] [99999999999]", ""},
      {"[5, p. 23]", "#5@p. 23[0,10) "},
      {"[1; 2, x; y]", "#1@y[0,12) #2@y[0,12) "},
      {"( ( [7] (Smith 2000", "#7[4,7) "},
      {"(Smith 2000 [3]", "#3[12,15) "},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(markers_shown(text), expected) << text;
}

TEST(BibrefCitations, AuthorYearMatchesAnEntry) {
  const std::vector<ReferenceEntry> entries = {
      {"a", "Li Wei", std::nullopt},
      {"b", "王小明", "2019"},
      {"c", std::nullopt, "2019"},
      {"d", "Smith, John", "2000"},
      {"e", "smithson", "2000"},
  };
  // The character 等 is dropped before comparing, and the remaining 王 is a prefix of entry b's
  // author.
  EXPECT_EQ(match_author_year("王等", "2019", entries).value_or("-"), "b");
  // Case is ignored, and both d and e begin with "smith"; the earlier entry is returned.
  EXPECT_EQ(match_author_year("SMITH et al.", "2000", entries).value_or("-"), "d");
  // Entry a fits by name but has no year, and a missing year matches no citation.
  EXPECT_FALSE(match_author_year("Li", "2019", entries));
  // A name with nothing left in it matches nobody, although the empty string is a prefix of every
  // author.
  EXPECT_FALSE(match_author_year("等", "2019", entries));
  EXPECT_FALSE(match_author_year(", x", "2000", entries));
  EXPECT_FALSE(match_author_year("Smith", "2001", entries));
}

TEST(BibrefCitations, TheIndexAnswersAsTheListDoes) {
  // Shared prefixes, one author in several years, letter case, entries
  // without an author or a year, and equal authors in one year.
  const std::vector<ReferenceEntry> entries = {
      {"a", "Li Wei", std::nullopt},   {"b", "王小明", "2019"},        {"c", std::nullopt, "2019"},
      {"d", "Smithson", "2000"},       {"e", "Smith, John", "2000"},   {"f", "smith, Jane", "2000"},
      {"g", "Smith, John", "2001"},    {"h", "Ångström", "2000"},      {"i", "Smi", "2000"},
      {"j", "Zed", "2000"},            {"k", "Smith", "2000"},         {"l", "Li Wei", "2019"},
  };
  // match_author_year serves as the model: the index must agree with it on misses as well as on
  // hits.
  const AuthorYearIndex index(entries);
  const std::vector<std::pair<std::string, std::string>> citations = {
      {"Smith", "2000"}, {"SMITH et al.", "2000"}, {"smithson", "2000"}, {"Smi", "2000"}, {"Sm", "2000"},
      {"Smith", "2001"}, {"Smith", "1999"},        {"王等", "2019"},     {"等", "2019"},  {"Li", "2019"},
      {"ÅNGSTRÖM", "2000"}, {"Zed", "2000"},       {"Zz", "2000"},       {", x", "2000"}, {"S", "2000"},
      {"", "2000"},
  };
  for (const auto& [author, year] : citations) {
    EXPECT_EQ(index.match(author, year), match_author_year(author, year, entries)) << author << " " << year;
  }
  // Agreement alone would not show which entry is right, so some ids are fixed. For "Sm" in 2000
  // the entries d, e, f, i and k all fit, and the first in the list wins, not the first in
  // alphabetical order, which would be i.
  EXPECT_EQ(index.match("Sm", "2000").value_or("-"), "d");
  // Even the exact author "Smith" of entry k gives way to d, "Smithson", which stands earlier.
  EXPECT_EQ(index.match("Smith", "2000").value_or("-"), "d");
  EXPECT_EQ(index.match("Li", "2019").value_or("-"), "l");
  EXPECT_FALSE(AuthorYearIndex({}).match("Smith", "2000"));
}

}  // namespace
}  // namespace nilvo
