#pragma once

// Legacy workbooks for the tests: BIFF8 records written one by one into a
// "Workbook" stream, placed in a compound file. Cell formats: 0 general,
// 1 the custom "yyyy-mm-dd", 2 the built-in date 14, 3 the built-in "0.00".

#include "nilvo-archive/tests/compound_files.hpp"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace nilvo::testing {

inline std::string u8(std::uint32_t v) { return std::string(1, static_cast<char>(v & 0xFF)); }
inline std::string u16(std::uint32_t v) { return u8(v) + u8(v >> 8); }
inline std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
inline std::string f64(double d) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  return u32(static_cast<std::uint32_t>(bits)) + u32(static_cast<std::uint32_t>(bits >> 32));
}
inline std::string biff_record(std::uint16_t type, const std::string& body) {
  return u16(type) + u16(static_cast<std::uint32_t>(body.size())) + body;
}
inline std::string biff_bof(std::uint16_t kind, std::uint16_t version = 0x0600) {
  return biff_record(0x0809, u16(version) + u16(kind) + u16(0x0DBB) + u16(0x07CC) + u32(0) + u32(6));
}
// A string's characters one byte each (all below U+0100 here) or UTF-16.
inline std::string chars(const std::u16string& text, bool high) {
  std::string out;
  for (char16_t c : text) out += high ? u16(c) : u8(c);
  return out;
}
// The 16-bit count, flag and characters of the SST's, LABEL's and STRING's strings.
inline std::string xl_string(const std::u16string& text, bool high = false) {
  return u16(static_cast<std::uint32_t>(text.size())) + u8(high ? 1 : 0) + chars(text, high);
}

inline std::string cell_head(std::uint16_t row, std::uint16_t col, std::uint16_t xf) {
  return u16(row) + u16(col) + u16(xf);
}
inline std::string cell_number(std::uint16_t row, std::uint16_t col, double d, std::uint16_t xf = 0) {
  return biff_record(0x0203, cell_head(row, col, xf) + f64(d));
}
// RK values: an integer n, or n hundredths.
inline std::uint32_t rk_int(std::int32_t n) { return (static_cast<std::uint32_t>(n) << 2) | 2; }
inline std::uint32_t rk_cents(std::int32_t n) { return (static_cast<std::uint32_t>(n) << 2) | 3; }
inline std::string cell_rk(std::uint16_t row, std::uint16_t col, std::uint32_t value, std::uint16_t xf = 0) {
  return biff_record(0x027E, cell_head(row, col, xf) + u32(value));
}
inline std::string cell_mulrk(std::uint16_t row, std::uint16_t col, const std::vector<std::uint32_t>& values) {
  std::string body = u16(row) + u16(col);
  for (std::uint32_t v : values) body += u16(0) + u32(v);
  return biff_record(0x00BD, body + u16(col + static_cast<std::uint32_t>(values.size()) - 1));
}
inline std::string cell_labelsst(std::uint16_t row, std::uint16_t col, std::uint32_t index) {
  return biff_record(0x00FD, cell_head(row, col, 0) + u32(index));
}
inline std::string cell_label(std::uint16_t row, std::uint16_t col, const std::u16string& text) {
  return biff_record(0x0204, cell_head(row, col, 0) + xl_string(text, true));
}
inline std::string cell_boolerr(std::uint16_t row, std::uint16_t col, std::uint8_t value, bool error) {
  return biff_record(0x0205, cell_head(row, col, 0) + u8(value) + u8(error ? 1 : 0));
}
// A formula's cached result: a number, or a tagged non-number (0 string, 1
// boolean, 2 error, 3 empty string); the formula itself is a constant 1.
inline std::string cell_formula(std::uint16_t row, std::uint16_t col, const std::string& result8, std::uint16_t xf = 0) {
  return biff_record(0x0006, cell_head(row, col, xf) + result8 + u16(0) + u32(0) + u16(2) + u8(0x1E) + u16(1));
}
inline std::string cached_result(std::uint8_t type, std::uint8_t value = 0) {
  return u8(type) + u8(0) + u8(value) + u8(0) + u8(0) + u8(0) + u16(0xFFFF);
}

struct XlsSheet {
  std::string name;
  std::string records;
  std::uint8_t state = 0;  // 1 hidden
};

// The globals: formats, the 1904 flag, the shared strings as given records
// (SST and its CONTINUE) and the sheets, each sheet's offset filled in.
inline std::string workbook_stream(const std::vector<XlsSheet>& sheets, const std::string& sst,
                                   bool date1904 = false, const std::string& extra_globals = "") {
  std::string head = biff_bof(5) + extra_globals + biff_record(0x0022, u16(date1904 ? 1 : 0)) +
                     biff_record(0x041E, u16(164) + xl_string(u"yyyy-mm-dd"));
  for (std::uint16_t format : {0, 164, 14, 2}) head += biff_record(0x00E0, u16(0) + u16(format) + std::string(16, '\0'));
  head += sst;
  std::size_t globals_size = head.size() + 4;  // and EOF
  for (const XlsSheet& sheet : sheets) globals_size += 4 + 8 + sheet.name.size();
  std::string bounds, bodies;
  for (const XlsSheet& sheet : sheets) {
    bounds += biff_record(0x0085, u32(static_cast<std::uint32_t>(globals_size + bodies.size())) + u8(sheet.state) + u8(0) +
                                 u8(static_cast<std::uint32_t>(sheet.name.size())) + u8(0) + sheet.name);
    bodies += biff_bof(0x10) + sheet.records + biff_record(0x000A, "");
  }
  return head + bounds + biff_record(0x000A, "") + bodies;
}

inline std::string sst(const std::vector<std::u16string>& strings) {
  std::string body = u32(static_cast<std::uint32_t>(strings.size())) + u32(static_cast<std::uint32_t>(strings.size()));
  for (const std::u16string& s : strings) {
    bool high = false;
    for (char16_t c : s) high = high || c > 0xFF;
    body += xl_string(s, high);
  }
  return biff_record(0x00FC, body);
}

inline std::string xls_file(const std::string& stream, const char* name = "Workbook") {
  return compound_file({{name, stream}}).bytes;
}

}  // namespace nilvo::testing
