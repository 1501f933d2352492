#include "nilvo-aws/src/chain/chain.hpp"
#include "nilvo-aws/src/sign/sign.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

namespace nilvo {
namespace {

constexpr const char* chain_variables[] = {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN",
                                           "AWS_PROFILE",       "AWS_REGION",            "AWS_DEFAULT_REGION",
                                           "HOME"};

// A fresh HOME and none of the chain's variables; restored afterwards.
class AwsChain : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : chain_variables) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
    home_ = std::filesystem::temp_directory_path() / ("nilvo-aws-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_ / ".aws");
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    std::filesystem::remove_all(home_);
    for (const char* name : chain_variables) {
      if (auto found = saved_.find(name); found != saved_.end()) {
        ::setenv(name, found->second.c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(home_ / ".aws" / name, std::ios::binary) << text;
  }

  std::filesystem::path home_;
  std::map<std::string, std::string> saved_;
};

TEST_F(AwsChain, TheEnvironmentComesFirstAndWholeOrNotAtAll) {
  write("credentials", "[default]\naws_access_key_id = FILEID\naws_secret_access_key = FILESECRET\n");
  ::setenv("AWS_ACCESS_KEY_ID", " ENVID\t", 1);
  ::setenv("AWS_SECRET_ACCESS_KEY", " ENVSECRET ", 1);
  ::setenv("AWS_SESSION_TOKEN", " tok ", 1);
  auto both = load_aws_credentials();
  ASSERT_TRUE(both);
  EXPECT_EQ(both->access_key_id, "ENVID");
  EXPECT_EQ(both->secret_access_key, "ENVSECRET");
  EXPECT_EQ(both->session_token, " tok ");

  // One blank key: the environment pair is dropped and the file decides.
  ::setenv("AWS_SECRET_ACCESS_KEY", "  ", 1);
  auto file = load_aws_credentials();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->access_key_id, "FILEID");
  EXPECT_EQ(file->session_token, std::nullopt);

  ::unsetenv("HOME");
  EXPECT_FALSE(load_aws_credentials());
}

TEST_F(AwsChain, TheCredentialsFileByProfile) {
  write("credentials",
        "[default]\r\nAWS_Access_Key_ID = d=1=2\r\naws_secret_access_key = s # not a comment\r\n"
        "[ Other ]\naws_access_key_id = wrong\n"
        "[other]\naws_access_key_id = o\n"
        "[empty]\naws_access_key_id =\naws_secret_access_key=\naws_session_token=\n"
        "[half]\naws_access_key_id = h\n"
        "[other]\naws_secret_access_key = later\naws_access_key_id = o2\n");
  auto chosen = load_aws_credentials();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->access_key_id, "d=1=2");
  EXPECT_EQ(chosen->secret_access_key, "s # not a comment");

  ::setenv("AWS_PROFILE", "other", 1);
  chosen = load_aws_credentials();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->access_key_id, "o2");
  EXPECT_EQ(chosen->secret_access_key, "later");

  ::setenv("AWS_PROFILE", "empty", 1);
  chosen = load_aws_credentials();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->access_key_id, "");
  EXPECT_EQ(chosen->session_token, "");

  for (const char* profile : {"half", "Other", "missing"}) {
    ::setenv("AWS_PROFILE", profile, 1);
    EXPECT_FALSE(load_aws_credentials()) << profile;
  }
}

TEST_F(AwsChain, TheRegion) {
  EXPECT_EQ(resolve_aws_region(std::nullopt), "us-east-1");
  write("config", "[default]\nregion = eu-north-1\n[profile dev]\nregion = ap-south-1\n[dev]\nregion = wrong\n");
  EXPECT_EQ(resolve_aws_region(std::nullopt), "eu-north-1");
  ::setenv("AWS_PROFILE", "dev", 1);
  EXPECT_EQ(resolve_aws_region(std::nullopt), "ap-south-1");
  ::setenv("AWS_DEFAULT_REGION", " us-west-2 ", 1);
  EXPECT_EQ(resolve_aws_region(std::nullopt), "us-west-2");
  ::setenv("AWS_REGION", "   ", 1);
  EXPECT_EQ(resolve_aws_region(std::nullopt), "us-west-2");
  ::setenv("AWS_REGION", "eu-west-3", 1);
  EXPECT_EQ(resolve_aws_region(std::nullopt), "eu-west-3");
  EXPECT_EQ(resolve_aws_region(" as given "), " as given ");
  EXPECT_EQ(resolve_aws_region(""), "");
}

