/*
 * Checks the character and name rules, the lookups by symbol and by name, and the glossa parser,
 * all against values built in memory. with_sims makes the small Dialektos that the lookup and
 * parser tests search; the lookups read its sims and, for names, its glossae too. The parser test
 * folds a parsed glossa or an error message into one string, so a single table holds accepted and
 * refused texts alike.
 */
#include "gemsu/src/dialektos/dialektos.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::gemsu {
namespace {

// The map key repeats the sim's own symbol, as the tests read the symbol back from the result.
// emplace keeps the first entry if a symbol is listed twice. The fixed name "t" is the one a
// glossa must give in its pair, as in "@=t=>en".
Dialektos with_sims(std::initializer_list<std::pair<std::string, std::string>> symbol_names) {
  Dialektos d;
  d.name = "t";
  for (const auto& [symbol, name] : symbol_names) {
    Sim s;
    s.symbol = symbol;
    s.name = name;
    d.sims.emplace(symbol, s);
  }
  return d;
}

TEST(Names, CharacterAndNameRules) {
  // Even the control character U+0001 is symbolic here; what the next loop bars is letters,
  // digits, whitespace, "@" and the backslash.
  for (char32_t c : {U'#', U'*', U'"', U'|', U'{', U'→', U'\x01', U'~', U'^'}) EXPECT_TRUE(is_symbol_char(c)) << int(c);
  for (char32_t c : {U'a', U'Z', U'7', U'ж', U'٣', U'é', U' ', U'\t', U'\u00A0', U'\u3000', U'@', U'\\'})
    EXPECT_FALSE(is_symbol_char(c)) << int(c);

  struct Row {
    std::string text;
    bool name, sim_name, identifier, alternatives;
  };
  // The columns differ by a few rules. "a--b" is a name but no sim name; "a.b:c_d" is the reverse.
  // "Person" and "2x" are sim names but no identifiers, for the capital and the leading digit.
  // Alternatives are joined by "|", with an optional "^|" in front, and none may be empty: "a|b"
  // passes, "a||b" and "^|" do not.
  const Row rows[] = {
      {"heading-1", true, true, true, true},  {"лицо", true, true, true, true},
      {"", false, false, false, false},       {"-a", false, false, false, false},
      {"a-", false, false, false, false},     {"a--b", true, false, false, false},
      {"a.b:c_d", false, true, false, true},  {"a..b", false, false, false, false},
      {"Person", true, true, false, true},    {"x2", true, true, true, true},
      {"2x", true, true, false, true},        {"../x", false, false, false, false},
      {"a/b", false, false, false, false},    {"a|b", false, false, false, true},
      {"^|a|b", false, false, false, true},   {"^|", false, false, false, false},
      {"a||b", false, false, false, false},   {"ŝi", true, true, true, true},
      {"Ŝi", true, true, false, true},        {"\xff", false, false, false, false},
      {"gv-prosa", true, true, true, true},   {"a.b", false, true, false, true},
      {"Matt_5.3", false, true, false, true}, {"ch:2", false, true, false, true},
      {"note1", true, true, true, true},      {"5.3.", false, false, false, false},
      {"_5", false, false, false, false},     {"глава-1", true, true, true, true},
      {"note-2", true, true, true, true},     {"ä", true, true, true, true},
      {"Sub", true, true, false, true},       {"a_b", false, true, false, true},
      {"a|", false, false, false, false},     {"a", true, true, true, true},
      {"a b", false, false, false, false},    {"a\\b", false, false, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(is_valid_name(r.text), r.name) << r.text;
    EXPECT_EQ(is_valid_sim_name(r.text), r.sim_name) << r.text;
    EXPECT_EQ(is_valid_identifier(r.text), r.identifier) << r.text;
    EXPECT_EQ(is_valid_name_alternatives(r.text), r.alternatives) << r.text;
  }

  // The closing symbol is the opening one reversed; with true its brackets are turned as well:
  // "=<" becomes "<=", then ">=". "><" therefore comes back unchanged. A whole "{name}" group is
  // kept as it stands, while a lone "{" turns into "}".
  EXPECT_EQ(closing_symbol("=<", true), ">=");
  EXPECT_EQ(closing_symbol(":(", true), "):");
  EXPECT_EQ(closing_symbol(">:", false), ":>");
  EXPECT_EQ(closing_symbol("{name}", true), "{name}");
  EXPECT_EQ(closing_symbol("→*", true), "*→");
  EXPECT_EQ(closing_symbol("", true), "");
  EXPECT_EQ(closing_symbol("*/", true), "/*");
  EXPECT_EQ(closing_symbol("><", true), "><");
  EXPECT_EQ(closing_symbol("<", true), ">");
  EXPECT_EQ(closing_symbol("<", false), "<");
  EXPECT_EQ(closing_symbol("{", true), "}");
  EXPECT_EQ(closing_symbol("{x}", false), "{x}");
}

TEST(Lookups, SymbolPrefix) {
  // Some symbols begin others, so the lookup must take the longest match: "###x" fits both "#" and
  // "##" and gives "two".
  const Dialektos d = with_sims({{"#", "one"}, {"##", "two"}, {"=", "eq"}, {"=_", "sub"}, {"-", "d"}, {"--", "dd"}});
  auto name_of = [&](std::string_view text) {
    const Sim* s = sim_by_symbol_prefix(d, text);
    return s ? s->name : std::string("none");
  };
  EXPECT_EQ(name_of("###x"), "two");
  EXPECT_EQ(name_of("=:"), "eq");
  EXPECT_EQ(name_of("=_ title"), "sub");
  EXPECT_EQ(name_of("-----"), "dd");
  for (std::string_view text : {"a#", "7#", " #", "@#", "\\#", "", "*"}) EXPECT_EQ(name_of(text), "none") << text;
}

TEST(Lookups, ByNameAcrossGlossae) {
  Dialektos d = with_sims({{"?:", "prosopon"}, {"?-", "date"}, {"?.", "chora"}, {"?&", "same"}});
  d.glossae["en"] = {{"?:", "person"}, {"?.", "date"}, {"?&", "same"}};
  d.glossae["ru"] = {{"?:", "лицо"}};
  EXPECT_EQ(sim_by_name(d, "person").sim->symbol, "?:");
  EXPECT_EQ(sim_by_name(d, "prosopon").sim->symbol, "?:");
  EXPECT_EQ(sim_by_name(d, "лицо").sim->symbol, "?:");
  // A null sim alone does not tell an unknown name from an ambiguous one; the flag does. Case
  // counts in this lookup.
  EXPECT_EQ(sim_by_name(d, "Person").sim, nullptr);
  EXPECT_FALSE(sim_by_name(d, "Person").ambiguous);
  // "date" is one sim's name and another's translation.
  EXPECT_TRUE(sim_by_name(d, "date").ambiguous);
  EXPECT_EQ(sim_by_name(d, "date").sim, nullptr);
  // Its own name and its translation lead to one symbol.
  EXPECT_FALSE(sim_by_name(d, "same").ambiguous);
  EXPECT_EQ(sim_by_name(d, "same").sim->symbol, "?&");
}

TEST(Lookups, InternName) {
  // A term given exactly wins; otherwise the lower-cased text is looked up among the aliases, so
  // "GE" finds "ge" and gives "gen". What matches neither comes back as it was.
  const Vocabulary books{{"exo", {"ex", "shared"}}, {"gen", {"ge", "genesis", "shared"}}, {"GEN2", {}}};
  EXPECT_EQ(intern_name(books, "gen"), "gen");
  EXPECT_EQ(intern_name(books, "Genesis"), "gen");
  EXPECT_EQ(intern_name(books, "GE"), "gen");
  EXPECT_EQ(intern_name(books, "GEN"), "GEN");  // no alias "gen"
  EXPECT_EQ(intern_name(books, "shared"), "exo");  // the first term in order
  EXPECT_EQ(intern_name(books, "Lev"), "Lev");
}

TEST(Glossae, ParseAndErrors) {
  const Dialektos d = with_sims({{"-:", "addressee"}, {"-=", "salutation"}});
  auto parse = [&](std::string_view text) -> std::string {
    auto g = parse_glossa(text, d, "en");
    if (!g) return g.error().message();
    std::string out;
    // The map's order fixes the output: "-:" comes before "-=". The second symbol ends in "=",
    // hence "-==dear-one".
    for (const auto& [symbol, name] : *g) out += symbol + "=" + name + ";";
    return out;
  };
  const std::string g = "invalid dialektos definition: glossa: ";
  // The accepted texts show what is skipped: a "#!" line, blank lines, "@@/" comments, carriage
  // returns and outer spaces. The rest fail in the order of reading: declaration, pair, then name
  // lines. A name may serve only one symbol, or a lookup by it would have two answers.
  const std::pair<std::string, std::string> rows[] = {
      {"@@@!gemsu-glossa\n@=t=>en\n", ""},
      {"#!x\r\n  @@@!gemsu-glossa  \r\n\n@@/ c\n@=  t =>  en  \n@-: to\n@-=\tdear-one \n", "-:=to;-==dear-one;"},
      {"@@@!gemsu-glossa\n", g + "missing pair declaration"},
      {"@@@!gemsu\n@=t=>en\n", g + "missing `@@@!gemsu-glossa` declaration"},
      {"", g + "missing `@@@!gemsu-glossa` declaration"},
      {"@@@!gemsu-glossa\n@-: to\n", g + "expected the `@=<dialektos>=><lang>` pair, found `@-: to`"},
      {"@@@!gemsu-glossa\n@\n", g + "expected the `@=<dialektos>=><lang>` pair, found `@`"},
      {"@@@!gemsu-glossa\n@=t en\n", g + "malformed pair `@=t en` (expected `=>`)"},
      {"@@@!gemsu-glossa\n@=t=>ru\n", g + "pair `@=t=>ru` does not match `t.en`"},
      {"@@@!gemsu-glossa\n@=t=>en\nx\n", g + "unexpected line: `x`"},
      {"@@@!gemsu-glossa\n@=t=>en\n@-:to\n", g + "malformed name line: `@-:to`"},
      {"@@@!gemsu-glossa\n@=t=>en\n@\n", g + "malformed name line: `@`"},
      {"@@@!gemsu-glossa\n@=t=>en\n@-: bad_name\n",
       g + "name `bad_name` for `-:`: letters, digits, and hyphens only, beginning and ending alphanumeric"},
      {"@@@!gemsu-glossa\n@=t=>en\n@+ plus\n", g + "`+` is not defined in dialektos `t`"},
      {"@@@!gemsu-glossa\n@=t=>en\n@-: to\n@-: for\n", g + "duplicate entry for `-:`"},
      {"@@@!gemsu-glossa\n@=t=>en\n@-: to\n@-= to\n", g + "name `to` is shared by `-:` and `-=`"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(parse(text), expected) << text;
}

}  // namespace
}  // namespace nilvo::gemsu
