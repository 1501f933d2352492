#include "nilvo-xlsx/src/reader/xml/xml.hpp"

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

constexpr char separator = '\x01';
constexpr std::size_t chunk = std::size_t{1} << 20;

struct ParserFree {
  void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};

struct Session {
  XmlHandler* handler;
  XML_Parser parser;
};

// After a handler's failure the parse stops at once.
void stop_on_failure(const Session& session) {
  if (!session.handler->failure().empty()) XML_StopParser(session.parser, XML_FALSE);
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* session = static_cast<Session*>(data);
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
    if (!space_part.empty() && name.space.find(space_part) == std::string_view::npos) continue;
    return a[1];
  }
  return nullptr;
}

std::expected<void, std::string> parse_xml_stream(std::string_view document, XmlHandler& handler) {
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, separator));
  if (!parser) return std::unexpected(std::string("out of memory"));
  XML_Parser p = parser.get();
  Session session{&handler, p};
  XML_SetUserData(p, &session);
  XML_SetElementHandler(p, on_start, on_end);
  XML_SetCharacterDataHandler(p, on_text);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 100.0f);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(p, 8u << 20);
  std::size_t done = 0;
  do {
    const std::size_t count = std::min(chunk, document.size() - done);
    const bool last = done + count == document.size();
    const XML_Status status = XML_Parse(p, document.data() + done, static_cast<int>(count), last ? XML_TRUE : XML_FALSE);
    if (!handler.failure().empty()) return std::unexpected(handler.failure());
    if (status != XML_STATUS_OK) {
      return std::unexpected("line " + std::to_string(XML_GetCurrentLineNumber(p)) + ": " +
                             XML_ErrorString(XML_GetErrorCode(p)));
    }
    done += count;
  } while (done < document.size());
  return {};
}

}  // namespace nilvo
