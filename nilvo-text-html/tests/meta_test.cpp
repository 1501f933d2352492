#include "nilvo-text-html/src/html/html.hpp"
#include "nilvo-text-html/src/meta/meta.hpp"
#include "nilvo-text/src/refs/refs.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;

TextMetadata metadata_of(std::string_view html) {
  auto document = parse_html_document(html);
  EXPECT_TRUE(document.has_value());
  return document ? read_html_metadata((*document)->tree()) : TextMetadata{};
}

std::string field(const std::optional<std::string>& text) { return text.value_or("-"); }

std::string instant_field(const std::optional<Value>& value) {
  if (!value) return "-";
  if (value->tag() != ValueTag::Instant) return "not an instant";
  const Instant& at = value->as_instant();
  return std::to_string(at.seconds) + (at.offset ? " " + std::to_string(*at.offset) : "");
}

struct MetaCase {
  std::string head;
  Entries entries;
  std::vector<std::string> fields;  // title, description, author, subject, published, modified
  std::vector<std::string> tags;
};

TEST(HtmlMetadata, EntriesAndFields) {
  const MetaCase cases[] = {
      // A white-space title sets none: the fallback keys apply.
      {"<title> </title><meta property='og:title' content='OG'><meta name='schema:name' content='N'>",
       {{"og:title", {"OG"}}, {"schema:name", {"N"}}},
       {"OG", "-", "-", "-", "-", "-"},
       {}},
      {"<title> Two  words </title><meta property='og:title' content='OG'>",
       {{"title", {"Two words"}}, {"og:title", {"OG"}}},
       {"Two words", "-", "-", "-", "-", "-"},
       {}},
      // Two keyword metas: two values, three tags (B is b ignoring case).
      {"<meta name='keywords' content='a, b'><meta name='Keywords' content='x'><meta name='keywords' content='B, c'>",
       {{"keywords", {"a, b", "B, c"}}, {"Keywords", {"x"}}},
       {"-", "-", "-", "-", "-", "-"},
       {"a", "b", "c", "x"}},
      // Name before property; neither: skipped; a capital Description still found.
      {"<meta name='author' property='og:x' content='Ann'><meta content='lost'>"
       "<meta name='Description' content='Said'><meta name='description' content='said too'>",
       {{"author", {"Ann"}}, {"Description", {"Said"}}, {"description", {"said too"}}},
       {"-", "Said", "Ann", "-", "-", "-"},
       {}},
      // JSON-LD: an array of two objects; "@context" never pushed; nested author.
      {R"(<script type="application/ld+json">[{"@context":"https://schema.org","@type":"Article","headline":"One",
          "author":{"name":"Bea","url":"u","knows":{"x":1},"ids":[1]},"articleSection":"News"},
          {"@type":"Article","headline":"Two","keywords":["k1, k2","K1"]}]</script>)",
       {{"schema:@type", {"Article", "Article"}},
        {"schema:headline", {"One", "Two"}},
        {"schema:author.name", {"Bea"}},
        {"schema:author.url", {"u"}},
        {"schema:articleSection", {"News"}},
        {"schema:keywords", {"k1, k2", "K1"}}},
       {"One", "-", "Bea", "News", "-", "-"},
       {"k1", "k2"}},
      // Scalars as the JSON reader writes them; null gives nothing; bad JSON is ignored.
      {R"(<script type="application/ld+json">{"n":3,"r":2.5,"t":true,"f":false,"z":null,"s":"","a":[[1,[2]]]}</script>)"
       R"(<script type="application/ld+json">{"broken": </script><script type="application/json">{"x":1}</script>)",
       {{"schema:n", {"3"}}, {"schema:r", {"2.5"}}, {"schema:t", {"true"}}, {"schema:f", {"false"}},
        {"schema:a", {"1", "2"}}},
       {"-", "-", "-", "-", "-", "-"},
       {}},
      // A date alone is that midnight without offset; an unreadable first
      // candidate leaves the field empty even when a later one reads.
      {"<meta property='article:published_time' content='2024-05-01'>"
       "<meta name='article:modified_time' content='2024-05-02T10:30:00+02:00'>",
       {{"article:published_time", {"2024-05-01"}}, {"article:modified_time", {"2024-05-02T10:30:00+02:00"}}},
       {"-", "-", "-", "-", "1714521600", "1714638600 120"},
       {}},
      {"<meta name='dc.date' content='2024-05-01'><meta property='article:published_time' content='May 1st'>",
       {{"dc.date", {"2024-05-01"}}, {"article:published_time", {"May 1st"}}},
       {"-", "-", "-", "-", "-", "-"},
       {}},
      {"<meta name='DC.date' content=' 2024-05-01 '>",
       {{"DC.date", {"2024-05-01"}}},
       {"-", "-", "-", "-", "1714521600", "-"},
       {}},
      // Tag links anywhere, article tags, and the order of the candidates.
      {"<meta property='article:tag' content='Zeta'><meta name='keywords' content='zeta,,eta'></head>"
       "<body><a rel='nofollow tag' href='/t/1'> Rust  lang </a><a rel='tags'>no</a><a rel='tag'></a>",
       {{"article:tag", {"Zeta"}}, {"keywords", {"zeta,,eta"}}, {"rel:tag", {"Rust lang"}}},
       {"-", "-", "-", "-", "-", "-"},
       {"zeta", "eta", "Rust lang"}},
  };
  for (const MetaCase& c : cases) {
    const TextMetadata m = metadata_of("<html><head>" + c.head + "</head><body></body></html>");
    EXPECT_EQ(m.entries, c.entries) << c.head;
    const std::vector<std::string> fields{field(m.title),    field(m.description),      field(m.author),
                                          field(m.category), instant_field(m.published), instant_field(m.modified)};
    EXPECT_EQ(fields, c.fields) << c.head;
    EXPECT_EQ(m.tags, c.tags) << c.head;
  }
}

TEST(HtmlMetadata, LanguageCanonicalAndSelectorsExact) {
  const TextMetadata m = metadata_of(
      "<html lang=' en '><head><link rel='canonical'><link rel='canonical' href='https://a.org/x'>"
      "<link rel='canonical' href='https://b.org/'><link rel='Canonical' href='https://c.org/'>"
      "<script type='application/LD+json'>{\"a\":1}</script></head>"
      "<body><title>body title</title><meta name='m' content='v'></body></html>");
  // The first canonical link has no href; an empty base-like title in the body is no title.
  const Entries expected{{"lang", {"en"}}, {"canonical", {"https://a.org/x"}}, {"m", {"v"}}};
  EXPECT_EQ(m.entries, expected);
  EXPECT_FALSE(m.title);
}

TEST(HtmlMetadata, RootPropertiesOfTheModel) {
  auto model = html_text("<html lang='de'><head><title>T</title><meta name='keywords' content='a, b'>"
                         "<meta name='author' content='Ann'></head><body><p>x</p></body></html>");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->metadata.title, std::optional<std::string>("T"));
  EXPECT_EQ(model->metadata.tags, (std::vector<std::string>{"a", "b"}));
  const auto lang = metadata_value(model->metadata.entries, "lang");
  ASSERT_TRUE(lang && lang->tag() == ValueTag::Text);
  EXPECT_EQ(lang->as_text(), "de");
}

TEST(HtmlMetadata, ManyDistinctKeysAndTagsStayLinear) {
  // 20,000 distinct meta names and tag links and a 20,000-member JSON-LD
  // object: each push a probe, not a scan (a scan would be 10^8 compares each).
  std::string html = "<head>";
  std::string json = "{";
  for (int i = 0; i < 20000; ++i) {
    html += "<meta name='k" + std::to_string(i) + "' content='v'>";
    json += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
  }
  html += "<script type='application/ld+json'>" + json + "}</script></head><body>";
  for (int i = 0; i < 20000; ++i) html += "<a rel='tag'>t" + std::to_string(i) + "</a>";
  const TextMetadata m = metadata_of(html);
  EXPECT_EQ(m.entries.size(), 40001u);
  EXPECT_EQ(m.tags.size(), 20000u);
  ASSERT_EQ(m.entries[20000].first, "rel:tag");
  EXPECT_EQ(m.entries[20000].second.size(), 20000u);
}

