#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"

namespace nilvo {
namespace {

struct ParseCase {
  const char* input;
  const char* base;      // nullptr: no base
  const char* expected;  // nullptr: parse failure
};

// Serialisations as the URL Standard gives them.
const ParseCase parse_cases[] = {
    // Case, default ports, dot segments, fragments.
    {"HTTP://Example.COM:80/a/../b#f", nullptr, "http://example.com/b#f"},
    {"https://EXAMPLE.com:443", nullptr, "https://example.com/"},
    {"https://example.com:8443/x", nullptr, "https://example.com:8443/x"},
    {"ws://h:80/", nullptr, "ws://h/"},
    {"wss://h:443/", nullptr, "wss://h/"},
    {"ftp://h:21/f", nullptr, "ftp://h/f"},
    {"http://h:0080/", nullptr, "http://h/"},
    {"http://h:/", nullptr, "http://h/"},
    {"http://h/a/./b/%2e%2E/c/.", nullptr, "http://h/a/c/"},
    {"http://h/a/..", nullptr, "http://h/"},
    {"http://h\\a\\b", nullptr, "http://h/a/b"},
    {"  \thttp://h/a\nb  ", nullptr, "http://h/ab"},
    {"http:////h///x", nullptr, "http://h///x"},
    {"foo://H/A", nullptr, "foo://H/A"},
    // Percent-encoding in each component.
    {"http://h/a b?c d#e f", nullptr, "http://h/a%20b?c%20d#e%20f"},
    {"http://h/<\"{}^`>", nullptr, "http://h/%3C%22%7B%7D%5E%60%3E"},
    {"http://h/?'x'", nullptr, "http://h/?%27x%27"},
    {"foo://h/?'x'", nullptr, "foo://h/?'x'"},
    {"http://h/caf\xC3\xA9", nullptr, "http://h/caf%C3%A9"},
    {"http://h/%zz%41", nullptr, "http://h/%zz%41"},
    // User information.
    {"http://u:p@h/", nullptr, "http://u:p@h/"},
    {"http://u:@h/", nullptr, "http://u@h/"},
    {"http://a@b@h/", nullptr, "http://a%40b@h/"},
    {"http://u:p:q@h/", nullptr, "http://u:p%3Aq@h/"},
    {"http://u@/", nullptr, nullptr},
    // Hosts: IDNA, IPv4 number forms, IPv6.
    {"http://B\xC3\xBC" "cher.example/", nullptr, "http://xn--bcher-kva.example/"},
    {"http://xn--bcher-kva.example/", nullptr, "http://xn--bcher-kva.example/"},
    {"http://%41.com/", nullptr, "http://a.com/"},
    {"http://a%2Fb/", nullptr, nullptr},
    {"http://a b/", nullptr, nullptr},
    {"http://xn--a/", nullptr, nullptr},
    {"http://192.168.0.1/", nullptr, "http://192.168.0.1/"},
    {"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
    {"http://0300.0250.0.1/", nullptr, "http://192.168.0.1/"},
    {"http://4294967295/", nullptr, "http://255.255.255.255/"},
    {"http://4294967296/", nullptr, nullptr},
    {"http://1.2.3.4./", nullptr, "http://1.2.3.4/"},
    {"http://1.256.3.4/", nullptr, nullptr},
    {"http://1.2.3.4.5/", nullptr, nullptr},
    {"http://09/", nullptr, nullptr},
    {"http://example.1a/", nullptr, "http://example.1a/"},
    {"http://[::1]/", nullptr, "http://[::1]/"},
    {"http://[2001:DB8:0:0:1:0:0:1]:8080/", nullptr, "http://[2001:db8::1:0:0:1]:8080/"},
    {"http://[0:0:0:0:0:0:0:0]/", nullptr, "http://[::]/"},
    {"http://[1:0:0:2::3]/", nullptr, "http://[1:0:0:2::3]/"},
    {"http://[1:0:0:2:0:0:3:4]/", nullptr, "http://[1::2:0:0:3:4]/"},
    {"http://[::ffff:192.168.0.1]/", nullptr, "http://[::ffff:c0a8:1]/"},
    {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr},
    {"http://[1::2::3]/", nullptr, nullptr},
    {"http://[::1/", nullptr, nullptr},
    {"http://[::1.2.3]/", nullptr, nullptr},
    {"http://[::01.2.3.4]/", nullptr, nullptr},
    {"http://h:65536/", nullptr, nullptr},
    {"http://h:1x/", nullptr, nullptr},
    {"http:///", nullptr, nullptr},
    {"http://", nullptr, nullptr},
    // Opaque paths and opaque hosts.
    {"urn:ISBN:0451", nullptr, "urn:ISBN:0451"},
    {"data:text/plain,a b", nullptr, "data:text/plain,a b"},
    {"data:text/plain,a ?q", nullptr, "data:text/plain,a%20?q"},
    {"mailto:u@h", nullptr, "mailto:u@h"},
    {"c:\\x", nullptr, "c:\\x"},
    {"x:", nullptr, "x:"},
    {"x:/a/../b", nullptr, "x:/b"},
    {"x://h%20x/", nullptr, "x://h%20x/"},
    {"x://h x/", nullptr, nullptr},
    {"x:/.//p", nullptr, "x:/.//p"},
    // File URLs.
    {"file:///tmp/a/../b", nullptr, "file:///tmp/b"},
    {"file://localhost/x", nullptr, "file:///x"},
    {"file://Host/x", nullptr, "file://host/x"},
    {"file:c:\\x\\y", nullptr, "file:///c:/x/y"},
    {"file:///C|/x/../..", nullptr, "file:///C:/"},
    {"file://C:/x", nullptr, "file:///C:/x"},
    {"file:", nullptr, "file:///"},
    // References against a base.
    {"b/c", "http://h/x/y", "http://h/x/b/c"},
    {"../b", "http://h/x/y/z", "http://h/x/b"},
    {"/b", "http://u:p@h:81/x", "http://u:p@h:81/b"},
    {"//o/p", "http://h/x", "http://o/p"},
    {"?q", "http://h/x?old#f", "http://h/x?q"},
    {"#g", "http://h/x?q#f", "http://h/x?q#g"},
    {"", "http://h/x?q#f", "http://h/x?q"},
    {"http:z", "http://h/x/y", "http://h/x/z"},
    {"https:z", "http://h/x/y", "https://z/"},
    {"#f", "urn:x", "urn:x#f"},
    {"a", "urn:x", nullptr},
    {"d:/e", "file:///c:/a/b", "d:/e"},
    {"/e", "file:///c:/a/b", "file:///c:/e"},
    {"e", "file:///c:/a/b", "file:///c:/a/e"},
    {"x", nullptr, nullptr},
    {"", nullptr, nullptr},
    {"/x", nullptr, nullptr},
    // Not UTF-8.
    {"http://h/\xFF", nullptr, nullptr},
};

TEST(UrlParse, SerialisesAsTheStandardDoes) {
  for (const ParseCase& c : parse_cases) {
    std::optional<Url> base;
    if (c.base != nullptr) {
      base = parse_url(c.base);
      ASSERT_TRUE(base.has_value()) << c.base;
    }
    const auto url = parse_url(c.input, base ? &*base : nullptr);
    if (c.expected == nullptr) {
      EXPECT_FALSE(url.has_value()) << c.input << " gave " << serialize_url(*url);
    } else {
      ASSERT_TRUE(url.has_value()) << c.input;
      EXPECT_EQ(serialize_url(*url), c.expected) << c.input;
      // The serialisation reads back to the same URL.
      const auto again = parse_url(serialize_url(*url));
      ASSERT_TRUE(again.has_value()) << c.expected;
      EXPECT_EQ(*again, *url) << c.expected;
    }
  }
}

TEST(UrlParse, RecordHoldsTheParts) {
  const auto url = parse_url("https://u:p@[::1]:8080/a/b?q#f");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "u");
  EXPECT_EQ(url->password, "p");
  ASSERT_TRUE(url->host.has_value());
  EXPECT_EQ(url->host->kind, UrlHostKind::Ipv6);
  EXPECT_EQ(url->host->ipv6[7], 1);
  EXPECT_EQ(url->port, std::optional<std::uint16_t>(8080));
  EXPECT_EQ(url->path.segments, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(url->query, std::optional<std::string>("q"));
  EXPECT_EQ(serialize_url(*url, true), "https://u:p@[::1]:8080/a/b?q");

  const auto opaque = parse_url("urn:x:y");
  ASSERT_TRUE(opaque.has_value());
  EXPECT_TRUE(opaque->path.opaque);
  EXPECT_EQ(opaque->path.opaque_text, "x:y");
  EXPECT_FALSE(opaque->host.has_value());

  const auto v4 = parse_url("http://0x7f000001/");
  ASSERT_TRUE(v4.has_value());
  EXPECT_EQ(v4->host->kind, UrlHostKind::Ipv4);
  EXPECT_EQ(v4->host->ipv4, 0x7f000001u);
}

TEST(UrlParse, IdnaRefusesWhatUts46Refuses) {
  // Bidi rule (a right-to-left label mixing in a left-to-right letter), a ZWJ out
  // of context, and a disallowed character.
  EXPECT_FALSE(parse_url("http://\xD7\x90" "a/").has_value());
  EXPECT_FALSE(parse_url("http://a\xE2\x80\x8D" "b/").has_value());
  EXPECT_FALSE(parse_url("http://a\xEF\xBF\xBD" "b/").has_value());
  // Nontransitional: the sharp s stays (xn--), it is not mapped to "ss".
  const auto sharp = parse_url("http://fa\xC3\x9F.de/");
  ASSERT_TRUE(sharp.has_value());
  EXPECT_EQ(serialize_host(*sharp->host), "xn--fa-hia.de");
  // Full-width letters are mapped, and hyphens are not checked.
  const auto wide = parse_url("http://\xEF\xBC\xA1-.com/");
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(serialize_host(*wide->host), "a-.com");
}

TEST(UrlText, IsAbsoluteUrl) {
  struct Case {
    const char* text;
    bool absolute;
  };
  const Case cases[] = {
      {"http://h/x", true}, {"urn:x", true},    {"x:", true},         {"c:\\x", true},
      {"mailto:u@h", true}, {"/x", false},      {"x", false},         {"", false},
      {"file:///x", false}, {"c:/x", false},    {"x:/a/b", false},    {"http://", false},
      {"file://h/x", true}, {"x://h/p", true},  {"a b:c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_absolute_url(c.text), c.absolute) << c.text;
}

TEST(UrlText, NormalizeUrl) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"/a//b/./c/../d/", "/a/b/d/"},
      {"/..", "/"},
      {"/a/b/..", "/a"},
      {"/", "/"},
      {"a/../b", "a/../b"},
      {"", ""},
      {"HTTP://Example.COM:80/a/./x/../b?q#f", "http://example.com/a/b?q"},
      {"https://B\xC3\xBC" "cher.example", "https://xn--bcher-kva.example/"},
      {"urn:x#f", "urn:x"},
      {"file:///x/../y", "file:///x/../y"},  // not absolute by the test: unchanged
      {"http://[::1/", "http://[::1/"},      // does not parse: unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_url(c.text), c.expected) << c.text;
}

TEST(UrlText, ResolveUrl) {
  struct Case {
    const char* reference;
    const char* base;  // nullptr: no base
    const char* expected;
  };
  const Case cases[] = {
      {"b/c", "/x/y", "/x/b/c"},
      {"b", "/x/y/", "/x/y/b"},
      {"../b", "/x/y/z", "/x/b"},
      {"/b", "/x/y", "/b"},
      {"b", "x/y", "b"},
      {"b", nullptr, "b"},
      {"b/../c", nullptr, "b/../c"},
      {"HTTP://H/a#f", "/x/y", "http://h/a"},
      {"../b#f", "http://h/x/y/z", "http://h/x/b"},
      {"b", "urn:x", "b"},  // the reference does not resolve against an opaque base
      {"http://[", "http://h/", "http://["},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> base =
        c.base == nullptr ? std::nullopt : std::optional<std::string_view>(c.base);
    EXPECT_EQ(resolve_url(c.reference, base), c.expected) << c.reference;
  }
}

// A form body keeps the unreserved bytes, writes a space as "+" and every
// other byte (a "+" and "%" too) as "%XY"; a path component never writes "+".
TEST(UrlText, FormAndComponentEncoding) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"az-AZ_09.~", "az-AZ_09.~"},
      {"\xc3\xa9 ~*", "%C3%A9+~%2A"},
      {"a+b=c&d%", "a%2Bb%3Dc%26d%25"},
      {"SELECT ?s\n{ }", "SELECT+%3Fs%0A%7B+%7D"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(form_encode(text), expected) << text;
  EXPECT_EQ(form_encode(std::string_view("\0/", 2)), "%00%2F");
  EXPECT_EQ(percent_encode_component("a b/c"), "a%20b%2Fc");
  EXPECT_EQ(percent_encode_component("a b/c", true), "a%20b/c");
}

// A server-given name put into a path stays one segment: no "/" or "?" to
// leave it, no dot segment for the client to remove.
TEST(UrlText, SegmentEncoding) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b", "a%2Fb"}, {".", "%2E"}, {"..", "%2E%2E"}, {"a.b", "a.b"}, {"%", "%25"},
      {"12345", "12345"}, {"x?y#z", "x%3Fy%23z"}, {"...", "..."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(percent_encode_segment(text), expected) << text;
}

TEST(UrlText, NormalizePathText) {
  EXPECT_EQ(normalize_path_text("a/b", "a/b"), "/a/b");
  EXPECT_EQ(normalize_path_text("/a/b", "x/"), "/a/b/");
  EXPECT_EQ(normalize_path_text("/a/b/", "x"), "/a/b");
  EXPECT_EQ(normalize_path_text("", ""), "/");
  EXPECT_EQ(normalize_path_text("/../../a", "/"), "/a/");
  EXPECT_EQ(normalize_path_text("/", "/"), "/");
}

// Runs the test body inside a fresh temporary directory and goes back after.
class Absolutize : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("nilvo-absolutize-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "sub");
    std::ofstream(dir_ / "file.txt") << "x";
    std::filesystem::current_path(dir_);
    cwd_ = std::filesystem::current_path().string();
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path previous_;
  std::filesystem::path dir_;
  std::string cwd_;
};

TEST_F(Absolutize, JoinsWhatExistsAndDottedTexts) {
  EXPECT_EQ(absolutize_location("file.txt"), cwd_ + "/file.txt");
  EXPECT_EQ(absolutize_location("sub/"), cwd_ + "/sub/");
  EXPECT_EQ(absolutize_location("sub"), cwd_ + "/sub");
  EXPECT_EQ(absolutize_location("missing-name"), "missing-name");
  EXPECT_EQ(absolutize_location("./missing-name"), cwd_ + "/missing-name");
  EXPECT_EQ(absolutize_location("./sub/../file.txt"), cwd_ + "/file.txt");
  EXPECT_EQ(absolutize_location("."), cwd_);
  EXPECT_EQ(absolutize_location("./"), cwd_ + "/");
  EXPECT_EQ(absolutize_location(".."), std::filesystem::path(cwd_).parent_path().string());
  EXPECT_EQ(absolutize_location(""), "");
}

TEST_F(Absolutize, UrlsAndAbsolutePathsAreNormalised) {
  EXPECT_EQ(absolutize_location("HTTP://Example.COM:80/a/../b#f"), "http://example.com/b");
  EXPECT_EQ(absolutize_location("/x//y/./z/.."), "/x/y");
  EXPECT_EQ(absolutize_location("urn:x#f"), "urn:x");
  // Not absolute, does not exist: as written.
  EXPECT_EQ(absolutize_location("x:/no/such/file"), "x:/no/such/file");
}

TEST_F(Absolutize, UnreadableWorkingDirectoryKeepsTheText) {
  const auto gone = dir_ / "gone";
  std::filesystem::create_directory(gone);
  std::filesystem::current_path(gone);
  std::filesystem::remove(gone);
  EXPECT_EQ(absolutize_location("./a/b"), "./a/b");
  EXPECT_EQ(absolutize_location("../a/"), "../a/");
  EXPECT_EQ(absolutize_location("."), ".");
}

}  // namespace
}  // namespace nilvo
