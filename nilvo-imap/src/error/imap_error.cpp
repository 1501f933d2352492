/*
 * Makes an ImapError from the message templates, a variant and one text field; a refused target is
 * redacted before it becomes that field, while curl's message goes in as given.
 */
#include "nilvo-imap/src/error/imap_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Curl", "imap: {}"},
    {"Target", "imap target: {} (expected imap[s]://HOST[:PORT][/FOLDER])"},
};

using V = ImapError::Variant;

}  // namespace

ImapError ImapError::curl(std::string message) { return {variants, V::Curl, text_field(std::move(message))}; }
ImapError ImapError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo
