// The adapter operations of the HTML tree: traits, attributes and built-in
// attributes, relation labels, "#" references and references that leave the document.

#include "nilvo-html/src/tree/html_tree.hpp"
#include "nilvo-html/tests/html_fixture.hpp"

#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::doc;

// The first element named `name` in document order.
NodeId first(const HtmlAdapter& a, std::string_view name) {
  for (NodeId id = 1; id < a.tree().nodes.size(); ++id)
    if (a.name(id) == name) return id;
  ADD_FAILURE() << "no " << name;
  return 0;
}

std::vector<std::string> texts(const std::optional<Value>& v) {
  std::vector<std::string> out;
  if (!v || !v->is(ValueTag::List)) {
    out.push_back("<not a list>");
    return out;
  }
  for (const Value& item : v->as_list()) out.push_back(item.as_text());
  return out;
}

TEST(HtmlOperations, Traits) {
  auto a = doc(
      "<table><tr><td>x</td></tr></table><h3>h</h3><a href=''>l</a><a>n</a><span></span><main></main>"
      "<form></form><script></script><h7></h7>");
  using Words = std::vector<std::string>;
  EXPECT_EQ(a->traits(first(*a, "table")), (Words{"block", "tabula"}));
  EXPECT_EQ(a->traits(first(*a, "h3")), (Words{"block", "heading"}));
  EXPECT_EQ(a->traits(first(*a, "a")), (Words{"inline", "link"}));  // an empty href counts
  EXPECT_EQ(a->traits(first(*a, "a") + 1), Words{"inline"});
  for (std::string_view n : {"td", "tr", "tbody", "span", "script", "head", "h7"}) EXPECT_EQ(a->traits(first(*a, n)), Words{"inline"}) << n;
  for (std::string_view n : {"main", "form", "html", "body"}) EXPECT_EQ(a->traits(first(*a, n)), Words{"block"}) << n;
  EXPECT_TRUE(a->traits(0).empty());
  EXPECT_TRUE(a->traits(999).empty());
  EXPECT_TRUE(a->has_trait(first(*a, "table"), "tabula"));
}

