/*
 * Checks the document tree from single nodes up to whole texts. Nodes are made by named factories
 * and read back through accessors for their kind, and containers are filled first and then moved
 * into their parent, so a subtree changes hands without being shared. The builder tests reach the
 * same trees through a stream of events, where each call is accepted or refused according to what
 * is open at that moment. The later tests turn trees into compact JSON, look them up by pointer
 * and convert them to Values, often using the compact text as the means of comparison.
 */
#include "nilvo-base/src/value/value.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace nilvo {
namespace {

// A text of `n` bytes, distinct at each place, a zero byte among them.
std::string text_of_size(std::size_t n) {
  std::string s;
  // The zero byte at index 3 catches code that takes a text to end at its first zero. Nine bytes
  // give "abc", a zero and "efghi", which such code would cut to "abc".
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i == 3 ? '\0' : 'a' + i % 26);
  return s;
}

// Texts on both sides of what fits in place (10 bytes for values, 11 for names).
TEST(DocumentModel, TextsKeepEveryByteAcrossTheInPlaceLimit) {
  // Sizes 9 and 10 fit in place for both types, 11 fits only as a name and 12 fits as neither, so
  // the loop meets each pairing of the two limits. Size 0 has no bytes to point at, and 200 is far
  // past both.
  for (std::size_t n : {0u, 1u, 9u, 10u, 11u, 12u, 200u}) {
    const std::string s = text_of_size(n);
    Document str = Document::string(s);
    Document when = Document::date_time(s);
    DocumentText name(s);
    EXPECT_TRUE(str.is(DocumentKind::String));
    EXPECT_TRUE(when.is(DocumentKind::DateTime));
    EXPECT_EQ(str.as_string(), s) << n;
    EXPECT_EQ(when.as_date_time(), s) << n;
    EXPECT_EQ(name.view(), s) << n;
    // A move leaves the source empty and hands the bytes over (the sanitizers see a double free).
    Document moved(std::move(str));
    EXPECT_TRUE(str.is(DocumentKind::Null));
    EXPECT_EQ(moved.as_string(), s) << n;
    DocumentText moved_name;
    // Assignment is a different path from the construction of `moved` above, because the target
    // already exists. Here the target is empty, while the later assignment to `moved` has to
    // replace a text.
    moved_name = std::move(name);
    EXPECT_EQ(name.view(), "");
    EXPECT_EQ(moved_name.view(), s) << n;
    moved = std::move(when);  // frees the string it held
    EXPECT_EQ(moved.as_date_time(), s) << n;
  }
}

TEST(DocumentModel, NumbersKeepTheirBits) {
  // These are the outer ends of the two 64-bit ranges. `kMax` does not fit a signed integer, so
  // the node must remember that it is Unsigned for the bits to be read back rightly.
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(Document::integer(kMin).as_int(), kMin);
  EXPECT_EQ(Document::integer(-1).as_int(), -1);
  EXPECT_EQ(Document::unsigned_integer(kMax).as_uint(), kMax);
  EXPECT_TRUE(Document::unsigned_integer(kMax).is(DocumentKind::Unsigned));
  // Comparing with == would not do here, since -0.0 == 0.0 holds; only the sign bit shows that the
  // zero kept its sign.
  EXPECT_TRUE(std::signbit(Document::real(-0.0).as_float()));
  EXPECT_EQ(Document::real(0.1).as_float(), 0.1);
  EXPECT_TRUE(Document::boolean(true).as_bool());
  EXPECT_FALSE(Document::boolean(false).as_bool());
  EXPECT_TRUE(Document::null().is(DocumentKind::Null));
  // A size is a multiple of the alignment, so 12 means that a node is aligned to 4 bytes at most.
  // Its 64-bit numbers therefore cannot count on an address divisible by 8. A member of 24 bytes
  // leaves 12 for the name beside its value.
  EXPECT_EQ(sizeof(Document), 12u);
  EXPECT_EQ(sizeof(DocumentMember), 24u);
}

TEST(DocumentModel, PackedContainersMoveTheirElementsOut) {
  DocumentArray items;
  items.push_back(Document::string(text_of_size(40)));
  items.push_back(Document::integer(7));
  Document array = Document::array(std::move(items));
  ASSERT_EQ(array.as_array().size(), 2u);
  EXPECT_EQ(array.as_array()[0].as_string(), text_of_size(40));
  EXPECT_EQ(array.as_array()[1].as_int(), 7);
  // Reading `items[0]` relies on the source array keeping its slots: the elements are moved out
  // one by one and leave Null behind.
  EXPECT_TRUE(items[0].is(DocumentKind::Null));  // moved out, not shared

  DocumentObject members;
  members.push_back(DocumentMember{text_of_size(30), std::move(array)});
  members.push_back(DocumentMember{"e", Document::array(DocumentArray{})});
  const Document object = Document::object(std::move(members));
  ASSERT_EQ(object.as_object().size(), 2u);
  EXPECT_EQ(object.as_object()[0].name, text_of_size(30));
  EXPECT_EQ(object.as_object()[0].value.as_array()[0].as_string(), text_of_size(40));
  EXPECT_EQ(object.as_object()[1].name, "e");
  // An empty array must stay an array; if it collapsed to Null, the reader could not tell [] from
  // null.
  EXPECT_TRUE(object.as_object()[1].value.as_array().empty());
}

