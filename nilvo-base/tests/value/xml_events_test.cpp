/*
 * Drives `StrictXmlReader` over short literal documents and compares what comes out with expected
 * values. `events_of` pulls events until the end or the first error and flattens each to one
 * string, so a whole parse compares as a vector whose last entry is `eof` or `error`. Tests that
 * need the reader after a failure, or an event's attributes, call `next` themselves. The remaining
 * checks cover looking up an attribute, cutting a name to its local part and resolving a reference
 * by name.
 */
#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nilvo::StrictXmlKind;

// Every event as one short line, up to the end or the error.
std::vector<std::string> events_of(std::string_view text, std::string* error = nullptr) {
  nilvo::StrictXmlReader reader(text);
  std::vector<std::string> out;
  while (true) {
    auto event = reader.next();
    if (!event) {
      // Written only on failure, so a caller that passes an empty string and finds it still empty
      // knows the text was read to its end.
      if (error != nullptr) *error = event.error().message();
      out.push_back("error");
      return out;
    }
    // The first `*` unwraps the result, the second reaches the event it holds.
    const nilvo::StrictXmlEvent& e = **event;
    switch (e.kind) {
      case StrictXmlKind::start: {
        std::string line = "start " + std::string(e.name);
        // Attribute names only; values are left out of the line and tested on their own below.
        for (const auto& attribute : e.attributes) line += " " + std::string(attribute.name);
        // Depth is read after the start tag was taken, so it counts the element itself: in
        // `<a><b>t` the line for `a` says 1 and the one for `b` says 2.
        out.push_back(line + " depth " + std::to_string(reader.depth()));
        break;
      }
      case StrictXmlKind::end:
        out.push_back("end " + std::string(e.name));
        break;
      case StrictXmlKind::empty:
        out.push_back("empty " + std::string(e.name));
        break;
      case StrictXmlKind::text:
        out.push_back("text " + std::string(e.text));
        break;
      case StrictXmlKind::cdata:
        out.push_back("cdata " + std::string(e.text));
        break;
      case StrictXmlKind::reference:
        // `character` is empty for a reference that does not resolve, so `&e;` gives `ref e=`
        // rather than an error, even with `e` declared in the DOCTYPE.
        out.push_back("ref " + std::string(e.name) + "=" + std::string(e.character));
        break;
      case StrictXmlKind::eof:
        out.push_back("eof");
        return out;
    }
  }
}

TEST(XmlEvents, RawNamesReferencesAndSkippedMarkup) {
  const auto events = events_of(
      "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"x\">]><!-- c --><w:p a=\"1\" b='2'>x&amp;&#60;&e;&#xZZ;"
      "<![CDATA[<raw>]]><w:br/></w:p>");
  const std::vector<std::string> expected = {
      "start w:p a b depth 1", "text x", "ref amp=&", "ref #60=<", "ref e=", "ref #xZZ=", "cdata <raw>",
      "empty w:br",            "end w:p", "eof"};
  EXPECT_EQ(events, expected);
}

TEST(XmlEvents, OpenElementsAtTheEndAreNoError) {
  const std::vector<std::string> expected = {"start a depth 1", "start b depth 2", "text t", "eof"};
  EXPECT_EQ(events_of("<a><b>t"), expected);
}

