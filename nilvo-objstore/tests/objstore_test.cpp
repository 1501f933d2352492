/*
 * Checks target parsing, credential lookup, URL building, Azure signing, the three page readers,
 * client timeouts and the reading of bodies as text, with no server running. The ObjstoreTargets
 * fixture replaces the environment that parsing reads and puts it back afterwards; the page
 * readers are fed literal bodies. The requests sent at the end go to a local port where nothing
 * listens, to see how failures are worded. Environment variables belong to the whole process, so
 * tests using the fixture must not run at the same time in one process.
 */
#include "nilvo-aws/src/sign/sign.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-engine/src/source/http/http.hpp"
#include "nilvo-objstore/src/target/target.hpp"
#include "nilvo-objstore/src/tree/tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace nilvo {
namespace {

// The variables the fixture saves and restores. A test that sets another one has to add it here,
// or the value leaks into later tests.
constexpr const char* store_variables[] = {"NILVO_GCP_TOKEN", "AZURE_STORAGE_KEY", "AWS_ACCESS_KEY_ID",
                                           "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_PROFILE",
                                           "AWS_REGION", "AWS_DEFAULT_REGION", "HOME", "PATH", "NILVO_HTTP_TIMEOUT"};

// None of the credentials' variables, a fresh HOME, a directory first on PATH
// for a fake token tool; everything restored afterwards.
class ObjstoreTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : store_variables) {
      // The value is copied into saved_ before unsetenv, which may invalidate the pointer that
      // getenv returned.
      if (const char* value = std::getenv(name)) saved_[name] = value;
      if (std::string_view(name) != "PATH") ::unsetenv(name);
    }
    // The process id keeps test programs that run side by side out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("nilvo-objstore-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "bin");
    ::setenv("HOME", dir_.c_str(), 1);
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + saved_["PATH"]).c_str(), 1);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    for (const char* name : store_variables) {
      // A variable missing from saved_ was not set before the test, so it is removed again instead
      // of keeping the test's value.
      if (auto found = saved_.find(name); found != saved_.end()) {
        ::setenv(name, found->second.c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  // A `gcloud` that notes its arguments and answers with `script`'s shell body.
  void fake_gcloud(const std::string& body) {
    const std::filesystem::path tool = dir_ / "bin" / "gcloud";
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // before it is made executable. The noise goes to standard error, so a token with "noise" in
    // it would mean that stream was read too. The body comes last, so its exit status becomes the
    // script's.
    std::ofstream(tool) << "#!/bin/sh\necho \"$@\" > '" << (dir_ / "args").string() << "'\necho noise >&2\n"
                        << body << "\n";
    ::chmod(tool.c_str(), 0755);
  }
  // An empty result means the tool was never run, as the args file is then missing and getline
  // reads nothing.
  std::string gcloud_args() {
    std::ifstream in(dir_ / "args");
    std::string line;
    std::getline(in, line);
    return line;
  }

  std::filesystem::path dir_;
  std::map<std::string, std::string> saved_;
};

// These three throw std::bad_variant_access when the target has another backend. They return a
// reference into the target, so with a temporary target the result must be used within the same
// expression.
const S3Backend& s3_of(const ObjstoreTarget& target) { return std::get<S3Backend>(target.backend); }
const AzureBackend& azure_of(const ObjstoreTarget& target) { return std::get<AzureBackend>(target.backend); }
const GcsBackend& gcs_of(const ObjstoreTarget& target) { return std::get<GcsBackend>(target.backend); }

TEST_F(ObjstoreTargets, BucketsAndPrefixes) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"s3://bucket", "bucket", ""},        {"s3://bucket/a/b///", "bucket", "a/b"},
      {"s3://b//x", "b", "/x"},             {"s3://bucket/?anon=1", "bucket", ""},
      {"gs://g/p?auth", "g", "p"},          {"az://acct/c/pre/", "c", "pre"},
  };
  for (const auto& [text, bucket, prefix] : cases) {
    auto target = parse_objstore_target(text);
    ASSERT_TRUE(target) << text;
    EXPECT_EQ(target->bucket, bucket) << text;
    EXPECT_EQ(target->prefix, prefix) << text;
  }
  EXPECT_EQ(azure_of(*parse_objstore_target("az://acct/c")).account, "acct");
  const std::string expected =
      " (expected gs://BUCKET[/PREFIX], s3://BUCKET[/PREFIX], or az://ACCOUNT/CONTAINER[/PREFIX])";
  const std::pair<std::string, std::string> bad[] = {
      {"az://acct", "az://acct"}, {"az:///c", "az:///c"},          {"az://acct/", "az://acct/"},
      {"s3://", "s3://"},         {"gs://?x=1", "gs://"},         {"az://a?sas=sig", "az://a"},
      {"s3:/", "s3:/"},           {"S3://b", "S3://b"},           {"ftp://b", "ftp://b"},
  };
  for (const auto& [text, shown] : bad) {
    auto target = parse_objstore_target(text);
    ASSERT_FALSE(target) << text;
    EXPECT_EQ(target.error().message(), "objstore target: " + shown + expected) << text;
  }
}