// Each round wraps the tree in an object and an array, so 200000 rounds make 400000 container
// levels. A destructor that called itself once per level would run out of stack on such a tree.
TEST(DocumentModel, DeepTreesAreReplacedAndDroppedWithoutRecursion) {
  Document d = Document::string(text_of_size(20));
  for (int i = 0; i < 200000; ++i) {
    DocumentObject members;
    // Names alternate between 20 bytes, too long to sit in place, and 3 bytes, which fit. Dropping
    // the tree thus has to release names of both sorts on its way down. Moving `d` out leaves it
    // Null, so the assignment at the end of the round has no tree to free.
    members.push_back(DocumentMember{text_of_size(i % 2 ? 3 : 20), std::move(d)});
    DocumentArray items;
    items.push_back(Document::object(std::move(members)));
    d = Document::array(std::move(items));
  }
  d = Document::integer(1);  // the old tree goes through the work list
  EXPECT_EQ(d.as_int(), 1);
}

// A name given again keeps its first place and takes the later value, below
// and past the size where the builder starts probing a table.
TEST(DocumentTreeBuilder, RepeatedNamesKeepTheirFirstPlace) {
  // With a count of 3 the names k0, k1, k2 are followed by k0 and k2 again. The result keeps three
  // members in the first order: k0 holds the object, k1 holds 1 and k2 holds -2.
  for (int count : {3, 8, 9, 1000}) {
    DocumentTreeBuilder builder(10);
    ASSERT_TRUE(builder.start_object());
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(builder.key("k" + std::to_string(i)));
      ASSERT_TRUE(builder.value(Document::integer(i)));
    }
    // Every other name again, one of them with a subtree between name and value.
    for (int i = 0; i < count; i += 2) {
      ASSERT_TRUE(builder.key("k" + std::to_string(i)));
      if (i == 0) {
        ASSERT_TRUE(builder.start_object());
        // The inner name equals one in the outer object on purpose. Names are matched only within
        // their own object, so the outer k1 must still hold the integer 1 at the end, and the
        // builder must still know that the subtree belongs to k0.
        ASSERT_TRUE(builder.key("k1"));
        ASSERT_TRUE(builder.value(Document::string("inner")));
        ASSERT_TRUE(builder.end_object());
      } else {
        ASSERT_TRUE(builder.value(Document::integer(-i)));
      }
    }
    ASSERT_TRUE(builder.end_object());
    std::optional<Document> doc = builder.take();
    ASSERT_TRUE(doc.has_value());
    const DocumentMembers members = doc->as_object();
    ASSERT_EQ(members.size(), static_cast<std::size_t>(count)) << count;
    EXPECT_EQ(members[0].value.as_object()[0].name, "k1");
    EXPECT_EQ(members[0].value.as_object()[0].value.as_string(), "inner");
    for (int i = 1; i < count; ++i) {
      EXPECT_EQ(members[i].name, "k" + std::to_string(i));
      // Odd names were given once and keep i; even ones were given again and hold -i. Index 0 is
      // checked apart because its later value is an object.
      EXPECT_EQ(members[i].value.as_int(), i % 2 ? i : -i) << count << " " << i;
    }
  }
}

TEST(DocumentTreeBuilder, RefusesEventsOutOfPlaceAndPastTheDepth) {
  {
    DocumentTreeBuilder builder(2);
    EXPECT_TRUE(builder.start_array());
    EXPECT_TRUE(builder.start_object());
    EXPECT_FALSE(builder.start_array());
  }
  {
    DocumentTreeBuilder builder(4);
    EXPECT_FALSE(builder.key("a"));  // no object open
    EXPECT_TRUE(builder.start_object());
    EXPECT_FALSE(builder.value(Document::integer(1)));  // a value where a name belongs
  }
  {
    DocumentTreeBuilder builder(4);
    EXPECT_TRUE(builder.start_object());
    EXPECT_TRUE(builder.key("a"));
    EXPECT_FALSE(builder.end_object());  // the name has no value
    // The innermost open container is an object, so the end of an array does not match it,
    // whatever became of the refused call before.
    EXPECT_FALSE(builder.end_array());
  }
  {
    DocumentTreeBuilder builder(4);
    EXPECT_TRUE(builder.value(Document::integer(1)));
    EXPECT_FALSE(builder.value(Document::integer(2)));  // the root is complete
    // The refused second value does not disturb the finished root, which can still be taken.
    EXPECT_EQ(builder.take()->as_int(), 1);
  }
}

