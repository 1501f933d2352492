/*
 * Exercises the URL helpers: mapping page addresses to stored paths, listing the paths that may
 * hold a page, reading canonical links, and deciding when a relative reference can be resolved
 * once for a whole folder. Most checks are tables of text, turned into values by two small
 * helpers. The folder test first checks which bases share a key. It then compares how accepted
 * references resolve against those bases, from a table and from random strings.
 */
#include "nilvo-web/src/url/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// A text that does not parse fails the test but still yields an empty Url, so the caller can go
// on.
Url url(std::string_view text) {
  auto parsed = parse_url(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Url{});
}

// Only the head varies between the cases. The result is the serialized URL, so expectations are
// written in normalized form and not as the href was typed.
std::optional<std::string> canonical_of(std::string_view head) {
  auto document = parse_html_document("<html><head>" + std::string(head) + "</head><body></body></html>");
  EXPECT_TRUE(document);
  auto link = canonical_link((*document)->tree());
  if (!link) return std::nullopt;
  return serialize_url(*link);
}

TEST(StoredPath, MapsPageUrlsBelowTheBase) {
  struct Case {
    std::string_view page;
    std::string_view base;
    std::optional<std::string> want;
  };
  const std::string_view wiki = "https://w.example/wiki/";
  const std::vector<Case> cases = {
      {"https://w.example/wiki/", wiki, "index.html"},
      {"https://w.example/wiki", wiki, "index.html"},
      {"https://w.example/wiki/A%20B", wiki, "A B"},
      {"https://w.example/wiki/A/B/", wiki, "A/B/index.html"},
      {"https://w.example/wikipedia/X", wiki, "pedia/X"},  // characters, not segments
      {"https://w.example/other/A", wiki, std::nullopt},
      {"http://w.example/wiki/A", wiki, std::nullopt},
      {"https://w.example:8443/wiki/A", wiki, "A"},
      {"https://w.example/wiki/A?x=1#f", wiki, "A"},
      {"https://other.example/wiki/A", wiki, std::nullopt},
      {"https://w.example/x/y.html", "https://w.example/", "x/y.html"},
      {"https://w.example/a%20b/c", "https://w.example/a%20b/", std::nullopt},  // the base stays encoded
      {"https://w.example/wiki/%FF", wiki, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stored_path_for_url(url(c.page), url(c.base)), c.want) << c.page << " under " << c.base;
}

TEST(PathCandidates, AddsTheFormsThatMayHoldAPath) {
  using List = std::vector<std::string>;
  EXPECT_EQ(path_candidates("A"), (List{"A", "A.html", "A/index.html"}));
  // An index page may also be stored under the name of its directory. A bare index.html has no
  // directory to name, so it stays the only candidate.
  EXPECT_EQ(path_candidates("A/index.html"), (List{"A/index.html", "A"}));
  EXPECT_EQ(path_candidates("index.html"), (List{"index.html"}));
  // The dot in b.c belongs to a directory; only the last segment decides whether a path has an
  // extension.
  EXPECT_EQ(path_candidates("a/b.c/d"), (List{"a/b.c/d", "a/b.c/d.html", "a/b.c/d/index.html"}));
  EXPECT_EQ(path_candidates("a/b.htm"), (List{"a/b.htm"}));
}

TEST(PageUrlHelpers, HtmlNamesTextListsAndPositions) {
  // The extension is matched without regard to case, and the name is returned as it was given.
  EXPECT_EQ(first_html_name({"notes.txt", "Page.HTM", "b.html"}), "Page.HTM");
  EXPECT_EQ(first_html_name({"x", ".htm"}), ".htm");
  EXPECT_EQ(first_html_name({"a.txt", "b.html.bak"}), std::nullopt);

  const std::vector<std::string> names = {"a", "b"};
  const Value list = text_list_value(names);
  ASSERT_TRUE(list.is(ValueTag::List));
  ASSERT_EQ(list.as_list().size(), 2u);
  EXPECT_EQ(list.as_list()[1].as_text(), "b");

  const std::vector<std::int64_t> ids = {5, 7, 5};
  // Positions count from 0, and a repeated id keeps its last one: 5 stands at 0 and at 2 and maps
  // to 2.
  const IdPositions positions = id_positions(ids);
  EXPECT_EQ(positions.size(), 2u);
  EXPECT_EQ(positions.at(5), 2u);
  EXPECT_EQ(positions.at(7), 1u);
}

TEST(CanonicalLink, FirstMatchingElementOnly) {
  // Spaces around the href are dropped, and an address that starts with two slashes gets https.
  EXPECT_EQ(canonical_of(R"(<link rel="canonical" href="  //host/p  ">)"), "https://host/p");
  // The first canonical link has no href: the later one is not looked at.
  EXPECT_EQ(canonical_of(R"(<link rel="canonical"><link rel="canonical" href="https://a.example/x">)"
                         R"(<link rel="dc:isVersionOf" href="https://b.example/y">)"),
            "https://b.example/y");
  // A relative href does not count as a canonical address, so the other rel value is tried;
  // without one there is no result.
  EXPECT_EQ(canonical_of(R"(<link rel="canonical" href="relative/p">)"
                         R"(<link rel="dc:isVersionOf" href="https://b.example/y">)"),
            "https://b.example/y");
  EXPECT_EQ(canonical_of(R"(<link rel="canonical" href="relative/p">)"), std::nullopt);
  // The rel value is compared as a whole, so a list of words that includes canonical does not
  // match.
  EXPECT_EQ(canonical_of(R"(<link rel="canonical alternate" href="https://a.example/">)"), std::nullopt);
  EXPECT_EQ(canonical_of(R"(<title>x</title>)"), std::nullopt);
}

// The build shares a folder reference's resolution among the pages of a
// folder: against every base with one key it must resolve alike. Checked on
// a table and on random references; the references it refuses do differ.
TEST(FolderReferences, ResolveAlikeAgainstEveryBaseOfTheFolder) {
  // The bases of a row differ only behind the last slash of the path or in spelling that parsing
  // evens out, such as HTTP and W.example. The first base stands for its row in the comparisons
  // below.
  const std::vector<std::vector<std::string_view>> folders = {
      {"https://w.example/wiki/A", "https://w.example/wiki/B?x=1#f", "https://w.example/wiki/", "https://w.example/wiki/%41"},
      {"http://u:p@w.example:8080/a/b/c", "http://u:p@w.example:8080/a/b/", "HTTP://u:p@W.example:8080/a/b/d.html"},
      {"https://w.example/", "https://w.example", "https://w.example/?q"},
      {"ws://h/x/y", "ws://h/x/z#top"},
  };
  std::vector<std::string> keys;
  for (const auto& folder : folders) {
    const auto key = url_folder_key(url(folder.front()));
    ASSERT_TRUE(key) << folder.front();
    for (std::string_view base : folder) EXPECT_EQ(url_folder_key(url(base)), key) << base;
    keys.push_back(*key);
  }
  // Two folders with one key would share resolved references that differ between them.
  for (std::size_t a = 0; a < keys.size(); ++a)
    for (std::size_t b = a + 1; b < keys.size(); ++b) EXPECT_NE(keys[a], keys[b]);
  // Some URLs have no key, so a caller must handle the empty result before it shares anything.
  EXPECT_FALSE(url_folder_key(url("file:///C:/a/b")));
  EXPECT_FALSE(url_folder_key(url("mailto:x@y.example")));
  EXPECT_FALSE(url_folder_key(url("x-wiki:/a/b")));

  struct Case {
    std::string_view href;
    bool folder;
  };
  // Refused are references that take more or less from the base than its folder, that hold a colon
  // anywhere, or that hold characters the URL parser strips, such as a leading space or a tab.
  // P?a:b shows that the test is stricter than needed: a refusal only means that the reference is
  // not shared.
  const std::vector<Case> cases = {
      {"P", true},          {"P#f", true},      {"P?q=1", true},    {"./P", true},      {"../P", true},
      {"../../../../P", true}, {"%2e%2e/P", true}, {".", true},     {"..", true},       {"a/b/", true},
      {"a\\b", true},       {"P%20Q", true},    {"\xC3\xA9t\xC3\xA9", true}, {"a b ", true}, {"\xFF", true},
      {"", false},          {"?q", false},      {"#f", false},      {"/P", false},      {"\\P", false},
      {"//h/P", false},     {"http:P", false},  {"https:", false},  {"x:y", false},     {" P", false},
      {"\x01P", false},     {"P\tQ", false},    {"P\nQ", false},    {"P?a:b", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_folder_reference(c.href), c.folder) << c.href;
    if (!c.folder) continue;
    for (const auto& folder : folders) {
      const Url first = url(folder.front());
      for (std::string_view base : folder) {
        const Url other = url(base);
        // Whole results are compared, so a reference that fails to parse must fail against both
        // bases.
        EXPECT_EQ(parse_url(c.href, &first), parse_url(c.href, &other)) << c.href << " against " << base;
      }
    }
  }
  // What the test refuses matters: these read more of the base than its folder.
  const Url a = url("https://w.example/wiki/A"), b = url("https://w.example/wiki/B?x=1#f");
  // For example, ?q gives /wiki/A?q against the first base and /wiki/B?q against the second.
  for (std::string_view href : {"", "?q", "#f", "https:", "https:?q"}) EXPECT_NE(parse_url(href, &a), parse_url(href, &b)) << href;

  // The fixed seed produces the same references in each run, so a mismatch can be repeated.
  std::mt19937 random(222);
  const std::vector<std::string_view> chunks = {"a", "P", "/", "\\", "?", "#", ".", "..", "%2e", "%2E", ":",
                                                " ", "\t", "\xC3\xA9", "%", "x", "=", "@", "[", "]", "\x01"};
  std::size_t checked = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string href;
    for (std::size_t n = 1 + random() % 6; n > 0; --n) href += chunks[random() % chunks.size()];
    if (!is_folder_reference(href)) continue;
    ++checked;
    for (const auto& folder : folders) {
      const Url first = url(folder.front());
      for (std::string_view base : folder) {
        const Url other = url(base);
        ASSERT_EQ(parse_url(href, &first), parse_url(href, &other)) << href << " against " << base;
      }
    }
  }
  // Refused strings are skipped in the loop. This floor keeps the test from passing when hardly
  // any reference was compared.
  EXPECT_GT(checked, 500u);
}

}  // namespace
}  // namespace nilvo