// The first "NAME=" piece wins; the first "sas=" piece runs to the end of the
// text, so what follows it is the signature's, never another option.
TEST(ObjstoreTargetOptions, TheSasPieceTakesTheRest) {
  // Missing options mean a target with no query at all. A missing value means the name is absent
  // or stands without "=", while an empty value means "NAME=" with nothing after it.
  struct Row {
    std::optional<std::string_view> options;
    std::string_view key;
    std::optional<std::string_view> value;
  };
  // In "x=1&sas=sv=1&sig=2&region=a" the search for region stops at "sas=", so it finds nothing
  // although the text ends in "region=a". A bare "sas" does not start the signature, so the region
  // after it is still found, and "sasx=1" is simply another name.
  const Row rows[] = {
      {std::nullopt, "region", std::nullopt},
      {"region=a&region=b", "region", "a"},
      {"anon&region=a", "anon", std::nullopt},
      {"anon=&region=a", "anon", ""},
      {"x=1&sas=sv=1&sig=2&region=a", "sas", "sv=1&sig=2&region=a"},
      {"x=1&sas=sv=1&sig=2&region=a", "region", std::nullopt},
      {"region=a&sas=sv&region=b", "region", "a"},
      {"sas&region=a", "region", "a"},
      {"sas&region=a", "sas", std::nullopt},
      {"sasx=1&sas=", "sas", ""},
      {"sas=1&sas=2", "sas", "1&sas=2"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(find_target_option(row.options, row.key), row.value) << row.options.value_or("(none)") << " " << row.key;
  }
}

TEST_F(ObjstoreTargets, S3OptionsAndCredentials) {
  ::setenv("AWS_ACCESS_KEY_ID", "AK", 1);
  ::setenv("AWS_SECRET_ACCESS_KEY", "SK", 1);
  // A bare "anon" has no value and leaves the credentials in place; the form with "=" drops them,
  // even when nothing follows it.
  EXPECT_TRUE(s3_of(*parse_objstore_target("s3://b?anon")).credentials);
  EXPECT_FALSE(s3_of(*parse_objstore_target("s3://b?anon=1")).credentials);
  const auto both = parse_objstore_target("s3://b?anon=&region=eu-west-1");
  EXPECT_FALSE(s3_of(*both).credentials);
  EXPECT_EQ(s3_of(*both).region, "eu-west-1");
  EXPECT_EQ(s3_of(*parse_objstore_target("s3://b")).region, "us-east-1");
  // The host leaves the region out for "us-east-1" alone, and the match is exact: the same name
  // with a space after it, in the next check, gets the regional form.
  EXPECT_EQ(s3_root(s3_of(*parse_objstore_target("s3://b?region=us-east-1")), "b"), "https://b.s3.amazonaws.com");
  EXPECT_EQ(s3_root(s3_of(*parse_objstore_target("s3://b?region=us-east-1 ")), "b"),
            "https://b.s3.us-east-1 .amazonaws.com");
  // A custom endpoint puts the bucket in the path, after the endpoint's trailing slashes are cut.
  // Option names are matched by case, so "Region" is not taken for region.
  EXPECT_EQ(s3_root(s3_of(*parse_objstore_target("s3://b?endpoint=https://h:9/x//&Region=no")), "b"), "https://h:9/x/b");
  EXPECT_EQ(s3_root(s3_of(*parse_objstore_target("s3://b?anon=&endpoint=http://h:9/x//")), "b"), "http://h:9/x/b");
  EXPECT_EQ(s3_of(*parse_objstore_target("s3://b?region=a&region=b")).region, "a");
}

// Signed S3 requests and every Azure request (its SAS or shared key) go over
// https, or over http only to this machine; unsigned S3 requests anywhere.
TEST_F(ObjstoreTargets, EndpointsThatCarryCredentials) {
  ::setenv("AWS_ACCESS_KEY_ID", "AK", 1);
  ::setenv("AWS_SECRET_ACCESS_KEY", "SK", 1);
  ::setenv("AWS_SESSION_TOKEN", "TOKEN", 1);
  const char* accepted[] = {
      "s3://b?endpoint=https://10.0.0.1",        "s3://b?endpoint=http://127.0.0.1:9000",
      "s3://b?endpoint=http://localhost:4566/",  "s3://b?anon=&endpoint=http://10.0.0.1",
      "az://a/c?endpoint=http://[::1]:10000",    "az://a/c?endpoint=https://blob.example&sas=sv=1",
      "az://a/c?endpoint=http://127.5.5.5",
  };
  for (const char* text : accepted) EXPECT_TRUE(parse_objstore_target(text)) << text;
  const std::pair<const char*, const char*> refused[] = {
      {"s3://b?endpoint=http://10.0.0.1", "http://10.0.0.1"},
      {"s3://b?region=x&endpoint=http://127.0.0.1@evil.example", "http://127.0.0.1@evil.example"},
      {"az://a/c?endpoint=http://localhost.example&sas=sv=1&sig=s", "http://localhost.example"},
      {"az://a/c?endpoint=h:9", "h:9"},
  };
  for (const auto& [text, endpoint] : refused) {
    const auto target = parse_objstore_target(text);
    ASSERT_FALSE(target) << text;
    EXPECT_EQ(target.error().variant(), ObjstoreError::Variant::Endpoint);
    // The message quotes the endpoint alone; the SAS that follows it in the third row does not
    // appear.
    EXPECT_EQ(target.error().message(), "objstore target: endpoint=" + std::string(endpoint) +
                                            ": must be https (http only to a loopback host)");
  }
}

TEST_F(ObjstoreTargets, AzureOptionsAndKey) {
  // The SAS loses its leading question marks, keeps "%2B" as written and takes the later
  // "endpoint=F" with it. The endpoint stays the first one, less its final slash.
  const auto target = parse_objstore_target("az://a/c?endpoint=https://E/&sas=??sv=1&sig=x%2B&endpoint=F");
  ASSERT_TRUE(target);
  EXPECT_EQ(azure_of(*target).sas, "sv=1&sig=x%2B&endpoint=F");
  EXPECT_EQ(azure_of(*target).endpoint, "https://E");
  EXPECT_EQ(azure_of(*target).account_key, std::nullopt);
  ::setenv("AZURE_STORAGE_KEY", " a2V5 ", 1);
  // "a2V5" is base64 for "key"; the spaces around it are trimmed before decoding.
  EXPECT_EQ(azure_of(*parse_objstore_target("az://a/c")).account_key, "key");
  // A key that does not decode, or is blank, leaves the account key unset without failing the
  // parse.
  for (const char* bad : {"not base64!", "   "}) {
    ::setenv("AZURE_STORAGE_KEY", bad, 1);
    EXPECT_EQ(azure_of(*parse_objstore_target("az://a/c")).account_key, std::nullopt) << bad;
  }
  // With an endpoint of its own the account moves into the path; without one it is part of the
  // host name.
  EXPECT_EQ(azure_root(azure_of(*target), "c"), "https://E/a/c");
  EXPECT_EQ(azure_root(azure_of(*parse_objstore_target("az://a/c")), "c"), "https://a.blob.core.windows.net/c");
}

TEST_F(ObjstoreTargets, GcsTokens) {
  // The spaces around the token check that the tool's output is trimmed.
  fake_gcloud("echo ' tok '");
  ::setenv("NILVO_GCP_TOKEN", " t ", 1);
  // No token is looked up unless the target asks for one, even though the variable is set.
  EXPECT_EQ(gcs_of(*parse_objstore_target("gs://b")).token, std::nullopt);
  EXPECT_EQ(gcs_of(*parse_objstore_target("gs://b?auth=")).token, "t");
  // The variable had a token, so the tool was not run.
  EXPECT_EQ(gcloud_args(), "");
  ::setenv("NILVO_GCP_TOKEN", "  ", 1);
  // A blank variable counts as unset, so the tool is asked instead.
  EXPECT_EQ(gcs_of(*parse_objstore_target("gs://b?auth=1")).token, "tok");
  EXPECT_EQ(gcloud_args(), "auth print-access-token");
  ::unsetenv("NILVO_GCP_TOKEN");
  // Naming an account is enough to ask for a token, with no "auth" option; the name is handed to
  // the tool as its last argument.
  EXPECT_EQ(gcs_of(*parse_objstore_target("gs://b?account=ME")).token, "tok");
  EXPECT_EQ(gcloud_args(), "auth print-access-token ME");
  fake_gcloud("exit 3");
  // When the tool fails, the target still parses and just has no token.
  auto failing = parse_objstore_target("gs://b?account=ME");
  ASSERT_TRUE(failing);
  EXPECT_EQ(gcs_of(*failing).token, std::nullopt);
  // PATH is also reduced to the directory that has just lost its gcloud; otherwise one installed
  // on the machine could answer.
  std::filesystem::remove(dir_ / "bin" / "gcloud");
  ::setenv("PATH", (dir_ / "bin").c_str(), 1);
  EXPECT_EQ(gcs_of(*parse_objstore_target("gs://b?auth=")).token, std::nullopt);
}

TEST_F(ObjstoreTargets, TheClientsTimeOut) {
  // Spaces are trimmed and a plus sign is accepted. Zero, negative, fractional, empty and missing
  // settings fall back to 120. The largest 64-bit value, 18446744073709551615, is taken as it
  // stands, while one more overflows and gives 120 again.
  const std::pair<std::optional<std::string>, std::uint64_t> cases[] = {
      {" 45 ", 45}, {"+45", 45}, {"0", 120}, {"-5", 120}, {"4.5", 120}, {"", 120},
      {"+", 120},   {std::nullopt, 120}, {"18446744073709551616", 120}, {"18446744073709551615", 18446744073709551615u},
  };
  for (const auto& [text, figure] : cases) EXPECT_EQ(http_timeout_setting(text), figure) << text.value_or("unset");
  // Read once per thread, when that thread's client is made.
  ::setenv("NILVO_HTTP_TIMEOUT", " 45 ", 1);
  std::uint64_t first = 0;
  std::uint64_t again = 0;
  // A new thread is used because the main thread's client may already exist with an older setting.
  // The join orders the writes to first and again before the checks below.
  std::thread([&] {
    first = shared_web_client().io_timeout_seconds();
    ::setenv("NILVO_HTTP_TIMEOUT", "7", 1);
    again = shared_web_client().io_timeout_seconds();
  }).join();
  EXPECT_EQ(first, 45u);
  EXPECT_EQ(again, 45u);
  std::uint64_t other = 0;
  // The 7 was set inside the earlier thread, but the environment is shared by the process, so a
  // new thread's client picks it up.
  std::thread([&] { other = shared_web_client().io_timeout_seconds(); }).join();
  EXPECT_EQ(other, 7u);
}

TEST_F(ObjstoreTargets, UrlsAndSharedKey) {
  auto azure = parse_objstore_target("az://a/c/x?sas=sv=1");
  ASSERT_TRUE(azure);
  // The slash of the prefix is encoded inside the query, while the object URL below keeps the
  // slashes of the key as path separators. In both the SAS goes at the end.
  EXPECT_EQ(objstore_list_url(*azure, "x/", std::nullopt),
            "https://a.blob.core.windows.net/c?restype=container&comp=list&delimiter=/&prefix=x%2F&sv=1");
  EXPECT_EQ(objstore_object_url(*azure, "x/a b.txt"), "https://a.blob.core.windows.net/c/x/a%20b.txt?sv=1");
  // A backend other than Azure has no SAS, so the URL comes back unchanged.
  EXPECT_EQ(append_sas(s3_of(*parse_objstore_target("s3://b")), "u"), "u");

  const std::string first_page = objstore_list_url(*parse_objstore_target("az://a/c"), "x/", std::nullopt);
  // The query is decoded, sorted by name and written one parameter to a line, so "prefix=x%2F" is
  // signed as "prefix:x/".
  EXPECT_EQ(shared_key_resource("a", first_page), "/a/c\ncomp:list\ndelimiter:/\nprefix:x/\nrestype:container");
  const std::string to_sign = shared_key_string_to_sign("Tue, 14 Nov 2023 22:13:20 GMT", "a", first_page);
  // The twelve line breaks are the one after GET and those of eleven standard headers left empty.
  // A missing one would change the signature.
  EXPECT_TRUE(to_sign.starts_with("GET" + std::string(12, '\n') + "x-ms-date:Tue, 14 Nov 2023 22:13:20 GMT\n"
                                  "x-ms-version:2020-10-02\n/a/c\n"))
      << to_sign;
  // With a custom endpoint the URL path already starts with the account, so the resource names it
  // twice: "/a" followed by "/a/c".
  const std::string emulated = objstore_list_url(*parse_objstore_target("az://a/c?endpoint=http://127.0.0.1:1/"), "",
                                                 std::string("m 1"));
  EXPECT_EQ(shared_key_resource("a", emulated),
            "/a/a/c\ncomp:list\ndelimiter:/\nmarker:m 1\nprefix:\nrestype:container");
  // A URL without a path counts as "/".
  EXPECT_EQ(shared_key_resource("a", "https://h"), "/a/");
  // A broken escape such as "%zz" is left as it is. A parameter without a value keeps its colon,
  // and the two values of b are sorted onto lines of their own.
  EXPECT_EQ(shared_key_resource("a", "https://h/c/%C3%A9%zz?b=2&a&b=1"), "/a/c/\xC3\xA9%zz\na:\nb:1\nb:2");
  EXPECT_EQ(rfc1123_date(1700000000), "Tue, 14 Nov 2023 22:13:20 GMT");
  // The year 2000 is divisible by 400 and so has a leap day, unlike most century years.
  EXPECT_EQ(rfc1123_date(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");

  AzureBackend keyed{"a", std::nullopt, std::string("key"), std::nullopt};
  const auto headers = shared_key_headers(keyed, first_page, "Tue, 14 Nov 2023 22:13:20 GMT").value();
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[1], (std::pair<std::string, std::string>{"x-ms-version", "2020-10-02"}));
  // The signature is the HMAC of the string to sign under the key.
  const Sha256Digest mac = hmac_sha256("key", to_sign).value();
  EXPECT_EQ(headers[2].second,
            "SharedKey a:" + base64_encode(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size())));
  // Having no key is not an error: the result is an empty header list.
  keyed.account_key.reset();
  EXPECT_TRUE(shared_key_headers(keyed, first_page, "d").value().empty());
}

TEST(ObjstoreEncoding, Components) {
  // The slash is encoded by default and kept when the second argument is true, as in the next
  // check. A plus is always encoded, because query readers may take it for a space.
  EXPECT_EQ(percent_encode_component("a b/c~d.txt"), "a%20b%2Fc~d.txt");
  EXPECT_EQ(percent_encode_component("a b/c\xC3\xA9+", true), "a%20b/c%C3%A9%2B");
  // Escapes that are malformed or cut short stay as written, and a plus is not turned into a
  // space.
  EXPECT_EQ(percent_decode("%zz%41+%4"), "%zzA+%4");
  EXPECT_EQ(objstore_relative_key("data", "data/x/y"), "/x/y");
  // With no mount prefix the leading slashes of the key collapse into one. A key equal to the
  // prefix, below, gives "/" alone.
  EXPECT_EQ(objstore_relative_key("", "//k"), "/k");
  EXPECT_EQ(objstore_relative_key("data", "data"), "/");
}

TEST(ObjstorePages, ListedSizes) {
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"3", 3},   {"+3", 3}, {"-3", -3}, {" 3", std::nullopt}, {"", std::nullopt}, {"3 ", std::nullopt},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt}, {"-", std::nullopt},
  };
  // Nothing is trimmed or clamped: " 3" gives no size, and neither does 9223372036854775808, one
  // past the largest value.
  for (const auto& [text, size] : cases) EXPECT_EQ(read_listed_size(text), size) << text;
}

