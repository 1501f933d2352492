/*
 * Performs one authenticated GET and turns the reply into a JSON document or an Api error. The URL
 * is joined from the process-wide base address, the spreadsheet id, the caller's suffix and the
 * key, while a token travels as a header. Failure texts may quote that URL, key included, so
 * gsheet_fetch_json sends each of them through the redactor before it becomes an error.
 */
#include "nilvo-gsheet/src/fetch/fetch.hpp"

#include "nilvo-engine/src/source/http/http.hpp"
#include "nilvo-json/src/decode/structured.hpp"

#include <utility>

namespace nilvo {

namespace {

// The static is built on first use, so it does not depend on the initialization order of other
// files. Returning a reference lets the replace function write the same string the getter copies.
std::string& api_base_setting() {
  static std::string base(gsheet_default_api_base);
  return base;
}

// The result starts with the full URL and may contain the key; it must be redacted before it
// leaves this file.
std::string failure_text(const WebFailure& failure, const std::string& url) {
  switch (failure.kind) {
    case WebFailure::Kind::status: return url + ": status code " + std::to_string(failure.status);
    case WebFailure::Kind::too_large:
    case WebFailure::Kind::body: return url + ": " + read_response_text(failure).error();
    case WebFailure::Kind::transport: return url + ": " + failure.message;
  }
  return url + ": the request failed";
}

}  // namespace

std::string gsheet_api_base() { return api_base_setting(); }

std::string replace_gsheet_api_base(std::string base) { return std::exchange(api_base_setting(), std::move(base)); }

std::string gsheet_request_url(const GsheetAccess& access, std::string_view suffix) {
  std::string url = gsheet_api_base() + "/v4/spreadsheets/" + access.spreadsheet_id;
  url += suffix;
  if (access.key) {
    // A suffix that already has a query, such as ?fields=x, gets &key=; a plain path gets ?key=.
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += "key=";
    url += *access.key;
  }
  return url;
}

std::string redact_gsheet_credentials(const GsheetAccess& access, std::string text) {
  // One pass over the text for both, so a secret is never looked for inside
  // the "REDACTED" put in place of the other; the longer wins where both start.
  std::string_view secrets[2];
  std::size_t count = 0;
  for (const std::optional<std::string>* secret : {&access.key, &access.token})
    if (*secret && !(*secret)->empty()) secrets[count++] = **secret;
  if (count == 0) return text;
  // Puts the longer secret first. The search below replaces its best match only on a strictly
  // smaller position, so on a tie the first one stays: with secrets abcd and ab, the text abcd
  // becomes REDACTED and not REDACTEDcd.
  if (count == 2 && secrets[1].size() > secrets[0].size()) std::swap(secrets[0], secrets[1]);
  std::string out;
  std::size_t from = 0;
  while (true) {
    std::size_t at = std::string::npos;
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t found = text.find(secrets[i], from);
      if (found < at) {
        at = found;
        length = secrets[i].size();
      }
    }
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out += "REDACTED";
    // Resumes behind the match in the original text, so inserted markers are never searched.
    // Secrets are not empty here, so each round advances and the loop ends.
    from = at + length;
  }
  out.append(text, from);
  return out;
}

std::expected<Document, GsheetError> gsheet_fetch_json(const GsheetAccess& access, std::string_view suffix) {
  const std::string url = gsheet_request_url(access, suffix);
  WebHeaders headers;
  if (access.token) headers.emplace_back("Authorization", "Bearer " + *access.token);
  auto fail = [&](std::string text) { return std::unexpected(GsheetError::api(redact_gsheet_credentials(access, std::move(text)))); };

  auto body = shared_web_client().get(url, headers, gsheet_body_limit);
  if (!body) return fail(failure_text(body.error(), url));
  auto document = read_json_document_reporting(*body);
  // Frees the raw reply, which can be large, as soon as the document has been parsed from it.
  std::string().swap(*body);
  if (!document) return fail("decoding response: Failed to read JSON: " + document.error());
  // A reply that parsed can still report an error in its body. Only a string at this path counts;
  // otherwise the document goes to the caller, who checks its shape.
  if (const Document* message = document_at_pointer(*document, "/error/message");
      message != nullptr && message->is(DocumentKind::String))
    return fail(std::string(message->as_string()));
  return std::move(*document);
}

}  // namespace nilvo