TEST(HtmlOperations, AttributesAndBuiltIns) {
  auto a = doc("<a id=i href=h class='a  b\tc'>x</a><p class=''></p><b class=' \xE2\x80\x83 '></b><i>y</i>");
  NodeId link = first(*a, "a");
  EXPECT_EQ(a->field_names(link), (std::vector<std::string>{"id", "href", "class"}));
  EXPECT_EQ(texts(a->metadata(link, "attrs")), (std::vector<std::string>{"class", "href", "id"}));
  EXPECT_EQ(a->metadata(link, "n-attrs")->as_int(), 3);
  EXPECT_EQ(texts(a->metadata(link, "classes")), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(a->metadata(link, "tag")->as_text(), "a");
  EXPECT_EQ(a->property(link, "href")->as_text(), "h");
  EXPECT_FALSE(a->property(link, "rel").has_value());
  EXPECT_FALSE(a->property(link, "HREF").has_value());
  EXPECT_FALSE(a->metadata(link, "other").has_value());
  // Attributes are read one by one, never as pairs.
  EXPECT_TRUE(a->properties(link).empty());

  EXPECT_TRUE(texts(a->metadata(first(*a, "p"), "classes")).empty());
  // An em space is white space too.
  EXPECT_TRUE(texts(a->metadata(first(*a, "b"), "classes")).empty());
  EXPECT_FALSE(a->metadata(first(*a, "i"), "classes").has_value());
  EXPECT_TRUE(texts(a->metadata(first(*a, "i"), "attrs")).empty());

  EXPECT_FALSE(a->metadata(0, "tag").has_value());
  EXPECT_EQ(a->metadata(0, "n-attrs")->as_int(), 0);
  EXPECT_TRUE(a->field_names(0).empty());
  EXPECT_EQ(a->default_value(first(*a, "i"))->as_text(), "y");
  EXPECT_EQ(a->default_value(0)->as_text(), "xy");
  EXPECT_FALSE(a->metadata(999, "n-attrs").has_value());
  EXPECT_TRUE(a->metadata_names(link).empty());
  EXPECT_TRUE(a->defines_references());
  EXPECT_EQ(a->may_link(0, link), std::optional<bool>(true));
}

TEST(HtmlOperations, ReferencePropertyAndRelationLabel) {
  auto a = doc(
      "<img src=i><iframe src=f></iframe><link href=l rel=' next '><a>x</a><area href=r>"
      "<span rel=next href=s></span><b rel='' href=e></b>");
  EXPECT_FALSE(a->reference_property(first(*a, "img")).has_value());
  EXPECT_EQ(a->reference_property(first(*a, "iframe")), "src");
  EXPECT_EQ(a->reference_property(first(*a, "link")), "href");
  EXPECT_EQ(a->reference_property(first(*a, "area")), "href");
  EXPECT_FALSE(a->reference_property(first(*a, "a")).has_value());
  EXPECT_FALSE(a->reference_property(first(*a, "span")).has_value());

  EXPECT_EQ(a->reference_label_of(first(*a, "link"), "href"), "next");
  EXPECT_FALSE(a->reference_label_of(first(*a, "link"), "src").has_value());
  // The element's name is not looked at; an empty rel gives none.
  EXPECT_EQ(a->reference_label_of(first(*a, "span"), "href"), "next");
  EXPECT_FALSE(a->reference_label_of(first(*a, "b"), "href").has_value());
  EXPECT_TRUE(a->links(first(*a, "link")).empty());
}

TEST(HtmlOperations, FragmentReferences) {
  auto a = doc("<p id=s>1</p><p id=s>2</p><p id=''>3</p><p id='a b'>4</p>"
               "<a href='#s'></a><a href='#'></a><a href='s'></a><a href='#nope'></a><a href=''></a><a href='#a%20b'></a>");
  const auto& ids = a->tree().ids;
  std::vector<NodeId> links;
  for (NodeId id = 1; id < a->tree().nodes.size(); ++id)
    if (a->name(id) == "a") links.push_back(id);
  ASSERT_EQ(links.size(), 6u);
  EXPECT_EQ(a->resolve(links[0], "href", std::nullopt), ids.at("s"));
  EXPECT_EQ(a->node_text(*a->resolve(links[0], "href", std::nullopt)), "1");
  EXPECT_EQ(a->resolve(links[1], "href", std::nullopt), ids.at(""));
  EXPECT_FALSE(a->resolve(links[2], "href", std::nullopt).has_value());
  EXPECT_FALSE(a->resolve(links[3], "href", std::nullopt).has_value());
  EXPECT_FALSE(a->resolve(links[4], "href", std::nullopt).has_value());
  // No percent-decoding.
  EXPECT_FALSE(a->resolve(links[5], "href", std::nullopt).has_value());
  EXPECT_FALSE(a->resolve_fragment(0, "a%20b").has_value());
  EXPECT_EQ(a->resolve_fragment(0, "a b"), ids.at("a b"));
  EXPECT_FALSE(a->resolve_fragment(0, " s").has_value());

  // With no id anywhere, "#" finds nothing.
  auto b = doc("<a href='#'></a>");
  EXPECT_FALSE(b->resolve(first(*b, "a"), "href", std::nullopt).has_value());
  EXPECT_FALSE(b->resolve_fragment(0, "").has_value());
}

TEST(HtmlOperations, ExternalReferences) {
  struct Case {
    std::string_view href;
    std::optional<ExternalReference> expected;
  };
  using R = ExternalReference;
  const Case cases[] = {
      {"docs/a.html#s", R{"docs/a.html", "s"}},
      {"docs/a.html#", R{"docs/a.html", std::nullopt}},
      {"HTTPS://Example.COM/x#f", R{"https://example.com/x", "f"}},
      {"http://example.com", R{"http://example.com/", std::nullopt}},
      {"  ../up.html \n", R{"../up.html", std::nullopt}},
      {"?q=1", R{"?q=1", std::nullopt}},
      {"//cdn.example/x.js", R{"//cdn.example/x.js", std::nullopt}},
      {"#s", std::nullopt},
      {"  ", std::nullopt},
      {"mailto:a@b.c", std::nullopt},
      {"javascript:void(0)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"ftp://example.com/x", std::nullopt},
      {"C:\\x\\y.html", std::nullopt},
      // A scheme is there, so the failure is not a relative reference.
      {"http://example.com:99999/", std::nullopt},
      {"https://exa mple.com/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.href));
    std::string html = "<a href=\"" + std::string(c.href) + "\"></a>";
    auto a = doc(html);
    EXPECT_EQ(a->external_reference(first(*a, "a"), "href", std::nullopt), c.expected);
  }
  auto a = doc("<a></a><img src=' pic.png '>");
  EXPECT_FALSE(a->external_reference(first(*a, "a"), "href", std::nullopt).has_value());
  EXPECT_EQ(a->external_reference(first(*a, "img"), "src", std::nullopt), (R{"pic.png", std::nullopt}));
}

TEST(HtmlOperations, RelationFilter) {
  auto a = doc("<link rel='Stylesheet preload' href=s.css src=x.js><link href=t.css>");
  NodeId styled = first(*a, "link");
  NodeId plain = styled + 1;
  const ExternalReference css{"s.css", std::nullopt};
  EXPECT_EQ(a->external_reference(styled, "href", "stylesheet"), css);
  EXPECT_EQ(a->external_reference(styled, "href", "PRELOAD"), css);
  EXPECT_FALSE(a->external_reference(styled, "href", "icon").has_value());
  EXPECT_EQ(a->external_reference(styled, "href", "*"), css);
  EXPECT_EQ(a->external_reference(styled, "href", std::nullopt), css);
  // The filter touches only "href".
  EXPECT_EQ(a->external_reference(styled, "src", "icon"), (ExternalReference{"x.js", std::nullopt}));
  EXPECT_FALSE(a->external_reference(plain, "href", "stylesheet").has_value());
  EXPECT_TRUE(rel_matches(a->tree(), plain, "*"));
  EXPECT_FALSE(rel_matches(a->tree(), styled, "style"));

  auto b = doc("<p id=x></p><a rel=next href='#x'></a>");
  EXPECT_EQ(b->resolve(first(*b, "a"), "href", "Next"), first(*b, "p"));
  EXPECT_FALSE(b->resolve(first(*b, "a"), "href", "prev").has_value());
}

TEST(HtmlOperations, CountEstimateOverElements) {
  auto a = doc("<ul><li>1</li><li>2</li><li><b>3</b></li></ul>");
  ChildStep step;
  step.name = "li";
  std::vector<std::string> path{"html", "body", "ul"};
  auto e = a->estimate_step(path, step);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->nodes.low, 3u);
  EXPECT_EQ(e->nodes.high, 3u);
  ChildStep all;
  all.descendant = true;
  std::vector<std::string> body{"html", "body"};
  auto d = a->estimate_step(body, all);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->nodes.low, 5u);  // ul, three li, b
  // A segment that selects no single element gives no estimate.
  std::vector<std::string> missing{"html", "div"};
  EXPECT_FALSE(a->estimate_step(missing, step).has_value());
  EXPECT_EQ(html_children_named(a->tree(), first(*a, "ul"), "li").size(), 3u);
}

}  // namespace
}  // namespace nilvo
