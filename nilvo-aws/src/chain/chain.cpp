/*
 * Looks up AWS credentials and a region, in the environment first and then in the shared files,
 * keeping no state between calls. Both lookups fetch a file's text through read_shared_file and
 * pass it to read_aws_profile, which gives back one section as a map with lower-cased keys. When a
 * step finds nothing it yields an empty optional: the credentials lookup then returns none, while
 * the region lookup moves on to its next source and ends at a fixed default.
 */
#include "nilvo-aws/src/chain/chain.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <cstdlib>
#include <iterator>
#include <sstream>

namespace nilvo {

namespace {

// A variable holding only white space counts as unset, so a blank AWS_REGION still lets
// AWS_DEFAULT_REGION decide.
std::optional<std::string> trimmed_environment(const char* name) {
  auto value = utf8_environment_variable(name);
  if (!value) return std::nullopt;
  std::string trimmed(trim_white_space(*value));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string> read_shared_file(std::string_view name) {
  auto home = utf8_environment_variable("HOME");
  if (!home) return std::nullopt;
  // No credentials file anyone wrote is larger; past it the file is taken as absent.
  constexpr std::uint64_t shared_file_limit = std::uint64_t{1} << 20;
  auto text = read_optional_file(*home + "/.aws/" + std::string(name), shared_file_limit);
  // A file with invalid UTF-8 anywhere is dropped whole, so the section parser and the
  // lower-casing only see valid text from here.
  if (text && utf8_valid_up_to(*text) != text->size()) return std::nullopt;
  return text;
}

std::string profile_name() { return utf8_environment_variable("AWS_PROFILE").value_or("default"); }

}  // namespace

std::string aws_lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = next_code_point(text, i);
    // One code point may map to several, so the result can outgrow the reserved size.
    for (char32_t mapped : lowercase_mapping(c)) append_utf8(out, mapped);
  }
  return out;
}

std::optional<std::map<std::string, std::string>> read_aws_profile(std::string_view text, std::string_view section) {
  std::map<std::string, std::string> entries;
  bool stored = false;
  std::optional<std::string> current;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r' && end < text.size()) line.remove_suffix(1);
    start = next;
    line = trim_white_space(line);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = std::string(trim_white_space(line.substr(1, line.size() - 2)));
      continue;
    }
    // Until the first header is met there is no current section, so key lines above it are
    // skipped.
    if (!current || *current != section) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // Only the first '=' splits: "a = b=c" stores "b=c" under "a". A repeated key keeps its last
    // value, also when the section itself appears twice.
    entries[aws_lowercase(trim_white_space(line.substr(0, equals)))] =
        std::string(trim_white_space(line.substr(equals + 1)));
    stored = true;
  }
  if (!stored) return std::nullopt;
  return entries;
}

std::optional<AwsCredentials> load_aws_credentials() {
  auto id = trimmed_environment("AWS_ACCESS_KEY_ID");
  auto secret = trimmed_environment("AWS_SECRET_ACCESS_KEY");
  // The environment counts only when it holds both halves; with one missing, both are taken from
  // the file, so an id is not paired with a secret from another source.
  if (id && secret) {
    AwsCredentials credentials{std::move(*id), std::move(*secret), std::nullopt};
    if (auto token = utf8_environment_variable("AWS_SESSION_TOKEN"); token && !trim_white_space(*token).empty())
      credentials.session_token = std::move(*token);
    return credentials;
  }
  auto file = read_shared_file("credentials");
  if (!file) return std::nullopt;
  auto profile = read_aws_profile(*file, profile_name());
  if (!profile) return std::nullopt;
  auto key = profile->find("aws_access_key_id");
  auto secret_key = profile->find("aws_secret_access_key");
  if (key == profile->end() || secret_key == profile->end()) return std::nullopt;
  AwsCredentials credentials{key->second, secret_key->second, std::nullopt};
  if (auto token = profile->find("aws_session_token"); token != profile->end()) credentials.session_token = token->second;
  return credentials;
}

std::string resolve_aws_region(std::optional<std::string_view> explicit_region) {
  if (explicit_region) return std::string(*explicit_region);
  if (auto region = trimmed_environment("AWS_REGION")) return *region;
  if (auto region = trimmed_environment("AWS_DEFAULT_REGION")) return *region;
  if (auto file = read_shared_file("config")) {
    const std::string profile = profile_name();
    // Config sections are headed "[profile dev]" but plain "[default]"; the credentials file uses
    // the bare name for both.
    const std::string section = profile == "default" ? profile : "profile " + profile;
    if (auto entries = read_aws_profile(*file, section)) {
      if (auto region = entries->find("region"); region != entries->end()) return region->second;
    }
  }
  return "us-east-1";
}

}  // namespace nilvo
