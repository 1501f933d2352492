// Values written as escaped markup: records as attributes, text and child
// elements; lists as repeated elements; the escapes; and the field names that
// are no names.

#include "nilvo-engine/src/exec/text/text.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/record_values.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::record_of;

TEST(ValueMarkup, RendersByKind) {
  struct Case {
    Value value;
    const char* name;
    const char* markup;
  };
  const Case cases[] = {
      {Value::text("a<b & 'c'"), "t", "<t>a&lt;b &amp; &apos;c&apos;</t>"},
      {Value::text("&amp; \"q\""), "t", "<t>&amp;amp; &quot;q&quot;</t>"},
      {record_of({{"@id", Value::integer(7)}, {"#text", Value::text("hi")}, {"b", Value::integer(1)}}), "r",
       "<r id=\"7\">hi<b>1</b></r>"},
      {record_of({{"x", list_value({Value::integer(1), Value::integer(2)})}}), "r", "<r><x>1</x><x>2</x></r>"},
      {Value(), "v", "<v></v>"},
      {list_value({}), "v", ""},
      // Field names that are no element names become "item".
      {record_of({{"", Value::integer(1)}, {"2x", Value::integer(2)}}), "r", "<r><item>1</item><item>2</item></r>"},
      // An attribute name must be a name too, or its field is an element:
      // nothing of the name reaches the start tag.
      {record_of({{"@a b", Value::integer(1)}, {"@x onload=\"y\"", Value::integer(2)}}), "r",
       "<r><item>1</item><item>2</item></r>"},
      {record_of({{"@q", Value::text("a\"<")}}), "r", "<r q=\"a&quot;&lt;\"></r>"},
      // Attributes come first whatever their place among the fields.
      {record_of({{"b", Value::integer(1)}, {"@id", Value::integer(2)}}), "r", "<r id=\"2\"><b>1</b></r>"},
      {list_value({record_of({{"a", list_value({Value::integer(1), list_value({Value::integer(2)})})}}), Value()}),
       "i", "<i><a>1</a><a>2</a></i><i></i>"},
  };
  for (const Case& c : cases) EXPECT_EQ(render_value_as_xml(c.value, c.name), c.markup) << c.markup;
}

}  // namespace
}  // namespace nilvo