TEST(HtmlMetadata, NestedTagLinksReadWithinOnePass) {
  // Table cells let the parser nest links: 3,000 levels would read 4.5 million
  // nodes text by text; the tag texts stop at a bound linear in the page.
  std::string html = "<body>";
  for (int i = 0; i < 3000; ++i) html += "<a rel='tag'>w<table><tr><td>";
  const TextMetadata m = metadata_of(html);
  ASSERT_FALSE(m.entries.empty());
  EXPECT_EQ(m.entries.back().first, "rel:tag");
  EXPECT_LT(m.entries.back().second.size(), 3000u);
  EXPECT_GT(m.entries.back().second.size(), 10u);
}

// ---- URLs -------------------------------------------------------------------

struct UrlCase {
  std::string head;
  std::string document_url;  // "-" for none
  std::string base_url;
};

std::string url_text(const std::optional<Url>& url) { return url ? serialize_url(*url) : "-"; }

TEST(HtmlUrls, DocumentAndBaseUrls) {
  const UrlCase cases[] = {
      {"<base href='../docs/'><link rel='canonical' href='https://ex.org/a/b/page'>", "https://ex.org/a/b/page",
       "https://ex.org/a/docs/"},
      {"<base href='docs/'>", "-", "-"},
      {"<base href='docs/'><link rel='canonical' href='/relative'>", "-", "-"},
      {"<base href=' https://cdn.org/x/ '>", "-", "https://cdn.org/x/"},
      {"<base><base href=''><base href='https://b.org/'>", "-", "-"},
      // Only the first canonical link with an href counts.
      {"<link rel='canonical' href='https://one.org/'><link rel='canonical' href='https://two.org/'>",
       "https://one.org/", "-"},
      // A canonical link and a meta named "canonical": two values, no document URL.
      {"<link rel='canonical' href='https://one.org/'><meta name='canonical' content='https://two.org/'>", "-", "-"},
      {"<link rel='canonical' href='javascript:alert(1)'><base href='x'>", "javascript:alert(1)", "-"},
  };
  for (const UrlCase& c : cases) {
    auto model = html_text("<html><head>" + c.head + "</head><body><p>x</p></body></html>");
    ASSERT_TRUE(model);
    EXPECT_EQ(url_text(model->base_url), c.document_url) << c.head;
    EXPECT_EQ(url_text(model->base_href), c.base_url) << c.head;
  }
}

TEST(HtmlUrls, RelativeRefsResolveAgainstTheBase) {
  auto model = html_text(
      "<html><head><link rel='canonical' href='https://ex.org/blog/post'><base href='/static/'></head><body>"
      "<p><a href='img/a.png#top'>a</a> <a href='javascript:alert(1)'>b</a> <a href='file:///etc/passwd'>c</a>"
      " <a href='https://other.org/z'>d</a> <a href='#here'>e</a></p></body></html>");
  ASSERT_TRUE(model);
  std::vector<std::string> resolved;
  for (std::uint64_t at = 0; at < model->blocks.size(); ++at) {
    if (model->blocks[at].kind != TextBlockKind::ref) continue;
    const auto reference = text_resolve_ref(*model, block_node(at), "target", std::nullopt);
    resolved.push_back(reference ? reference->document + "|" + reference->fragment.value_or("-") : "-");
  }
  EXPECT_EQ(resolved, (std::vector<std::string>{"https://ex.org/static/img/a.png|top", "-", "-",
                                                "https://other.org/z|-", "-"}));
}

}  // namespace
}  // namespace nilvo
