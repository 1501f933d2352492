/*
 * Parses a document held in memory with expat and hands its elements and text to an XmlHandler.
 * parse_xml_stream loads the library, sets up a namespace-aware parser and feeds it the document
 * in pieces; expat calls back into on_start, on_end and on_text, which reach the handler through
 * the Session set as user data. A failure recorded by the handler stops the parser and is returned
 * in place of expat's own error.
 */
#include "nilvo-xlsx/src/reader/xml/xml.hpp"

#include "nilvo-base/src/loading/loading.hpp"

// The library is built with DTD support, which its header declares the
// amplification limits under.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace nilvo {

namespace {

// Every expat function called through the table has to be named here.
#define NILVO_EXPAT_FUNCTIONS(X) \
  X(XML_ErrorString) \
  X(XML_GetCurrentLineNumber) \
  X(XML_GetErrorCode) \
  X(XML_Parse) \
  X(XML_ParserCreateNS) \
  X(XML_ParserFree) \
  X(XML_SetBillionLaughsAttackProtectionActivationThreshold) \
  X(XML_SetBillionLaughsAttackProtectionMaximumAmplification) \
  X(XML_SetCharacterDataHandler) \
  X(XML_SetElementHandler) \
  X(XML_SetParamEntityParsing) \
  X(XML_SetUserData) \
  X(XML_StopParser)
NILVO_LIBRARY_TABLE(ExpatFunctions, NILVO_EXPAT_FUNCTIONS)
// expat, loaded by the first workbook part read (parse_xml_stream).
NILVO_LIBRARY_ACCESS(ExpatFunctions, expat_library, "expat", "XML")

constexpr char separator = '\x01';
// 1 MiB a call, which keeps each length within the int that XML_Parse takes.
constexpr std::size_t chunk = std::size_t{1} << 20;

struct ParserFree {
  void operator()(XML_Parser parser) const noexcept { expat_library().XML_ParserFree(parser); }
};

// Lives on the stack of parse_xml_stream; expat holds only its address, so it must last until the
// final XML_Parse returns.
struct Session {
  XmlHandler* handler;
  XML_Parser parser;
};

// After a handler's failure the parse stops at once.
void stop_on_failure(const Session& session) {
  if (!session.handler->failure().empty()) expat_library().XML_StopParser(session.parser, XML_FALSE);
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* session = static_cast<Session*>(data);
  // expat may still make some callbacks after XML_StopParser, so each callback checks again and a
  // failed handler hears nothing more.
  if (!session->handler->failure().empty()) return;
  session->handler->start(split_xml_name(name), attributes);
  stop_on_failure(*session);
}

void XMLCALL on_end(void* data, const XML_Char* name) {
  auto* session = static_cast<Session*>(data);
  if (!session->handler->failure().empty()) return;
  session->handler->end(split_xml_name(name));
  stop_on_failure(*session);
}

void XMLCALL on_text(void* data, const XML_Char* text, int length) {
  auto* session = static_cast<Session*>(data);
  if (!session->handler->failure().empty()) return;
  session->handler->text(std::string_view(text, static_cast<std::size_t>(length)));
  stop_on_failure(*session);
}

}  // namespace

// Splits at the first separator: "urn:a\x01row" gives the space "urn:a" and the local name "row".
// Both are views into `name` and last only as long as it does.
XmlName split_xml_name(const char* name) noexcept {
  const std::string_view whole(name);
  const std::size_t cut = whole.find(separator);
  if (cut == std::string_view::npos) return {{}, whole};
  return {whole.substr(0, cut), whole.substr(cut + 1)};
}

const char* xml_attribute(const char** attributes, std::string_view local, std::string_view space_part) {
  for (const char** a = attributes; a && a[0]; a += 2) {
    const XmlName name = split_xml_name(a[0]);
    if (name.local != local) continue;
    // An attribute without a namespace has an empty space, so it cannot match once `space_part` is
    // given.
    if (!space_part.empty() && name.space.find(space_part) == std::string_view::npos) continue;
    return a[1];
  }
  return nullptr;
}

std::expected<void, std::string> parse_xml_stream(std::string_view document, XmlHandler& handler) {
  std::string unloaded;
  const ExpatFunctions* expat = expat_library(unloaded);
  if (expat == nullptr) return std::unexpected(std::move(unloaded));
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(expat->XML_ParserCreateNS(nullptr, separator));
  if (!parser) return std::unexpected(std::string("out of memory"));
  XML_Parser p = parser.get();
  Session session{&handler, p};
  expat->XML_SetUserData(p, &session);
  expat->XML_SetElementHandler(p, on_start, on_end);
  expat->XML_SetCharacterDataHandler(p, on_text);
  expat->XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  expat->XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 100.0f);
  // The factor of 100 is applied only after 8 MiB have been processed, so small documents are not
  // held to it.
  expat->XML_SetBillionLaughsAttackProtectionActivationThreshold(p, 8u << 20);
  std::size_t done = 0;
  // Runs at least once, so an empty document also reaches expat as a final piece and is reported
  // as an error.
  do {
    const std::size_t count = std::min(chunk, document.size() - done);
    const bool last = done + count == document.size();
    const XML_Status status = expat->XML_Parse(p, document.data() + done, static_cast<int>(count), last ? XML_TRUE : XML_FALSE);
    // Checked before the status, because a stopped parse also reports an error, one that would
    // hide the handler's reason.
    if (!handler.failure().empty()) return std::unexpected(handler.failure());
    if (status != XML_STATUS_OK) {
      return std::unexpected("line " + std::to_string(expat->XML_GetCurrentLineNumber(p)) + ": " +
                             expat->XML_ErrorString(expat->XML_GetErrorCode(p)));
    }
    done += count;
  } while (done < document.size());
  return {};
}

}  // namespace nilvo