TEST(DocumentToValue, MembersKeepTheirOrderAndLongNames) {
  DocumentTreeBuilder builder(4);
  ASSERT_TRUE(builder.start_object());
  ASSERT_TRUE(builder.key(text_of_size(50)));
  ASSERT_TRUE(builder.start_array());
  ASSERT_TRUE(builder.value(Document::string("x")));
  ASSERT_TRUE(builder.value(Document::real(2.5)));
  ASSERT_TRUE(builder.end_array());
  ASSERT_TRUE(builder.key("b"));
  ASSERT_TRUE(builder.value(Document::null()));
  ASSERT_TRUE(builder.end_object());
  const Value v = document_to_value(*builder.take(), false);
  ASSERT_TRUE(v.is(ValueTag::Record));
  ASSERT_EQ(v.as_record().size(), 2u);
  EXPECT_EQ(v.as_record()[0].name, text_of_size(50));
  // The JSON writer for Values puts a space after each comma, unlike the compact writer for
  // documents, so the two texts cannot be compared directly.
  EXPECT_EQ(value_to_json(v.as_record()[0].value), "[\"x\", 2.5]");
  EXPECT_EQ(v.as_record()[1].name, "b");
  EXPECT_TRUE(v.as_record()[1].value.is_null());
}

}  // namespace
}  // namespace nilvo

namespace nilvo {
namespace {

// {"a/b": [1, {"~k": "x\"y"}], "u": 18446744073709551615, "f": 0.5, "n": null, "t": true, "e": []}
Document compact_fixture() {
  // The tree is built from the inside out, since a container is moved into its parent once it is
  // full. The names "a/b" and "~k" hold the two characters that a JSON pointer must escape, which
  // the pointer test below depends on.
  DocumentObject inner;
  inner.push_back(DocumentMember{"~k", Document::string("x\"y")});
  DocumentArray items;
  items.push_back(Document::integer(1));
  items.push_back(Document::object(std::move(inner)));
  DocumentObject top;
  top.push_back(DocumentMember{"a/b", Document::array(std::move(items))});
  top.push_back(DocumentMember{"u", Document::unsigned_integer(18446744073709551615u)});
  top.push_back(DocumentMember{"f", Document::real(0.5)});
  top.push_back(DocumentMember{"n", Document::null()});
  top.push_back(DocumentMember{"t", Document::boolean(true)});
  top.push_back(DocumentMember{"e", Document::array(DocumentArray{})});
  return Document::object(std::move(top));
}

TEST(DocumentCompactJson, NoWhiteSpaceMembersInOrderNumbersInFull) {
  EXPECT_EQ(document_compact_json(compact_fixture()),
            R"({"a/b":[1,{"~k":"x\"y"}],"u":18446744073709551615,"f":0.5,"n":null,"t":true,"e":[]})");
  EXPECT_EQ(document_compact_json(Document::integer(-3)), "-3");
  EXPECT_EQ(document_compact_json(Document::object(DocumentObject{})), "{}");
  // Deep nesting is written without recursion.
  Document deep = Document::null();
  for (int i = 0; i < 100000; ++i) {
    DocumentArray items;
    items.push_back(std::move(deep));
    deep = Document::array(std::move(items));
  }
  const std::string text = document_compact_json(deep);
  // 100000 opening and 100000 closing brackets and the four letters of null make 200004 bytes.
  EXPECT_EQ(text.size(), 200004u);
  EXPECT_EQ(text, std::string(100000, '[') + "null" + std::string(100000, ']'));
}

TEST(DocumentCompactJson, EscapeChoiceWritesBackspaceAndFormFeedShort) {
  DocumentObject members;
  members.push_back({"k\b", Document::string("\b\f\x1f\n\t\"")});
  const Document d = Document::object(std::move(members));
  EXPECT_EQ(document_compact_json(d), R"({"k\u0008":"\u0008\u000c\u001f\n\t\""})");
  std::string out;
  append_document_compact_json(d, out, JsonEscapes::Short);
  EXPECT_EQ(out, R"({"k\b":"\b\f\u001f\n\t\""})");
}

