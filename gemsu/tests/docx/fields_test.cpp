/*
 * Checks how the docx importer turns field codes and the Word sources part into inlines and
 * bibliography entries, comparing dump() text with literal strings. Field cases go through
 * convert(), which hands convert_field_code an instruction and its shown result, then returns the
 * emitted inlines beside everything in DocxImport::cited_entries. That list carries over between
 * calls on one state, so the statements in the Zotero and EndNote tests depend on their order.
 * Word sources take another path: sources_of() fills DocxEntries::parts and calls
 * import_word_sources, with no field code or DocxImport involved.
 */
#include "gemsu/src/docx/docx.hpp"
#include "gemsu/src/error/error.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"
#include "nilvo-zip/tests/zip_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::gemsu {
namespace {

using test::dump;
using zip_tests::zip_bytes;
using zip_tests::ZipMember;

// What a field becomes, its result given as one text (or none).
struct Converted {
  std::string inlines;
  std::string entries;  // the cited entries' keys and blocks
};

// Joins the entries as key=dump in list order with one space between them. An import without
// entries gives an empty string.
std::string entries_of(const DocxImport& state) {
  std::string out;
  for (const auto& [key, entry] : state.cited_entries) out += (out.empty() ? "" : " ") + key + "=" + dump(BlockList{entry});
  return out;
}

// An empty result leaves the shown list empty instead of adding an empty text inline; this is how
// a case says that the field has no result. The returned entries are all those the state has
// gathered so far, not just those of this call.
Converted convert(DocxImport& state, const std::string& instruction, const std::string& result) {
  InlineList shown;
  if (!result.empty()) shown.push_back(text_inline(result));
  InlineList output;
  convert_field_code(state, instruction, std::move(shown), output);
  return {dump(output), entries_of(state)};
}
// Starts from a fresh state each time, so no case can see entries cited by another.
Converted convert(const std::string& instruction, const std::string& result) {
  DocxEntries entries;
  DocxImport state(entries);
  return convert(state, instruction, result);
}

TEST(DocxFieldCodes, WhatEachFieldBecomes) {
  // Each row is instruction, result, expected dump. Field names are case-sensitive: "xe" passes
  // its result through. Unrecognised instructions and a CITATION without a key keep the result
  // with its spaces, while the ADDIN rows that keep their result trim it. A HYPERLINK whose result
  // equals its target yields the target alone, otherwise the target follows in parentheses. A
  // bookmark loses its leading underscore, so _Toc12 becomes Toc12, and a result of "Toc12" is
  // then not repeated beside the link.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"XE \"term\"", "shown", "@%%[term]"},
      {" XE \"\" ", "shown", ""},
      {"BIBLIOGRAPHY", "Smith, J. 2020.", ""},
      {"ADDIN ZOTERO_BIBL {\"uncited\":[]} CSL_BIBLIOGRAPHY", "Smith 2020", ""},
      {"ADDIN Mendeley Bibliography CSL_BIBLIOGRAPHY", "Smith 2020", ""},
      {"ADDIN EN.REFLIST", "Smith 2020", ""},
      {"PAGE", "7", "'7'"},
      {"xe \"term\"", "shown", "'shown'"},
      {"", "shown", "'shown'"},
      {"   ", "  shown  ", "'  shown  '"},
      {"CITATION", "  (Smith)  ", "'  (Smith)  '"},
      {"CITATION \"\"", "  (Smith)  ", "'  (Smith)  '"},
      {"CITATION Smi20 \\l 1033", "(Smith 2020)", "D(@>[[Smi20] '(Smith 2020)')"},
      {"CITATION \"Smi20\" \\l 1033", " (Smith 2020) ", "D(@>[[Smi20] '(Smith 2020)')"},
      {"CITATION Smi20 \\l 1033", "", "@>[[Smi20]"},
      {"HYPERLINK \"http://a.b/c\"", "http://a.b/c", "><('http://a.b/c')"},
      {"HYPERLINK \"http://a.b/c\"", " the site ", "'the site' ' (' ><('http://a.b/c') ')'"},
      {"HYPERLINK \"http://a.b/c\"", "", "><('http://a.b/c')"},
      {"HYPERLINK \"\"", "the site", "'the site'"},
      {"HYPERLINK http://x", "go", "'go' ' (' ><('http://x') ')'"},
      {"HYPERLINK \\l \"_Toc12\"", "Intro", "'Intro' @>[Toc12]"},
      {"HYPERLINK \\l \"Toc12\"", "Toc12", "@>[Toc12]"},
      {"ADDIN CSL_CITATION not json", "  (Smith)  ", "'(Smith)'"},
      {"ADDIN SOMETHING_ELSE", " x ", "'x'"},
  };
  for (const auto& [instruction, result, expected] : cases)
    EXPECT_EQ(convert(instruction, result).inlines, expected) << instruction << " / " << result;
}

