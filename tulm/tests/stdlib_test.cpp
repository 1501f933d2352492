/*
 * Holds the built-in type libraries to their expected contents and tries the patterns of their
 * types on sample values. A helper finds a definition, compiles the patterns among its own items
 * and runs them, leaving ranges, lengths and enumerations aside. Small tables cover the edge cases
 * by hand, and two data files bring verdicts from Python for IPv6 hosts and date-times. The hosts
 * must agree in both directions, the date-times only where a shape accepts the value.
 */
#include "tulm/src/rex/rex.hpp"
#include "tulm/src/stdlib/stdlib.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace nilvo {
namespace {

// The reference stays usable after the call because it points into the loaded library, a single
// object shared by the process, and not into a copy.
const TypeDefinition& definition_of(std::string_view library, std::string_view type) {
  const TypeLibrary* loaded = std_library(library);
  EXPECT_NE(loaded, nullptr) << library;
  const auto found = loaded->definitions.find(type);
  EXPECT_NE(found, loaded->definitions.end()) << library << "/" << type;
  return found->second;
}

// Whether every pattern of the type's own items matches (the shape alone;
// enumerations, ranges and lengths are the schema checks').
bool shape_matches(std::string_view library, std::string_view type, std::string_view value) {
  const TypeDefinition& definition = definition_of(library, type);
  bool any = false;
  for (const ConstraintItem& item : definition.constraints) {
    const auto* pattern = std::get_if<ConstraintItem::Pattern>(&item.item);
    if (pattern == nullptr) continue;
    any = true;
    const auto compiled = compile_type_pattern(pattern->body);
    EXPECT_TRUE(compiled) << type << ": " << pattern->body;
    if (!compiled || !type_pattern_is_match(*compiled, value)) return false;
  }
  // Without a pattern the loop would end in true with nothing tested. This catches a row for a
  // type such as std/num/inf, which is an enumeration, or one of std/enc, whose pattern sits in
  // its base b64.
  EXPECT_TRUE(any) << type << " has no pattern";
  return true;
}

TEST(StdLibraries, EachLoadsOnceByItsName) {
  // The type names must stand in alphabetical order, because they are compared as a sequence with
  // the order in which the definitions are walked.
  const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> contents = {
      {"std/core", {"b64", "bool", "float", "int", "null", "text"}},
      {"std/enc", {"bin", "csv", "html", "json", "md", "plain", "toml", "xml", "yaml"}},
      {"std/net", {"email", "hostname", "port", "uri", "url"}},
      {"std/num", {"inf", "nan"}},
      {"std/math", {"complex"}},
      {"std/time", {"date", "datetime", "localdatetime", "time"}},
  };
  for (const auto& [name, types] : contents) {
    const TypeLibrary* library = std_library(name);
    ASSERT_NE(library, nullptr) << name;
    EXPECT_EQ(library->name, name);
    EXPECT_EQ(library, find_std_type_library(name)) << "one value per process";
    std::vector<std::string_view> defined;
    for (const auto& entry : library->definitions) defined.push_back(entry.first);
    EXPECT_EQ(defined, types) << name;
  }
  // Every std/enc type derives from b64 and adds nothing.
  for (const auto& [type, definition] : std_library("std/enc")->definitions) {
    ASSERT_EQ(definition.constraints.size(), 1U) << type;
    const auto* base = std::get_if<ConstraintItem::BaseAnnotation>(&definition.constraints[0].item);
    ASSERT_NE(base, nullptr) << type;
    EXPECT_EQ(base->annotation->type_name, "b64");
  }
  EXPECT_EQ(std_library("std/num")->definitions.at("inf").constraints[0],
            (ConstraintItem{ConstraintItem::Enumeration{{"inf", "-inf"}}}));
  // The lookup takes the exact library name: a path that includes a type, a bare std, another
  // letter case and a trailing blank all give null.
  for (const char* other : {"std/net/uri", "std", "Std/core", "std/core ", "acme/units", ""})
    EXPECT_EQ(std_library(other), nullptr) << other;
}

TEST(StdLibraries, Shapes) {
  struct Case {
    std::string_view library, type, value;
    bool matches;
  };
  const std::string long_label(63, 'a');
  const Case cases[] = {
      {"std/core", "int", "7", true},         {"std/core", "int", "-0", true},
      {"std/core", "int", "007", true},       {"std/core", "int", "1.5", false},
      {"std/core", "float", "1.", false},     {"std/core", "float", ".5", true},
      {"std/core", "float", "5", true},       {"std/core", "float", "1e3", true},
      {"std/core", "float", "inf", false},    {"std/core", "null", "", true},
      {"std/core", "null", " ", false},       {"std/core", "b64", "YQ", true},
      {"std/core", "b64", "", true},          {"std/core", "b64", "Y", false},
      {"std/core", "b64", "YQ=", false},      {"std/core", "b64", "YWJj-_", true},
      {"std/math", "complex", "1+2i", true},  {"std/math", "complex", "-1.5e3-2i", true},
      {"std/math", "complex", "1+i", false},  {"std/math", "complex", "2i", false},
      {"std/time", "datetime", "2026-07-03T21:00:00Z", true},
      {"std/time", "localdatetime", "2026-07-03T21:00:00Z", false},
      {"std/time", "datetime", "2026-07-03 21:00:00+02:00", true},
      {"std/time", "time", "21:00:00.5", true},
      {"std/time", "date", "2026-07-03", true},
      {"std/net", "hostname", "a.b", true},   {"std/net", "hostname", "-a.b", false},
      {"std/net", "hostname", "a-.b", false}, {"std/net", "uri", "isbn:0", true},
      {"std/net", "url", "isbn:0", false},
      {"std/net", "uri", "https://u:p@[2001:db8::7]:8080/a/b%20c?q=1&r#frag", true},
      {"std/net", "url", "https://u:p@[2001:db8::7]:8080/a/b%20c?q=1&r#frag", true},
      {"std/net", "url", "http://192.168.0.1/", true},
      {"std/net", "url", "http://[v1.fe]/", true},
      {"std/net", "uri", "http://[::1", false},
      {"std/net", "uri", "a b:c", false},
      {"std/net", "uri", "x:%zz", false},
      {"std/net", "uri", "mailto:a@b.c", true},
      {"std/net", "url", "file:///etc", true},
      {"std/net", "email", "o'neil+x@example.com", true},
      {"std/net", "email", "a@-b.com", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shape_matches(c.library, c.type, c.value), c.matches) << c.type << " " << c.value;
  EXPECT_TRUE(shape_matches("std/net", "hostname", long_label + "." + long_label));
  // One more character makes a label of 64, over the limit of 63, although the whole name is
  // shorter than the accepted one above.
  EXPECT_FALSE(shape_matches("std/net", "hostname", long_label + "a"));
}

std::vector<std::pair<std::string, std::string>> read_table(const std::string& file) {
  std::ifstream in(std::string(NILVO_SOURCE_DIR) + "/tulm/tests/data/" + file);
  EXPECT_TRUE(in) << file;
  std::vector<std::pair<std::string, std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    // The row is split at its first tab, with the verdict before it and the value after it, kept
    // whole.
    const auto tab = line.find('\t');
    rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return rows;
}

// Hosts in brackets against Python's ipaddress verdicts: the nine forms, the
// dotted tail, and what breaks them.
TEST(StdLibraries, Ipv6HostsAgreeWithPython) {
  const auto rows = read_table("ipv6_hosts.tsv");
  // A missing or shortened file would give few rows or none, and the loop would then pass without
  // a real comparison.
  ASSERT_GT(rows.size(), 300U);
  for (const auto& [verdict, host] : rows) {
    // The host is tried inside a complete url, so the brackets, port, path, query and fragment
    // around it have to fit as well.
    const std::string url = "http://[" + host + "]:80/p?q#f";
    EXPECT_EQ(shape_matches("std/net", "url", url), verdict == "valid") << host;
  }
}

// What the time shapes accept, Python's ISO readers read the same way.
TEST(StdLibraries, DateTimesAgreeWithPython) {
  const auto rows = read_table("datetimes.tsv");
  ASSERT_GT(rows.size(), 15U);
  for (const auto& [verdict, value] : rows) {
    // The four checks are independent, since one value may fit several shapes. A value that a
    // shape refuses is not compared, so Python may read more forms than the shapes accept, but not
    // fewer.
    if (shape_matches("std/time", "datetime", value)) EXPECT_TRUE(verdict.starts_with("aware")) << value;
    if (shape_matches("std/time", "localdatetime", value)) EXPECT_TRUE(verdict.starts_with("naive,-")) << value;
    if (shape_matches("std/time", "date", value)) EXPECT_NE(verdict.find("date"), std::string::npos) << value;
    if (shape_matches("std/time", "time", value)) EXPECT_TRUE(verdict.ends_with("time")) << value;
  }
}

}  // namespace
}  // namespace nilvo