// Read in place or from a view, a text gives the same document or the same
// refusal: escapes, surrogate pairs, numbers kept as text, bad bytes, depth.
TEST(JsonInPlace, AgreesWithTheReadingFromAView) {
  const std::string texts[] = {
      R"({"a":"x\"y\\z\u00e9\ud83d\ude00","b":[1,-0,2.5e3,18446744073709551615],"c":{}})",
      " [true, false, null] \n",
      R"({"a":"unclosed)",
      "[1,]",
      "{} {}",
      "\xff",
      std::string(200, '[') + std::string(200, ']'),
      "",
  };
  for (const std::string& text : texts) {
    // The in-place reader gets a copy that it may overwrite, so `text` stays whole for the second
    // reading and for the messages. The copy is declared first and so outlives the document read
    // from it.
    std::string scratch = text;
    const auto in_place = read_json_document_reporting_in_place(scratch);
    const auto viewed = read_json_document_reporting(text);
    // Agreement on success must be settled before either result is opened, as the next lines read
    // the document or the error from both. Which texts are refused is not fixed here, only that
    // both readers decide alike.
    ASSERT_EQ(in_place.has_value(), viewed.has_value()) << text;
    if (viewed)
      EXPECT_EQ(document_compact_json(*in_place), document_compact_json(*viewed)) << text;
    else
      EXPECT_EQ(in_place.error(), viewed.error()) << text;
  }
}

TEST(JsonStrict, NegativeZeroIsAFloatOnlyWhenAsked) {
  EXPECT_TRUE(read_json_strict("[-0]")->as_array()[0].is(DocumentKind::Integer));
  // The flag touches nothing but the negative zero: plain 0 and -1 remain integers in the same
  // array. Without it, -0 becomes an Integer, which has no place for the sign.
  const auto d = read_json_strict("[-0,0,-1]", true);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->as_array()[0].is(DocumentKind::Float));
  EXPECT_TRUE(std::signbit(d->as_array()[0].as_float()));
  EXPECT_TRUE(d->as_array()[1].is(DocumentKind::Integer));
  EXPECT_TRUE(d->as_array()[2].is(DocumentKind::Integer));
}

TEST(DocumentCompactJson, PointersFollowNamesEscapesAndIndices) {
  const Document d = compact_fixture();
  // The empty pointer names the whole document. Comparing addresses shows that the lookup returns
  // a pointer into the given tree and not to a copy.
  EXPECT_EQ(document_at_pointer(d, ""), &d);
  // In a pointer "~1" stands for "/" and "~0" for "~". The steps here are the name "a/b", the
  // index 1 and the name "~k", which end at the text x"y.
  EXPECT_EQ(document_at_pointer(d, "/a~1b/1/~0k")->as_string(), "x\"y");
  EXPECT_EQ(document_at_pointer(d, "/a~1b/0")->as_int(), 1);
  // Each of these fails for its own reason: no leading slash, an unescaped slash that splits the
  // name, an index past the two items, a leading zero, a sign, a letter as index, a step into a
  // number, an unknown name, and a "~" followed by neither 0 nor 1.
  for (const char* missing : {"a", "/a/b", "/a~1b/2", "/a~1b/01", "/a~1b/-1", "/a~1b/x", "/u/0", "/nope", "/a~1b/1/~k"})
    EXPECT_EQ(document_at_pointer(d, missing), nullptr) << missing;
}

// A service's JSON as values: every kind, the unsigned edge, arrays as Lists
// whose objects stay compact JSON text.
TEST(ValueFromJson, EachKindAndTheUnsignedEdge) {
  // Each expected text is the tag name, a space and the shown value, so a null ends in a bare
  // space. The signed maximum stays an Integer, while one more no longer fits and becomes the
  // nearest Float.
  const std::pair<const char*, const char*> rows[] = {
      {"null", "Null "},
      {"true", "Boolean true"},
      {"-5", "Integer -5"},
      {"9223372036854775807", "Integer 9223372036854775807"},
      {"9223372036854775808", "Float 9.223372036854776e+18"},
      {"2.5", "Float 2.5"},
      {"\"a\\u00e9\"", "Text a\xc3\xa9"},
      {"{ \"b\": [1, {\"c\" : null}], \"a\": 1 }", "Text {\"b\":[1,{\"c\":null}],\"a\":1}"},
      {"[1, \"x\", [true], {\"k\": 2}]", "List [1, \"x\", [true], \"{\\\"k\\\":2}\"]"},
  };
  for (const auto& [json, expected] : rows) {
    auto document = read_json_document(json);
    ASSERT_TRUE(document) << json;
    const Value value = value_from_json(*document);
    // The names stand in the numeric order of the tags, which serve as the index. The check that
    // follows keeps any later tag from reading past the array.
    constexpr const char* tags[] = {"Null", "Boolean", "Integer", "Float", "Text", "List"};
    ASSERT_LT(static_cast<int>(value.tag()), 6) << json;
    std::string shown = tags[static_cast<int>(value.tag())];
    shown += " ";
    // A list is shown as JSON because its display text drops brackets and quotes, which would hide
    // whether a nested array stayed a list or became text.
    if (value.tag() == ValueTag::List) {
      shown += value_to_json(value);
    } else {
      display_value(value, shown);
    }
    EXPECT_EQ(shown, expected) << json;
  }
}

}  // namespace
}  // namespace nilvo