// In a slug, a run of other characters between kept ones becomes a single hyphen, and runs at
// either end vanish, so "::Mü ller 2020::" gives "Mü-ller-2020". Letters and digits beyond ASCII
// stay whole. Text with nothing to keep gives an empty slug, which cannot serve as a key.
TEST(DocxFieldCodes, ArgumentsAndKeySlugs) {
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
           {"doe:2019", "doe-2019"},
           {"::M\xc3\xbc ller 2020::", "M\xc3\xbc-ller-2020"},
           {"\xe2\x80\x94", ""},
           {"Smith2020", "Smith2020"},
           {"\xd9\xa1\xd9\xa2 x", "\xd9\xa1\xd9\xa2-x"}})
    EXPECT_EQ(citation_key_slug(text), expected) << text;
  // The argument may be quoted, bare or placed after a switch. A quote that is never closed runs
  // to the end of the instruction and is trimmed, so " open " comes back as "open"; no argument
  // gives an empty string.
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
           {"HYPERLINK \"http://a.b/c\"", "http://a.b/c"},
           {"HYPERLINK \\l \"Bookmark1\"", "Bookmark1"},
           {"HYPERLINK http://x", "http://x"},
           {"HYPERLINK", ""},
           {" XE \" open ", "open"}})
    EXPECT_EQ(field_argument(text), expected) << text;
}

// The items are pasted in as raw JSON, so a caller passing several must supply the commas between
// them.
std::string zotero(const std::string& items) {
  return "ADDIN ZOTERO_ITEM CSL_CITATION {\"citationID\":\"a1\",\"properties\":{},\"citationItems\":[" + items + "]}";
}
// Carries both a numeric id and a citation-key; the expected cite is smith2020, so the
// citation-key wins over the id.
const std::string kSmith =
    R"({"id":1,"itemData":{"id":1,"type":"article-journal","title":"On Things","container-title":"Journal of X",)"
    R"("author":[{"family":"Smith","given":"John"}],"issued":{"date-parts":[[2020,5,1]]},"citation-key":"smith2020"}})";
// Has no issued date, so its entry has no year field, and its key holds a colon that must come out
// as a hyphen.
const std::string kDoe =
    R"({"id":2,"itemData":{"type":"book","title":"A Book","author":[{"family":"Doe"}],"citation-key":"doe:2019"}})";

TEST(DocxCitations, ZoteroAndMendeleyFields) {
  DocxEntries entries;
  DocxImport state(entries);
  // Two items in one field give two cites inside one group, with the shown result once after them.
  const Converted first = convert(state, zotero(kSmith + "," + kDoe), "(Smith 2020; Doe 2019)");
  EXPECT_EQ(first.inlines, "D(@>[[smith2020] @>[[doe-2019] '(Smith 2020; Doe 2019)')");
  EXPECT_EQ(first.entries,
            "smith2020=&{'smith2020'}(:{'author'}(P['Smith, John']) :{'title'}(P['On Things']) :{'journal'}(P['Journal "
            "of X']) :{'year'}(P['2020'])) doe-2019=&{'doe-2019'}(:{'author'}(P['Doe']) :{'title'}(P['A Book']))");
  // The genos is checked on the node itself because the dump of an entry does not show it.
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(state.cited_entries[0].second.node).episim.genoses,
            std::vector<std::string>{"article"});
  // The same key again: a second cite, still one entry with the first data.
  const std::string other =
      R"({"id":9,"itemData":{"type":"book","title":"Changed","citation-key":"smith2020"}})";
  EXPECT_EQ(convert(state, zotero(other), "").inlines, "@>[[smith2020]");
  EXPECT_EQ(state.cited_entries.size(), 2u);
  // An item without itemData is still cited, by its id turned into text, but adds no entry.
  EXPECT_EQ(convert(state, zotero(R"({"id":7,"uris":["x"]})"), "(7)").inlines, "D(@>[[7] '(7)')");
  EXPECT_EQ(state.cited_entries.size(), 2u);
  EXPECT_EQ(convert(state, "ADDIN CSL_CITATION {\"citationItems\":[{\"id\":\"Ab c\"}]}", "").inlines, "@>[[Ab-c]");
  // No usable key, or no "citationItems": the result alone.
  EXPECT_EQ(convert(state, zotero(R"({"itemData":{"title":"x"}})"), " (x) ").inlines, "'(x)'");
  EXPECT_EQ(convert(state, "ADDIN ZOTERO_ITEM CSL_CITATION {\"citationItems\":{}}", "(x)").inlines, "'(x)'");
  // Nesting past the JSON reader's bound is no JSON: no keys.
  EXPECT_EQ(convert(state, "ADDIN CSL_CITATION " + std::string(200, '[') + std::string(200, ']'), "(x)").inlines,
            "'(x)'");
}

