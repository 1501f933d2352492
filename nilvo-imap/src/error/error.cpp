/*
 * Builds the two kinds of ImapError, each from the rows of imap_variants, which stand in Variant's
 * order, and one text field; a target passes through redact_target first.
 */
#include "nilvo-imap/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow imap_variants[] = {
    {"Curl", "imap: {}"},
    {"Target", "imap target: {} (expected imap[s]://HOST[:PORT][/FOLDER])"},
};

}  // namespace

ImapError ImapError::curl(std::string message) {
  return {imap_variants, Variant::Curl, text_field(std::move(message))};
}
ImapError ImapError::target(std::string target) {
  return {imap_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