std::vector<std::string> keys_of(const ObjstoreListing& listing) {
  std::vector<std::string> keys;
  for (const ListedObject& object : listing.objects) keys.push_back(object.key);
  return keys;
}

TEST(ObjstorePages, S3) {
  // The document type is skipped even though its entity holds "]>" in quotes, and the "s3:" prefix
  // is ignored. In the second key CR LF, a lone CR and the bytes C2 85 each become one line feed.
  // The key "dir/" and the entry without a key are dropped. In the last key the comment splits the
  // text and the later piece "2" wins; the CDATA is skipped, and the empty Key does not clear it.
  auto page = read_s3_page(
      "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"]>\">]><s3:ListBucketResult xmlns:s3=\"u\">"
      "<CommonPrefixes><Prefix>p/q//</Prefix></CommonPrefixes>"
      "<Contents><Key>a&amp;b&#x41;&#66;</Key><Size>3</Size><LastModified>t</LastModified></Contents>"
      "<Contents><Key>cr\r\nlf\rx\xC2\x85y</Key><Size> 3</Size></Contents>"
      "<Contents><Key>dir/</Key></Contents><Contents><Size>1</Size></Contents>"
      "<Contents><Key>k<!-- c -->2<![CDATA[skipped]]></Key><Key/></Contents>"
      "<NextContinuationToken>tok</NextContinuationToken></s3:ListBucketResult>");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->listing.prefixes, std::vector<std::string>{"p/q"});
  EXPECT_EQ(keys_of(page->listing), (std::vector<std::string>{"a&bAB", "cr\nlf\nx\ny", "2"}));
  EXPECT_EQ(page->listing.objects[0].size, 3);
  EXPECT_EQ(page->listing.objects[0].updated, "t");
  // The space in " 3" makes the size unreadable, but the object itself is kept.
  EXPECT_EQ(page->listing.objects[1].size, std::nullopt);
  EXPECT_EQ(page->next_token, "tok");
  // In turn: crossed end tags, an unknown entity, a tag cut short, an unclosed comment, an empty
  // body and an element never closed. A body cut off in transit must fail, not pass for a short
  // listing.
  for (const char* bad : {"<a><b></a></b>", "<a>&bogus;</a>", "<a", "<a><!-- x</a>", "", "<a>"}) {
    auto failed = read_s3_page(bad);
    ASSERT_FALSE(failed) << bad;
    EXPECT_TRUE(failed.error().starts_with("listing: ")) << failed.error();
  }
}