// Runs one item through the whole field path and reads back the entry it leaves. The fixed id "k"
// supplies a key, so data without a citation-key still produces an entry.
std::string csl_entry(const std::string& data) {
  DocxEntries entries;
  DocxImport state(entries);
  convert(state, zotero(R"({"id":"k","itemData":)" + data + "}"), "");
  // Calling front() on an empty list would be undefined, so a missing entry becomes a text that
  // fails the comparison.
  if (state.cited_entries.empty()) return "none";
  const auto& sim = std::get<GemsuBlock::Simmere>(state.cited_entries.front().second.node);
  return sim.episim.genoses.front() + " " + dump(sim.grammata);
}

TEST(DocxCitations, CslFieldsAndGenera) {
  // Fields come out in a fixed order whatever the input order; the last row lists them nearly
  // backwards to show it. A name with only a given part is dropped, and a literal name is used as
  // it stands. The year is the first date part, as number or string. Booleans, nulls and arrays in
  // text fields are ignored, leaving "misc " with a trailing space because no fields follow. A
  // container-title becomes booktitle for a chapter but journal for a paper-conference.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"author":[{"family":"Doe","given":"Jane"},{"literal":"ACME Lab"},{"given":"Solo"}]})",
       "misc :{'author'}(P['Doe, Jane and ACME Lab'])"},
      {R"({"issued":{"date-parts":[[2020,5,1]]}})", "misc :{'year'}(P['2020'])"},
      {R"({"issued":{"date-parts":[["2021"]]}})", "misc :{'year'}(P['2021'])"},
      {R"({"issued":{"date-parts":[]}})", "misc "},
      {R"({"issued":{"raw":"2020"}})", "misc "},
      {R"({"page":"10–20","volume":3,"issue":2.5})", "misc :{'volume'}(P['3']) :{'number'}(P['2.5']) :{'pages'}(P['10–20'])"},
      {R"({"title":true,"publisher":null,"edition":["x"]})", "misc "},
      {R"({"type":"chapter","container-title":"Big Book"})", "incollection :{'booktitle'}(P['Big Book'])"},
      {R"({"type":"paper-conference","container-title":"Proc"})", "inproceedings :{'journal'}(P['Proc'])"},
      {R"({"type":"thesis"})", "misc "},
      {R"({"type":"webpage","URL":"http://x"})", "online :{'url'}(P['http://x'])"},
      {R"({"type":"report","DOI":"10.1/x","publisher-place":"Oslo","publisher":"P","editor":[{"family":"Ed"}]})",
       "report :{'editor'}(P['Ed']) :{'publisher'}(P['P']) :{'location'}(P['Oslo']) :{'doi'}(P['10.1/x'])"},
      {R"({"DOI":"d","URL":"u","edition":"2","page":"1","issue":"4","volume":"9","publisher-place":"L",)"
       R"("publisher":"P","container-title":"J","title":"T","editor":[{"family":"E"}],"author":[{"family":"A"}],)"
       R"("issued":{"date-parts":[[1999]]},"type":"article"})",
       "article :{'author'}(P['A']) :{'editor'}(P['E']) :{'title'}(P['T']) :{'journal'}(P['J']) :{'publisher'}(P['P']) "
       ":{'location'}(P['L']) :{'volume'}(P['9']) :{'number'}(P['4']) :{'pages'}(P['1']) :{'edition'}(P['2']) "
       ":{'url'}(P['u']) :{'doi'}(P['d']) :{'year'}(P['1999'])"},
  };
  for (const auto& [data, expected] : cases) EXPECT_EQ(csl_entry(data), expected) << data;
}

