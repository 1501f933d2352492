/*
 * Reads XML text as a series of events, adding checks on top of a tokenizer: attributes must be
 * quoted and not repeated, references well formed, and end tags must match the innermost open
 * element. Names of open elements are kept on a stack between calls, so events have to be pulled
 * in order from one reader. The first failure is stored and ends the reading. Helpers beside the
 * reader look up and unescape an attribute, strip a name's prefix and resolve a reference by its
 * name.
 */
#include "nilvo-base/src/value/value.hpp"

#include "nilvo-base/src/encoding/shortened.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace nilvo {

namespace {

// A name shown in a message: long enough to tell, never the text itself.
std::string shown_name(std::string_view name) { return shortened_for_message(name, 64); }

// The first name of a tag given again, compared pairwise on a short tag and
// through a set of the names on a long one, so a tag of many attributes is
// read in time linear in them.
std::optional<std::string_view> repeated_attribute(std::span<const XmlRawAttribute> attributes) {
  // At 16 attributes the pairwise route makes at most 120 comparisons and allocates nothing. Both
  // routes report the same name: for a, b, b, a that is b, the first to recur.
  constexpr std::size_t pairwise_up_to = 16;
  if (attributes.size() <= pairwise_up_to) {
    for (std::size_t i = 1; i < attributes.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (attributes[j].name == attributes[i].name) return attributes[i].name;
    return std::nullopt;
  }
  std::unordered_set<std::string_view> names;
  names.reserve(attributes.size());
  for (const XmlRawAttribute& attribute : attributes)
    if (!names.insert(attribute.name).second) return attribute.name;
  return std::nullopt;
}

}  // namespace

std::string XmlReadError::message() const { return description + " at byte " + std::to_string(offset); }

// text_ must be the same text the tokenizer reads, because next() cuts reference names out of it
// by token offset.
StrictXmlReader::StrictXmlReader(std::string_view text) : text_(text), tokens_(text, true) {}

// The returned pointer refers to event_, which the next call overwrites, so a caller must copy
// what it wants to keep.
std::expected<const StrictXmlEvent*, XmlReadError> StrictXmlReader::next() {
  // Once a call has failed, later calls return the same error without advancing the tokenizer.
  if (failed_) return std::unexpected(*failed_);
  auto fail = [&](std::size_t at, std::string description) -> std::expected<const StrictXmlEvent*, XmlReadError> {
    failed_ = XmlReadError{at, std::move(description)};
    return std::unexpected(*failed_);
  };
  tokens_.next(token_);
  // Fields are cleared before the kind is known, so an event does not carry a name, text or
  // attributes left from the one before.
  event_.offset = token_.offset;
  event_.name = {};
  event_.text = {};
  event_.character = {};
  event_.attributes = {};
  switch (token_.kind) {
    case XmlTokenKind::error:
      return fail(token_.offset, std::string(token_.text));
    case XmlTokenKind::end:
      event_.kind = StrictXmlKind::eof;
      return &event_;
    case XmlTokenKind::text:
      event_.kind = StrictXmlKind::text;
      event_.text = token_.text;
      return &event_;
    case XmlTokenKind::cdata:
      event_.kind = StrictXmlKind::cdata;
      event_.text = token_.text;
      return &event_;
    case XmlTokenKind::reference: {
      if (token_.reference == XmlReferenceStatus::malformed) return fail(token_.offset, "a malformed reference");
      event_.kind = StrictXmlKind::reference;
      if (token_.reference == XmlReferenceStatus::resolved) {
        // The tokenizer gives the character only; the name is what it read.
        const std::size_t close = text_.find(';', token_.offset);
        event_.name = text_.substr(token_.offset + 1, close - token_.offset - 1);
        event_.character = token_.character;
      } else {
        // A well-formed reference the tokenizer cannot resolve is not an error here: the caller
        // gets its name and an empty character.
        event_.name = token_.text;
      }
      return &event_;
    }
    case XmlTokenKind::start_tag: {
      const auto& attributes = token_.attributes;
      for (std::size_t i = 0; i < attributes.size(); ++i) {
        // Attribute errors carry the offset of the tag, not of the attribute.
        if (!attributes[i].has_value || !attributes[i].quoted)
          return fail(token_.offset, "attribute " + shown_name(attributes[i].name) + " without a quoted value");
      }
      if (auto twice = repeated_attribute(attributes))
        return fail(token_.offset, "attribute " + shown_name(*twice) + " given twice");
      event_.name = token_.text;
      event_.attributes = attributes;
      if (token_.empty_element) {
        event_.kind = StrictXmlKind::empty;
      } else {
        event_.kind = StrictXmlKind::start;
        // An empty element is not pushed, since no end tag will follow it.
        open_.push_back(token_.text);
      }
      return &event_;
    }
    case XmlTokenKind::end_tag:
      // The empty check has to come before back(), which is undefined on an empty container. Names
      // are compared as written, prefix included.
      if (open_.empty()) return fail(token_.offset, "end tag </" + shown_name(token_.text) + "> without a start tag");
      if (open_.back() != token_.text)
        return fail(token_.offset, "end tag </" + shown_name(token_.text) + "> does not close <" +
                                       shown_name(open_.back()) + ">");
      open_.pop_back();
      event_.kind = StrictXmlKind::end;
      event_.name = token_.text;
      return &event_;
  }
  return fail(token_.offset, "an unknown token");
}

// Matches the name as written, prefix included, and unescapes the value on lookup, since events
// carry it raw. Gives nullopt when no name matches.
std::optional<std::string> xml_attribute(const StrictXmlEvent& event, std::string_view raw_name) {
  for (const XmlRawAttribute& attribute : event.attributes)
    if (attribute.name == raw_name) return unescape_xml_attribute(attribute.raw);
  return std::nullopt;
}

// Cuts at the first colon: "a:b" gives "b", "a:b:c" gives "b:c", and a name without a colon comes
// back whole.
std::string_view xml_local_name(std::string_view qualified) noexcept {
  const std::size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Rebuilds the reference as it would stand in a document and lets read_xml_reference decide, then
// requires it to have consumed all of it. The name "lt;x" becomes "&lt;x;", where reading stops
// after 4 of 6 bytes, so the result is nullopt.
std::optional<std::string> resolve_general_reference(std::string_view name) {
  std::string written;
  written.reserve(name.size() + 2);
  written.push_back('&');
  written.append(name);
  written.push_back(';');
  std::size_t at = 0;
  std::string out;
  std::string_view unknown;
  // A name that holds a ';' or an ender is no one reference.
  if (read_xml_reference(written, at, out, unknown) != XmlReferenceStatus::resolved || at != written.size())
    return std::nullopt;
  return out;
}

}  // namespace nilvo