TEST(ObjstorePages, Azure) {
  // This reader keeps more than the S3 one: "x/" stays an object, CR LF is not changed, and a Blob
  // without a name gives an empty key. The second Blob leaves Properties open and is still read.
  auto page = read_azure_page(
      "<EnumerationResults><Blobs><BlobPrefix><Name>d/</Name></BlobPrefix>"
      "<Blob><Name>x/</Name><Properties><Content-Length>7</Content-Length><Last-Modified>m</Last-Modified>"
      "</Properties></Blob><Blob><Name>y\r\nz</Name><Properties><Content-Length> 1</Content-Length></Blob>"
      "<Blob></Blob></Blobs><NextMarker></NextMarker></EnumerationResults>");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->listing.prefixes, std::vector<std::string>{"d"});
  EXPECT_EQ(keys_of(page->listing), (std::vector<std::string>{"x/", "y\r\nz", ""}));
  EXPECT_EQ(page->listing.objects[0].size, 7);
  EXPECT_EQ(page->listing.objects[0].updated, "m");
  EXPECT_EQ(page->listing.objects[1].size, std::nullopt);
  // An empty NextMarker means the last page. Passed on as an empty token, it would make
  // objstore_list ask for a further page.
  EXPECT_EQ(page->next_token, std::nullopt);
  EXPECT_EQ(read_azure_page("<R><NextMarker>m2</NextMarker></R>")->next_token, "m2");
  auto failed = read_azure_page("<R>&nope;</R>");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("listing XML: ")) << failed.error();
}