// Tag faults give the offset of the `<` that opens the tag, not of the attribute inside it: in the
// last case `<w:document>` takes 12 bytes and `<w:body>` 8, so the cut tag starts at 20.
TEST(XmlEvents, StrictFaultsCarryTheirOffset) {
  struct Case {
    std::string_view text;
    std::string message;
  };
  const Case cases[] = {
      {"<a></b>", "end tag </b> does not close <a> at byte 3"},
      {"<a/></a>", "end tag </a> without a start tag at byte 4"},
      {"<a x=1/>", "attribute x without a quoted value at byte 0"},
      {"<a x/>", "attribute x without a quoted value at byte 0"},
      {"<a x='1' x='2'/>", "attribute x given twice at byte 0"},
      {"<a>&</a>", "a malformed reference at byte 3"},
      {"<w:document><w:body><w:p", "unclosed start tag at byte 20"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto events = events_of(c.text, &error);
    EXPECT_EQ(events.back(), "error") << c.text;
    EXPECT_EQ(error, c.message) << c.text;
  }
  // An error is answered again; nothing follows it.
  nilvo::StrictXmlReader reader("<a></b><c/>");
  // The first call yields the start of `a`; the second meets `</b>` and fails, and the third must
  // fail too instead of going on to `<c/>`.
  ASSERT_TRUE(reader.next());
  EXPECT_FALSE(reader.next());
  EXPECT_FALSE(reader.next());
}

// A tag of many attributes is checked for a repeated name as a short one is:
// the first name given again is the one named, wherever it stands.
TEST(XmlEvents, RepeatedAttributesOfALongTag) {
  // Builds distinct names, then the tail: `tag(2, " n1='2'")` is `<a n0='1' n1='1' n1='2'/>`, so a
  // repeat comes only from the tail.
  auto tag = [](std::size_t count, std::string_view tail) {
    std::string out = "<a";
    for (std::size_t i = 0; i < count; ++i) out += " n" + std::to_string(i) + "='1'";
    return out + std::string(tail) + "/>";
  };
  // The same answer is wanted at 16, 17 and 100000 attributes. With two repeats in the tail,
  // `n99999` is named since it comes again before `n5` does, though `n5` first appeared earlier.
  struct Case {
    std::string text;
    std::string message;  // empty: read
  } cases[] = {
      {tag(16, ""), ""},
      {tag(17, ""), ""},
      {tag(100000, ""), ""},
      {tag(16, " n3='2'"), "attribute n3 given twice at byte 0"},
      {tag(17, " n3='2'"), "attribute n3 given twice at byte 0"},
      {tag(100000, " n99999='2' n5='2'"), "attribute n99999 given twice at byte 0"},
      {"<a x='1' y='1' x='2' y='2' " + tag(30, "").substr(3), "attribute x given twice at byte 0"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto events = events_of(c.text, &error);
    // The longest inputs run to about a megabyte, so a failure prints just the first 40
    // characters.
    EXPECT_EQ(events.back(), c.message.empty() ? "eof" : "error") << c.text.substr(0, 40);
    EXPECT_EQ(error, c.message) << c.text.substr(0, 40);
  }
}

// The end tag's name is 5000 bytes, yet the whole message must stay under 200.
TEST(XmlEvents, LongNamesAreClippedInMessages) {
  const std::string name(5000, 'n');
  std::string error;
  events_of("<a></" + name + ">", &error);
  EXPECT_LT(error.size(), 200u);
}

TEST(XmlEvents, AttributesAndLocalNames) {
  nilvo::StrictXmlReader reader("<r:x w:val=\"a&amp;b\" w:bad=\"&nbsp;\"/>");
  const auto event = reader.next();
  ASSERT_TRUE(event);
  EXPECT_EQ(nilvo::xml_attribute(**event, "w:val"), "a&b");
  // One reference that does not resolve makes the whole value `nullopt`, the same answer as for an
  // absent attribute. Lookup takes the full prefixed name, hence `val` finds nothing.
  EXPECT_EQ(nilvo::xml_attribute(**event, "w:bad"), std::nullopt);
  EXPECT_EQ(nilvo::xml_attribute(**event, "val"), std::nullopt);
  EXPECT_EQ(nilvo::xml_local_name((*event)->name), "x");
  EXPECT_EQ(nilvo::xml_local_name("plain"), "plain");
}

// Names are passed without `&` and `;`. Only the five predefined names and character numbers
// resolve; 0, numbers past 0x10FFFF and an uppercase `X` give `nullopt`.
TEST(XmlEvents, GeneralReferences) {
  struct Case {
    std::string_view name;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"lt", "<"},          {"gt", ">"},           {"amp", "&"},          {"quot", "\""},       {"apos", "'"},
      {"#60", "<"},         {"#x3C", "<"},         {"#x1F600", "\U0001F600"}, {"nbsp", std::nullopt},
      {"#xZZ", std::nullopt}, {"#0", std::nullopt}, {"#x110000", std::nullopt}, {"", std::nullopt},
      {"lt;gt", std::nullopt}, {"#X3C", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(nilvo::resolve_general_reference(c.name), c.text) << c.name;
}

}  // namespace
