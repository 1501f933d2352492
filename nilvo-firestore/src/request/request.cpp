/*
 * Turns connections and paths into request URLs and sends the requests. Calls go through
 * firestore_request, which adds the token and the project and database parameters and turns
 * failures into Api errors. Collection ids are gathered here over all pages under one charge,
 * while for document pages only the URL is built. The base address is process-wide state, read
 * when the connection brings none of its own.
 */
#include "nilvo-firestore/src/request/request.hpp"

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-engine/src/source/google/google.hpp"
#include "nilvo-engine/src/source/paging/paging.hpp"

#include <utility>

namespace nilvo {

namespace {

// Made on first use and handed out by reference, so the getter and the replacer work on the same
// string.
std::string& api_base_setting() {
  static std::string base(firestore_default_api_base);
  return base;
}


}  // namespace

std::string firestore_api_base() { return api_base_setting(); }

std::string replace_firestore_api_base(std::string base) { return std::exchange(api_base_setting(), std::move(base)); }

std::optional<std::string> firestore_path_segments(std::string_view path) {
  // Checks the pieces before anything is encoded: "a//b" stops at its empty second piece, "a/../b"
  // at "..". An empty path and a trailing slash fail the same way, as an empty piece.
  for (std::string_view rest = path;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return google_path_segments(path);
}

std::string firestore_documents_url(const FirestoreConnection& connection) {
  const std::string base = connection.api_base.empty() ? firestore_api_base() : connection.api_base;
  return base + "/v1/projects/" + google_path_segments(connection.project) + "/databases/" +
         google_path_segments(connection.database) + "/documents";
}

// The first member of that name wins, whatever its JSON type, so callers check the kind before
// reading it. The pointer reaches into the object and must not outlive it.
const Document* firestore_member(const Document& object, std::string_view name) {
  if (!object.is(DocumentKind::Object)) return nullptr;
  for (const DocumentMember& member : object.as_object())
    if (member.name.view() == name) return &member.value;
  return nullptr;
}

std::expected<Document, FirestoreError> firestore_request(const FirestoreConnection& connection, WebMethod method,
                                                          const std::string& url,
                                                          std::optional<std::string_view> body,
                                                          FirestoreListingCharge* charge) {
  std::function<bool(const GoogleAnswerSize&)> admit;
  // Without a charge admit stays empty and no listing limit applies.
  if (charge != nullptr)
    admit = [charge](const GoogleAnswerSize& size) {
      // A body of 100 bytes holding 3 values adds 100 + 3 * 128 = 484. The total runs over the
      // pages of a listing, so small pages can be refused together; a total equal to the limit
      // still passes.
      charge->total += size.bytes + size.values * firestore_element_slot;
      charge->refused = charge->total > firestore_listing_limit;
      return !charge->refused;
    };
  auto answer = google_json_request(method, url, connection.token,
                                    google_request_params(connection.project, connection.database), body, nullptr, admit);
  // Looked at before the answer's own error, so a refused page is reported with the limit it
  // passed.
  if (charge != nullptr && charge->refused)
    return std::unexpected(
        FirestoreError::api("the listing exceeds " + std::to_string(firestore_listing_limit) + " bytes"));
  if (!answer) return std::unexpected(FirestoreError::api(std::move(answer.error())));
  return std::move(*answer);
}

std::expected<std::vector<std::string>, FirestoreError> list_collection_ids(const FirestoreConnection& connection,
                                                                            std::string_view parent,
                                                                            bool first_page_only) {
  std::string url = firestore_documents_url(connection);
  // The empty path means the top level here, but firestore_path_segments would refuse it, so it
  // skips that step.
  if (!parent.empty()) {
    auto segments = firestore_path_segments(parent);
    if (!segments) return std::unexpected(FirestoreError::api("not a document path"));
    url += '/';
    url += *segments;
  }
  url += ":listCollectionIds";
  std::vector<std::string> ids;
  std::optional<std::string> token;
  // Markers and charge live outside the loop: a token must be compared with those of earlier
  // pages, and the charge must add up.
  ListingMarkers markers;
  FirestoreListingCharge charge;
  while (true) {
    std::string body = "{}";
    if (token) body = "{\"pageToken\":" + json_quote(*token) + "}";
    auto page = firestore_request(connection, WebMethod::post, url, body, &charge);
    // A failure on a later page drops the ids gathered so far, so the caller gets the whole list
    // or an error.
    if (!page) return std::unexpected(std::move(page.error()));
    const Document* found = firestore_member(*page, "collectionIds");
    // A page without the array adds no ids, yet its page token is still followed.
    if (found != nullptr && found->is(DocumentKind::Array))
      for (const Document& id : found->as_array())
        if (id.is(DocumentKind::String)) ids.emplace_back(id.as_string());
    if (first_page_only) break;
    const Document* next = firestore_member(*page, "nextPageToken");
    // An empty token, as Google's services send for "no more", ends it too.
    if (next == nullptr || !next->is(DocumentKind::String) || next->as_string().empty()) break;
    if (auto refused = markers.refusal(next->as_string(), "", "page token"))
      return std::unexpected(FirestoreError::api(std::move(*refused)));
    token = std::string(next->as_string());
  }
  return ids;
}

std::optional<std::string> firestore_page_url(const FirestoreConnection& connection, std::string_view collection,
                                              const std::string* page_token) {
  auto segments = firestore_path_segments(collection);
  if (!segments) return std::nullopt;
  std::string url = firestore_documents_url(connection) + "/" + *segments + "?pageSize=" +
                    std::to_string(firestore_page_size);
  if (page_token != nullptr) url += "&pageToken=" + percent_encode_component(*page_token);
  return url;
}

}  // namespace nilvo