TEST(AwsProfile, ASectionWithoutKeyLinesIsMissing) {
  EXPECT_FALSE(read_aws_profile("[a]\n# note\n[b]\nx=1\n", "a"));
  EXPECT_FALSE(read_aws_profile("x=1\n[b]\n", "b"));
  auto last = read_aws_profile("[]\nk = v", "");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->at("k"), "v");
}

std::string hex(const std::expected<Sha256Digest, std::string>& digest) {
  return hex_encode(std::string_view(reinterpret_cast<const char*>(digest.value().data()), digest.value().size()));
}

TEST(AwsSigning, Hmac) {
  // RFC 4231, cases 2 and 6 (a key longer than a block).
  EXPECT_EQ(hex(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hex(hmac_sha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  // 64 bytes are used as they are, 65 are hashed first.
  const std::string block(64, 'k');
  const std::string longer(65, 'k');
  const Sha256Digest hashed = sha256_digest(longer).value();
  const std::string hashed_key(reinterpret_cast<const char*>(hashed.data()), hashed.size());
  EXPECT_EQ(hex(hmac_sha256(longer, "m")), hex(hmac_sha256(hashed_key, "m")));
  const Sha256Digest block_hash = sha256_digest(block).value();
  EXPECT_NE(hex(hmac_sha256(block, "m")),
            hex(hmac_sha256(std::string(reinterpret_cast<const char*>(block_hash.data()), block_hash.size()), "m")));
}

// The canonical path and query: decoded once, encoded once, sorted.
TEST(AwsSigning, CanonicalForms) {
  const AwsHeaders host{{"host", "h"}};
  const auto lines = [&](std::string_view url) {
    const std::string request = aws_canonical_request("GET", url, host, "").value();
    const std::size_t first = request.find('\n');
    const std::size_t second = request.find('\n', first + 1);
    const std::size_t third = request.find('\n', second + 1);
    return std::pair(request.substr(first + 1, second - first - 1), request.substr(second + 1, third - second - 1));
  };
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"https://h", "/", ""},
      {"https://h/", "/", ""},
      {"http://h:9000/a b%2Fc~d%7E", "/a%20b/c~d~", ""},
      {"https://h/caf\xC3\xA9/caf%C3%A9", "/caf%C3%A9/caf%C3%A9", ""},
      {"https://h/x/./y//", "/x/./y//", ""},
      {"https://h/?b=2&a=1&a=0", "/", "a=0&a=1&b=2"},
      {"https://h/?lone&&x=a/b+c&", "/", "lone=&x=a%2Fb%2Bc"},
      {"https://h/?%41=%zz", "/", "A=%25zz"},
      {"https://h/?a\xC3\xA9=1&a~=2", "/", "a%C3%A9=1&a~=2"},
      {"h/p?q=1", "/p", "q=1"},
  };
  for (const auto& [url, path, query] : cases) {
    EXPECT_EQ(lines(url), std::pair(path, query)) << url;
  }
  const std::string request =
      aws_canonical_request("GET", "https://h/", {{"a", "  x  y "}, {"host", "h"}}, "").value();
  EXPECT_NE(request.find("\na:x  y\nhost:h\n\na;host\n"), std::string::npos) << request;
  EXPECT_TRUE(request.ends_with("\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(AwsSigning, HeadersAndTheClock) {
  const AwsCredentials plain{"AK", "SK", std::nullopt};
  const AwsHeaders headers = sign_aws_request_at(1700000000, plain, "GET", "https://b.s3.amazonaws.com/k", "us-east-1",
                                                 "s3", "", {{"Content-Type", " text/plain "}})
                                 .value();
  std::vector<std::string> names;
  for (const auto& header : headers) names.push_back(header.first);
  EXPECT_EQ(names, (std::vector<std::string>{"content-type", "host", "x-amz-content-sha256", "x-amz-date",
                                             "authorization"}));
  EXPECT_EQ(headers[0].second, " text/plain ");
  EXPECT_EQ(headers[1].second, "b.s3.amazonaws.com");
  EXPECT_EQ(headers[3].second, "20231114T221320Z");
  EXPECT_NE(headers.back().second.find("Credential=AK/20231114/us-east-1/s3/aws4_request, "
                                       "SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date, "),
            std::string::npos);
  const AwsHeaders later = sign_aws_request_at(1700000001, plain, "GET", "https://b.s3.amazonaws.com/k", "us-east-1",
                                               "s3", "", {{"Content-Type", " text/plain "}})
                               .value();
  EXPECT_NE(headers.back().second, later.back().second);
  const AwsHeaders with_token =
      sign_aws_request_at(0, {"AK", "SK", "T"}, "POST", "https://h/", "r", "logs", "{}", {}).value();
  EXPECT_EQ(with_token[2], (std::pair<std::string, std::string>{"x-amz-date", "19700101T000000Z"}));
  EXPECT_EQ(with_token[3], (std::pair<std::string, std::string>{"x-amz-security-token", "T"}));
  EXPECT_NE(with_token.back().second.find("SignedHeaders=host;x-amz-content-sha256;x-amz-date;x-amz-security-token"),
            std::string::npos);
  EXPECT_THROW(sign_aws_request_at(-1, plain, "GET", "https://h/", "r", "s", "", {}), std::logic_error);
}

std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

struct SignCase {
  std::string url;
  std::string method = "GET";
  std::string body;
  AwsHeaders extra;
  AwsCredentials credentials{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::nullopt};
  std::string region = "us-east-1";
  std::string service = "s3";
};

// The same requests signed by botocore, through the project's test environment.
TEST(AwsSigning, AgreesWithBotocore) {
  const std::string python = std::string(NILVO_SOURCE_DIR) + "/.venv/bin/python";
  ASSERT_TRUE(std::filesystem::exists(python)) << python << " is made by scripts/test, with botocore in it";
  std::vector<SignCase> cases = {
      {"https://examplebucket.s3.amazonaws.com"},
      {"https://b.s3.eu-west-1.amazonaws.com/a%20b/c%2Fd~e.txt", "GET", "", {}, {}, "eu-west-1"},
      {"http://127.0.0.1:9000/b/caf%C3%A9 x"},
      {"https://b.s3.amazonaws.com/?prefix=d%2F&list-type=2&delimiter=/&continuation-token=a+b%3D"},
      {"https://h/", "POST", "{\"x\":1}", {{"Content-Type", "application/x-amz-json-1.0"}, {"X-Amz-Target", "T.Op"}},
       {"AK", "SK", "session/token=="}, "eu-central-1", "dynamodb"},
      // "AWS4" and a 61-character secret: a 65-byte first key.
      {"https://h/k", "GET", "", {}, {"AK", std::string(61, 's'), std::nullopt}},
  };
  const std::int64_t when = 1440938160;  // 20150830T123600Z
  std::string input = "[";
  std::vector<std::string> ours;
  for (const SignCase& c : cases) {
    const AwsHeaders signed_headers =
        sign_aws_request_at(when, c.credentials, c.method, c.url, c.region, c.service, c.body, c.extra).value();
    ours.push_back(signed_headers.back().second);
    std::string headers = "[";
    for (std::size_t i = 0; i + 1 < signed_headers.size(); ++i) {
      if (i > 0) headers += ",";
      headers += "[" + json_text(signed_headers[i].first) + "," + json_text(signed_headers[i].second) + "]";
    }
    headers += "]";
    if (input.size() > 1) input += ",";
    input += "{\"url\":" + json_text(c.url) + ",\"method\":" + json_text(c.method) + ",\"body\":" +
             json_text(c.body) + ",\"headers\":" + headers + ",\"region\":" + json_text(c.region) +
             ",\"service\":" + json_text(c.service) + ",\"access\":" + json_text(c.credentials.access_key_id) +
             ",\"secret\":" + json_text(c.credentials.secret_access_key) + ",\"amz_date\":\"20150830T123600Z\"" +
             (c.credentials.session_token ? ",\"token\":" + json_text(*c.credentials.session_token) : "") + "}";
  }
  input += "]";
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("nilvo-sigv4-" + std::to_string(::getpid()));
  std::ofstream(file) << input;
  const std::string command =
      python + " " + std::string(NILVO_SOURCE_DIR) + "/nilvo-aws/tests/sigv4_reference.py < " + file.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  ASSERT_EQ(::pclose(pipe), 0) << output;
  std::filesystem::remove(file);
  std::string expected = "[";
  for (std::size_t i = 0; i < ours.size(); ++i) expected += (i > 0 ? ", " : "") + json_text(ours[i]);
  expected += "]\n";
  EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace nilvo
