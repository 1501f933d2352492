/*
 * Pins the text form of frames in both directions by comparing strings: JSON messages go through
 * encode_serve_frame, frame texts through decode_serve_frame, and restore_lists is also checked by
 * itself. The helpers turn documents into text and back, so a table row reads as input and
 * expected output. Order inside an expected text matters, since neither assignment lines nor
 * object members are sorted before the comparison.
 */
#include "nilvo-serve/src/frames/frames.hpp"

#include "nilvo-json/src/decode/structured.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

Document frame_json(std::string_view text) {
  auto read = read_json_document(text);
  // A row that is not valid JSON fails the test with its text and goes on as a default Document,
  // so the rows after it still run.
  EXPECT_TRUE(read.has_value()) << text;
  return read ? std::move(*read) : Document();
}

// The assignment lines of a message's frame, without the header, "|" between them.
std::string encoded(std::string_view message) {
  std::string frame = encode_serve_frame(frame_json(message));
  EXPECT_TRUE(frame.starts_with(".!tulm\n")) << frame;
  // 7 is the length of the header, .!tulm and its line feed. The last line feed is dropped below
  // so that no "|" trails the result.
  std::string lines = frame.substr(7);
  if (!lines.empty() && lines.back() == '\n') lines.pop_back();
  for (char& c : lines)
    if (c == '\n') c = '|';
  return lines;
}

// A failed decode gives its message as the result, so one table can hold expected JSON and
// expected errors side by side.
std::string decoded(std::string_view frame) {
  auto message = decode_serve_frame(frame);
  if (!message) return message.error().message();
  return document_compact_json(*message);
}

TEST(ServeFrames, MessagesEncodeOneLinePerLeaf) {
  // For {"m":[[1,2]]} the elements 0 and 1 come under /m/0, then the kind=list marker of the inner
  // list, then that of the outer. An empty list is its marker alone, while an empty object leaves
  // no line. Typed scalars lose their wrapper, but an instant keeps "t" and "v" as members. A text
  // with a line feed or a leading $ goes out quoted as str-json.
  const std::pair<std::string_view, std::string> cases[] = {
      {R"({"op":"hello","typed":true})", "!str'/@serve::op=hello|!bool'/@serve::typed=true"},
      {R"({"n":-3,"x":2.5,"z":null})", "!int'/@serve::n=-3|!float'/@serve::x=2.5|!null'/@serve::z="},
      {R"({"ids":[]})", "!str'/@serve/ids::kind=list"},
      {R"({"opts":{}})", ""},
      {R"({"m":[[1,2]]})",
       "!int'/@serve/m/0::0=1|!int'/@serve/m/0::1=2|!str'/@serve/m/0::kind=list|!str'/@serve/m::kind=list"},
      {R"({"k":{"t":"int","v":"12"}})", "!int'/@serve::k=12"},
      {R"({"k":{"t":"float","v":0.5}})", "!float'/@serve::k=0.5"},
      {R"({"k":{"t":"list","v":["a"]}})", "!str'/@serve/k::0=a|!str'/@serve/k::kind=list"},
      {R"({"k":{"t":"instant","v":{"secs":5}}})", "!str'/@serve/k::t=instant|!int'/@serve/k/v::secs=5"},
      {R"({"s":"a\nb","d":"$x"})", "!str-json'/@serve::s=\"a\\nb\"|!str-json'/@serve::d=\"$x\""},
      {R"({"k":{"t":"str","v":"$x"}})", "!str-json'/@serve::k=\"$x\""},
      // A key the builder cannot take is left out, its siblings kept.
      {R"({"bad key":1,"ok":2})", "!int'/@serve::ok=2"},
      {R"([1,2])", ""},
  };
  for (const auto& [message, want] : cases) EXPECT_EQ(encoded(message), want) << message;
}