// The Author outside the record is a decoy: expected keys are built from the author inside each
// record.
std::string endnote(const std::string& records) {
  return "ADDIN EN.CITE <EndNote><Cite><Author>x</Author>" + records + "</Cite></EndNote>";
}

TEST(DocxCitations, EndNoteRecords) {
  DocxEntries entries;
  DocxImport state(entries);
  // The style wrapper inside the first author and the doubled spaces must both disappear, giving
  // 'Smith, John and Roe, Ann' and 'On Things'.
  const std::string smith =
      "<record><rec-number>3</rec-number><ref-type name=\"Journal Article\">17</ref-type><contributors><authors>"
      "<author><style face=\"normal\">Smith, John</style></author><author>Roe,  Ann</author></authors></contributors>"
      "<titles><title>On  Things</title><secondary-title>J X</secondary-title></titles><dates><year>2020</year>"
      "</dates><pages>1-2</pages></record>";
  // The key is made from the first author's family name and the year: "Smith, John" with 2020
  // gives Smith2020.
  EXPECT_EQ(convert(state, endnote(smith), "(Smith 2020)").inlines, "D(@>[[Smith2020] '(Smith 2020)')");
  EXPECT_EQ(entries_of(state),
            "Smith2020=&{'Smith2020'}(:{'author'}(P['Smith, John and Roe, Ann']) :{'title'}(P['On Things']) "
            ":{'year'}(P['2020']) :{'journal'}(P['J X']) :{'pages'}(P['1-2']))");
  // Without a year the record number takes its place, giving Smith12. The second record has only a
  // title, which yields no key, so it is passed over without spoiling the first.
  EXPECT_EQ(convert(state, endnote("<record><rec-number>12</rec-number><ref-type>5</ref-type><author>Smith, J"
                                   "</author></record><record><title>nothing to key</title></record>"),
                    "")
                .inlines,
            "@>[[Smith12]");
  // back() is the entry added by the conversion just above, so this check must stay directly after
  // it.
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(state.cited_entries.back().second.node).episim.genoses.front(), "incollection");
  // Here the reference type is given by name as element text instead of by number, and leads to
  // the same genos.
  EXPECT_EQ(convert(state, endnote("<record><ref-type>Book Section</ref-type><author>Lee</author><year>1990</year>"
                                   "</record>"),
                    "")
                .inlines,
            "@>[[Lee1990]");
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(state.cited_entries.back().second.node).episim.genoses.front(), "incollection");
  EXPECT_EQ(convert(state, "ADDIN EN.CITE <EndNote><Cite></x>", " (Smith) ").inlines, "'(Smith)'");
  // Unmatched openings are each looked at once: the first spans to the end.
  std::string open;
  // Nothing is ever closed, so a search for the closing tag from each of the 10000 openings would
  // read the rest of the input every time.
  for (int i = 0; i < 10000; ++i) open += "<record><author>A" + std::to_string(i);
  // One record, its author's text running to the end.
  const std::string many = convert(state, "ADDIN EN.CITE " + open, "").inlines;
  // The joined author text is 48890 characters long (20 + 270 + 3600 + 45000), so a failure prints
  // just its start.
  EXPECT_TRUE(many.starts_with("@>[[A0A1A2A3")) << many.substr(0, 40);
  EXPECT_TRUE(many.ends_with("A9999]"));
  // Searching from position 1 steps over the cite at the very start; finding no other shows that
  // the input made a single record.
  EXPECT_EQ(many.find("@>[[", 1), std::string::npos);
}

// Returns entries and failures alike as one string, so a test can compare either with a literal.
// An entry is its lemma, genos and fields; one without fields ends in a space, as in "'Ten' book
// ".
std::string sources_of(const std::vector<ZipMember>& parts) {
  DocxEntries entries;
  for (const ZipMember& part : parts) entries.parts.emplace(part.name, part.data);
  auto read = import_word_sources(entries);
  if (!read) return "error: " + read.error().message();
  std::string out;
  for (const GemsuBlock& entry : *read) {
    const auto& sim = std::get<GemsuBlock::Simmere>(entry.node);
    out += (out.empty() ? "" : " | ") + dump(sim.lemma) + " " + sim.episim.genoses.front() + " " + dump(sim.grammata);
  }
  return out;
}
std::string sources(const std::string& inner) {
  return "<b:Sources xmlns:b=\"http://schemas.openxmlformats.org/officeDocument/2006/bibliography\">" + inner +
         "</b:Sources>";
}
std::string person(const std::string& inner) { return "<b:Person>" + inner + "</b:Person>"; }