TEST(ObjstorePages, Gcs) {
  // A prefix that is not a string is skipped, as are the item without a name and the one ending in
  // a slash. The size of "o2" is a JSON number, not a string, and is left unset.
  auto page = read_gcs_page(
      R"({"prefixes": ["p1/", 3, "p2//"], "items": [{"name": "o1", "size": "3", "updated": "u"},)"
      R"( {"name": "dir/"}, {"name": "o2", "size": 4}, {"size": "1"}], "nextPageToken": "a b/="})");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->listing.prefixes, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(keys_of(page->listing), (std::vector<std::string>{"o1", "o2"}));
  EXPECT_EQ(page->listing.objects[0].size, 3);
  EXPECT_EQ(page->listing.objects[0].updated, "u");
  EXPECT_EQ(page->listing.objects[1].size, std::nullopt);
  EXPECT_EQ(page->next_token, "a b/=");
  // A body with an error object becomes a failure carrying the service's own message.
  EXPECT_EQ(read_gcs_page(R"({"error": {"message": "denied", "code": 403}})").error(), "denied");
  EXPECT_TRUE(read_gcs_page("<html>").error().starts_with("listing: ")) << read_gcs_page("<html>").error();

  const auto gcs = parse_objstore_target("gs://b/x");
  // The token is encoded in full, as a bare "=" or "/" from it could be misread in the query.
  EXPECT_EQ(objstore_list_url(*gcs, "x/", std::string("a b/=")),
            "https://storage.googleapis.com/storage/v1/b/b/o?delimiter=/&prefix=x%2F&pageToken=a%20b%2F%3D");
  // A GCS object name takes one path segment, so its slashes are encoded; the S3 URL at the end of
  // this test keeps them.
  EXPECT_EQ(objstore_object_url(*gcs, "x/a b"), "https://storage.googleapis.com/storage/v1/b/b/o/x%2Fa%20b?alt=media");
  const auto s3 = parse_objstore_target("s3://b?region=eu-west-1&anon=");
  EXPECT_EQ(objstore_list_url(*s3, "", std::string("t/1")),
            "https://b.s3.eu-west-1.amazonaws.com/?list-type=2&delimiter=/&prefix=&continuation-token=t%2F1");
  EXPECT_EQ(objstore_object_url(*s3, "x/a b~"), "https://b.s3.eu-west-1.amazonaws.com/x/a%20b~");
}