TEST(ServeFrames, AssignmentLinesDecodeByType) {
  // A number that does not read becomes null, and a bool other than true becomes false, without
  // failing the frame. A repeated path keeps its first place and takes its last value, so a=1,
  // b=2, a=3 gives a before b. Order also decides between a leaf and a namespace of one name: a
  // later leaf replaces the namespace, but a later namespace under a leaf is a collision.
  const std::pair<std::string_view, std::string> cases[] = {
      {"!int'/@serve::n= 42\n", R"({"n":42})"},
      {"!int'/@serve::n=+7\n", R"({"n":7})"},
      {"!int'/@serve::n=4x\n", R"({"n":null})"},
      {"!int'/@serve::n=+-4\n", R"({"n":null})"},
      {"!bool'/@serve::b=True\n", R"({"b":false})"},
      {"!bool'/@serve::b= true \n", R"({"b":true})"},
      {"!float'/@serve::f=inf\n", R"({"f":null})"},
      {"!float'/@serve::f=1e400\n", R"({"f":null})"},
      {"!float'/@serve::f=2.5e-1\n", R"({"f":0.25})"},
      {"!null'/@serve::z=anything\n", R"({"z":null})"},
      {"!str-json'/@serve::s=abc\n", R"({"s":"abc"})"},
      {"!str-json'/@serve::s=\"a\\nb\"\n", R"({"s":"a\nb"})"},
      {"!weird'/@serve::s= kept \n", R"({"s":" kept "})"},
      {"!int?origin'/@serve::n=5\n", R"({"n":5})"},
      {"!int'/@server::x=1\n", R"({"r":{"x":1}})"},
      {"!int'/@other::x=1\n!int'/@serve/a/b=1\n#c\n.!tulm\n", R"({})"},
      {"!int'/@serve/a/b::c=1\n", R"({"a":{"b":{"c":1}}})"},
      {"!int'/@serve::a=1\n!int'/@serve::b=2\n!int'/@serve::a=3\n", R"({"a":3,"b":2})"},
      {"!int'/@serve/a::b=2\n!int'/@serve::a=1\n", R"({"a":1})"},
      {"!int'/@serve::a=1\n!int'/@serve/a::b=2\n", "serve: dulm frame: path collision"},
      {"", R"({})"},
  };
  for (const auto& [frame, want] : cases) EXPECT_EQ(decoded(frame), want) << frame;
}

TEST(ServeFrames, LexerFaultsFailTheWholeFrame) {
  EXPECT_EQ(decoded("!int'/@serve::n=1"), "serve: dulm frame: LexErrorAt { error: MissingFinalEol, line: 0 }");
  EXPECT_EQ(decoded("!int'/@serve::n=1\nno operator\n"),
            "serve: dulm frame: LexErrorAt { error: MissingOperator, line: 2 }");
  // Namespaces past the document model's depth are refused, not followed.
  std::string deep = "!int'/@serve";
  for (int i = 0; i < 200; ++i) deep += "/a";
  EXPECT_EQ(decoded(deep + "::x=1\n"), "serve: dulm frame: nesting deeper than 127 levels");
}

TEST(ServeFrames, ListObjectsBecomeArrays) {
  // An object becomes an array when it has kind=list and its other keys are indexes that fit 64
  // bits. Elements go by number, gaps close up (0 and 2 give two elements), and equal numbers keep
  // their order: +1, 01 and 1 give x, z, w before the y of 2. A key such as k, -1 or 2^64 leaves
  // the object as it was, marker included.
  const std::pair<std::string_view, std::string> cases[] = {
      {R"({"kind":"list","0":"x","2":"y"})", R"(["x","y"])"},
      {R"({"2":"y","kind":"list","+1":"x","01":"z","1":"w"})", R"(["x","z","w","y"])"},
      {R"({"kind":"list","0":"x","k":"y"})", R"({"kind":"list","0":"x","k":"y"})"},
      {R"({"kind":"list","-1":"x"})", R"({"kind":"list","-1":"x"})"},
      {R"({"kind":"list","18446744073709551616":"x"})", R"({"kind":"list","18446744073709551616":"x"})"},
      {R"({"kind":"list"})", "[]"},
      {R"({"kind":"set","0":1})", R"({"kind":"set","0":1})"},
      {R"({"0":1})", R"({"0":1})"},
      {R"({"a":{"kind":"list","0":{"kind":"list","0":1}}})", R"({"a":[[1]]})"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(document_compact_json(restore_lists(frame_json(value))), want) << value;
}

// What a reply frame gives back: typed scalars come back plain, lists as arrays.
TEST(ServeFrames, RepliesComeBackThroughTheirFrames) {
  // The round trip is not exact: a typed bool, str or list returns as its plain value and an empty
  // object disappears, whereas a quantity keeps its "t" and "v".
  const std::pair<std::string_view, std::string> cases[] = {
      {R"({"nodes":[8,9],"name":"x"})", R"({"nodes":[8,9],"name":"x"})"},
      {R"({"name":"a b","value":{"t":"bool","v":true}})", R"({"name":"a b","value":true})"},
      {R"({"links":[{"label":"x","node":1}],"n":-2,"f":0.25})", R"({"links":[{"label":"x","node":1}],"n":-2,"f":0.25})"},
      {R"({"v":{"t":"str","v":"$a\nb"}})", R"({"v":"$a\nb"})"},
      {R"({"q":{"t":"quantity","v":{"value":2,"base":"m"}}})", R"({"q":{"t":"quantity","v":{"value":2,"base":"m"}}})"},
      {R"({"e":{},"l":{"t":"list","v":[]}})", R"({"l":[]})"},
  };
  for (const auto& [message, want] : cases) EXPECT_EQ(decoded(encode_serve_frame(frame_json(message))), want) << message;
}

}  // namespace
}  // namespace nilvo
