#pragma once

// The requests of the Neptune source, each signed afresh for "neptune-db":
// the GET of the graph statistics and the form POST of one openCypher query
// ("query=…", the text form-encoded), through the thread's shared client.
// An error status reads as "{status}: {detail}", the detail the body's
// "detailedMessage" (else its "message") when that is a string, else the
// whole body (empty when unreadable); a success body that is no JSON as
// "decoding response: {why}"; a transport failure as the client's text.
// Invariants: the signed headers live for one call; "host" is never set by
// us (the client writes it from the URL); nothing holds a key or a signature
// past the request.

#include "nilvo-aws/src/chain/chain.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-neptune/src/error/error.hpp"
#include "nilvo-neptune/src/target/target.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

struct NeptuneConnection {
  NeptuneTarget target;
  AwsCredentials credentials;
};

// A response held whole; its rows, the elements of "results", read in place.
class NeptuneRows {
 public:
  explicit NeptuneRows(Document response) : response_(std::move(response)) {}
  DocumentItems rows() const noexcept;

 private:
  Document response_;
};

// One signed exchange: the parsed body of a success.
std::expected<Document, NeptuneError> neptune_request(const NeptuneConnection& connection, bool post,
                                                      const std::string& url, std::string_view body,
                                                      std::optional<std::string_view> content_type);

// One openCypher query posted to "{endpoint}/openCypher".
std::expected<NeptuneRows, NeptuneError> run_opencypher(const NeptuneConnection& connection, std::string_view query);

}  // namespace nilvo