// A body as text: at most 268435456 bytes, valid UTF-8; a failure's body read
// the same way, a broken one with the transport's text.
TEST(ResponseText, BoundsAndEncoding) {
  // A body of exactly the limit passes. The moves spare copies of 256 MiB, and the same string
  // grown by one byte then serves as the failing case.
  std::string largest(response_text_limit, 'a');
  auto read = read_response_text(std::move(largest));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), response_text_limit);
  read->push_back('a');
  EXPECT_EQ(read_response_text(std::move(*read)).error(), "the response body exceeds 268435456 bytes");
  EXPECT_EQ(read_response_text("\xff").error(), "the response body is not UTF-8 at byte 0");
  // The offset counts bytes from zero: "ok" fills 0 and 1, so the bad byte is at 2.
  EXPECT_EQ(read_response_text("ok\xff").error(), "the response body is not UTF-8 at byte 2");
  // One failure object is changed step by step from here on, so the message set below still holds
  // in the last check.
  WebFailure failure;
  failure.kind = WebFailure::Kind::body;
  failure.message = "Connection reset";
  EXPECT_EQ(read_response_text(failure).error(), "reading the response body: Connection reset");
  failure.kind = WebFailure::Kind::too_large;
  EXPECT_EQ(read_response_text(failure).error(), "the response body exceeds 268435456 bytes");
  failure.kind = WebFailure::Kind::status;
  failure.body = "{\"error\": \"\xc3\xa9\"}";
  EXPECT_EQ(read_response_text(failure), "{\"error\": \"\xc3\xa9\"}");
  // The failure now has a body and also a reason why reading it broke; the reason wins and the
  // text is not returned.
  failure.body_failure = WebFailure::Kind::body;
  EXPECT_EQ(read_response_text(failure).error(), "reading the response body: Connection reset");
}

// Requests to a port nothing listens on fail as data, worded with the URL
// without its query.
TEST_F(ObjstoreTargets, FailedRequestsAreWordedWithoutTheQuery) {
  auto target = parse_objstore_target("s3://b?anon=&endpoint=http://127.0.0.1:1");
  ASSERT_TRUE(target);
  // The query holds a marker word, so the check below can tell whether any of it got into the
  // message.
  auto got = objstore_get(*target, "http://127.0.0.1:1/b/?list-type=2&secret=x");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("GET http://127.0.0.1:1/b/ failed: ")) << got.error();
  EXPECT_EQ(got.error().find("secret"), std::string::npos);
  // The failure passes through objstore_open's probe, which puts its own words in front of the
  // request's message.
  auto opened = objstore_open("s3://b?anon=&endpoint=http://127.0.0.1:1");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().message().starts_with("objstore: probing the bucket: GET http://127.0.0.1:1/b/ failed: "))
      << opened.error().message();
}

}  // namespace
}  // namespace nilvo
