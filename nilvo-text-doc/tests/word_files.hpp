#pragma once

// Word 97 documents for the tests, built by hand: a FIB with the fields the
// reader reads, a CLX of given pieces, a summary property set, all placed in a
// compound file by the archive tests' writer.

#include "nilvo-archive/tests/compound_files.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {

inline constexpr std::uint32_t piece_text_at = 1024;  // where `word_stream` puts the pieces' bytes
inline constexpr std::uint32_t compressed = 0x40000000u;

struct Fib {
  std::uint16_t ident = 0xA5EC;
  std::uint16_t lid = 0x0409;
  std::uint16_t flags = 0x0200;  // the table stream is 1Table
  std::uint32_t ccp_text = 0, ccp_ftn = 0;
  std::uint32_t fc_ftn = 0, lcb_ftn = 0;
  std::uint32_t fc_clx = 0, lcb_clx = 0;
};

inline std::string le32(std::uint32_t v) {
  std::string b(4, '\0');
  put_u32(b, 0, v);
  return b;
}

inline std::string word_stream(const Fib& fib, const std::string& text = {}) {
  std::string b(piece_text_at, '\0');
  put_u16(b, 0, fib.ident);
  put_u16(b, 6, fib.lid);
  put_u16(b, 10, fib.flags);
  put_u32(b, 76, fib.ccp_text);
  put_u32(b, 80, fib.ccp_ftn);
  put_u32(b, 178, fib.fc_ftn);
  put_u32(b, 182, fib.lcb_ftn);
  put_u32(b, 418, fib.fc_clx);
  put_u32(b, 422, fib.lcb_clx);
  return b + text;
}

// A Pcdt entry: positions cps[0..n] and n FcCompressed values.
inline std::string pcdt(const std::vector<std::uint32_t>& cps, const std::vector<std::uint32_t>& fcs) {
  std::string plc;
  for (std::uint32_t cp : cps) plc += le32(cp);
  for (std::uint32_t fc : fcs) plc += std::string(2, '\0') + le32(fc) + std::string(2, '\0');
  return "\x02" + le32(static_cast<std::uint32_t>(plc.size())) + plc;
}

// One compressed piece holding `text` (placed at `piece_text_at`), read through 1Table.
inline std::string one_piece_document(const std::string& text, std::uint16_t lid = 0x0409,
                                      std::vector<std::pair<std::string, std::string>> more = {}) {
  const std::string clx = pcdt({0, static_cast<std::uint32_t>(text.size())}, {(piece_text_at * 2) | compressed});
  Fib fib;
  fib.lid = lid;
  fib.ccp_text = static_cast<std::uint32_t>(text.size());
  fib.lcb_clx = static_cast<std::uint32_t>(clx.size());
  more.insert(more.begin(), {{"WordDocument", word_stream(fib, text)}, {"1Table", clx}});
  return compound_file(more).bytes;
}

// A summary property set of one section; each property is (identifier, type, value bytes after the type).
struct Property {
  std::uint32_t id;
  std::uint32_t type;
  std::string value;
};

inline std::string lpstr(const std::string& text) { return le32(static_cast<std::uint32_t>(text.size())) + text; }

inline std::string property_set(const std::vector<Property>& properties, std::uint32_t declared = 0) {
  const std::uint32_t section = 48;
  std::string head(48, '\0');
  put_u16(head, 0, 0xFFFE);
  put_u32(head, 24, 1);
  put_u32(head, 44, section);
  std::string table, values;
  const std::uint32_t table_size = 8 + 8 * static_cast<std::uint32_t>(properties.size());
  for (const Property& p : properties) {
    table += le32(p.id) + le32(table_size + static_cast<std::uint32_t>(values.size()));
    values += le32(p.type) + p.value;
    while (values.size() % 4) values += '\0';
  }
  const auto count = declared ? declared : static_cast<std::uint32_t>(properties.size());
  std::string body = le32(table_size + static_cast<std::uint32_t>(values.size())) + le32(count) + table + values;
  return head + body;
}

inline const std::string summary_stream_name = "\x05SummaryInformation";

}  // namespace nilvo::testing