TEST(DocxWordSources, EntriesFromTheSourcesPart) {
  // The outer b:Author holds the contributor roles and the inner one is the author role itself, so
  // the nesting is intended. First and middle names follow the family name: 'Smith, John Q.'.
  const std::string smith =
      "<b:Source><b:Tag>Smi20</b:Tag><b:SourceType>JournalArticle</b:SourceType><b:Author><b:Author><b:NameList>" +
      person("<b:Last>Smith</b:Last><b:First>John</b:First><b:Middle>Q.</b:Middle>") +
      "</b:NameList></b:Author></b:Author><b:Title>On Things</b:Title><b:JournalName>J X</b:JournalName></b:Source>";
  EXPECT_EQ(sources_of({{"customXml/item1.xml", sources(smith)}}),
            "'Smi20' article :{'author'}(P['Smith, John Q.']) :{'title'}(P['On Things']) :{'journal'}(P['J X'])");
  // Collects the uneven cases: the tag is trimmed but a corporate name keeps its spaces, a person
  // with only a first name is kept, and one with an empty last name is dropped. Translator and
  // Medium leave no field, a repeated Year gives two, and a source without a tag makes no entry.
  const std::string people =
      "<b:Source><b:Tag> P1 </b:Tag><b:SourceType>Patent</b:SourceType><b:Author><b:Author><b:NameList>" +
      person("<b:First>Jane</b:First>") + person("<b:Last>Doe</b:Last>") + person("<b:Last/>") +
      "</b:NameList></b:Author><b:Editor><b:NameList>" + person("<b:Last>Ed</b:Last>") +
      "</b:NameList></b:Editor><b:Translator><b:NameList>" + person("<b:Last>Tr</b:Last>") +
      "</b:NameList></b:Translator></b:Author><b:Year>2001</b:Year><b:Year>2002</b:Year><b:Medium>x</b:Medium>"
      "</b:Source><b:Source><b:Title>untagged</b:Title></b:Source><b:Source><b:Tag>C</b:Tag><b:Author><b:Author>"
      "<b:Corporate> ACME Lab </b:Corporate></b:Author></b:Author></b:Source>";
  EXPECT_EQ(sources_of({{"customXml/item1.xml", sources(people)}}),
            "'P1' misc :{'author'}(P['Jane and Doe']) :{'editor'}(P['Ed']) :{'year'}(P['2001']) :{'year'}(P['2002']) | "
            "'C' misc :{'author'}(P[' ACME Lab '])");
  // Parts in byte order, property parts and parts without sources never read.
  const auto one = [](const std::string& tag) {
    return sources("<b:Source><b:Tag>" + tag + "</b:Tag><b:SourceType>Book</b:SourceType></b:Source>");
  };
  // Byte order puts item10 before item2, since '1' sorts before '2'. The malformed item3 raises no
  // error because it holds no sources.
  EXPECT_EQ(sources_of({{"customXml/item2.xml", one("Two")},
                        {"customXml/item10.xml", one("Ten")},
                        {"customXml/itemProps1.xml", one("Props")},
                        {"customXml/item3.xml", "<other>not well formed"},
                        {"word/item4.xml", one("Elsewhere")}}),
            "'Ten' book  | 'Two' book ");
  // Unlike a damaged field, which falls back to its shown result, a damaged sources part fails the
  // whole import.
  EXPECT_EQ(sources_of({{"customXml/item1.xml", sources("<b:Source><b:Tag>x</b:Tag><b:Author><b:Author>"
                                                         "<b:Person><b:Last>Open")}}),
            "error: missing or unreadable resource: docx import: unterminated <b:Person>");
  // The column is that of the bad tag's opening bracket: <b:Sources> takes 11 characters and
  // <b:Source> 10, so it stands at 22.
  EXPECT_EQ(sources_of({{"customXml/item1.xml", "<b:Sources><b:Source>< ></b:Source></b:Sources>"}}),
            "error: tei import: empty tag (line 1, column 22)");
}

}  // namespace
}  // namespace nilvo::gemsu
