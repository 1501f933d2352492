#include "nilvo-gsheet/src/target/target.hpp"

#include "nilvo-aws/src/chain/chain.hpp"

namespace nilvo {

namespace {

constexpr std::string_view gsheet_scheme = "gsheet://";

// What spreadsheet ids are made of; anything else could steer the request,
// with its key and token, to another resource.
bool is_spreadsheet_id(std::string_view id) noexcept {
  if (id.empty()) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Set, valid UTF-8 and not empty.
std::optional<std::string> non_empty_variable(const char* name) {
  auto value = utf8_environment_variable(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace

std::expected<GsheetAccess, GsheetError> parse_gsheet_target(std::string_view target) {
  if (!target.starts_with(gsheet_scheme) || target.size() == gsheet_scheme.size())
    return std::unexpected(GsheetError::target(std::string(target)));
  const std::string_view rest = target.substr(gsheet_scheme.size());
  const std::size_t question = rest.find('?');
  const std::string_view id = rest.substr(0, question);
  if (!is_spreadsheet_id(id)) return std::unexpected(GsheetError::target(std::string(target)));

  GsheetAccess access;
  access.spreadsheet_id = std::string(id);
  if (question != std::string_view::npos) {
    std::string_view options = rest.substr(question + 1);
    // Stops at the first piece that begins with "key=": in "x=1&key=K1&key=K2" the piece "x=1" is
    // dropped with its "&", then K1 is taken and K2 is never looked at.
    while (true) {
      const std::size_t amp = options.find('&');
      const std::string_view piece = options.substr(0, amp);
      if (piece.starts_with("key=")) {
        access.key = std::string(piece.substr(4));
        break;
      }
      if (amp == std::string_view::npos) break;
      options.remove_prefix(amp + 1);
    }
  }
  // Tests presence, not content: a bare "key=" leaves an empty string here and so keeps the
  // variable out.
  if (!access.key) access.key = non_empty_variable("NILVO_GSHEET_KEY");
  access.token = non_empty_variable("NILVO_GCP_TOKEN");
  return access;
}

}  // namespace nilvo
