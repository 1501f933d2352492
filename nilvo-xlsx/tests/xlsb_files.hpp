/*
 * Builds the parts of a binary workbook in memory, as pairs of member name and bytes ready to be
 * zipped. Small helpers frame the records and strings, and `xlsb_members` joins them into the
 * workbook, its relationships, the shared strings, the styles and one part per sheet. The sheets'
 * numbers tie these together: an id in the workbook part has to match a relationship, and its
 * target a member's name.
 */
#pragma once

// Binary workbooks for the tests: the xlsx package with BIFF12 parts written
// record by record. Cell formats: 0 general, 1 the custom "yyyy-mm-dd",
// 2 the built-in date 14, 3 the built-in "0.00".

#include "nilvo-xlsx/tests/workbook_xml.hpp"
#include "nilvo-xlsx/tests/xls_files.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace nilvo::testing {

// Seven bits a byte, low first, the high bit saying another follows.
inline std::string varint(std::uint32_t v) {
  std::string out;
  // The loop runs at least once, so 0 still gives a byte. 156 gives 0x9C, its low bits 0x1C with
  // the high bit set, then 0x01.
  do {
    const std::uint32_t low = v & 0x7F;
    v >>= 7;
    out += u8(low | (v ? 0x80 : 0));
  } while (v);
  return out;
}
inline std::string brt(std::uint32_t type, const std::string& body) {
  return varint(type) + varint(static_cast<std::uint32_t>(body.size())) + body;
}
// The count is in UTF-16 units, not bytes; an empty text is four zero bytes.
inline std::string wide(const std::u16string& text) {
  std::string out = u32(static_cast<std::uint32_t>(text.size()));
  for (char16_t c : text) out += u16(c);
  return out;
}

inline std::string brt_row(std::uint32_t row) { return brt(0, u32(row) + std::string(13, '\0')); }
// A cell names its column but no row: it belongs to the last `brt_row` before it. `value` must
// have the layout its `type` calls for.
inline std::string brt_cell(std::uint32_t type, std::uint32_t col, const std::string& value, std::uint32_t style = 0) {
  return brt(type, u32(col) + u32(style) + value);
}

// A non-empty `raw` makes `cells` unused. Names should be ASCII, as each byte is widened to one
// UTF-16 unit.
struct XlsbSheet {
  std::string name;
  std::string cells;  // rows and cells between the sheet data's begin and end
  bool hidden = false;
  std::string raw;    // when set, the whole sheet part
};

// The order of the members matters to callers that damage one by index: the workbook part is at 2.
inline Members xlsb_members(const std::vector<XlsbSheet>& sheets, const std::vector<std::u16string>& shared,
                            bool date1904 = false) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string rels_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  Members members;
  members.emplace_back("[Content_Types].xml", xml_head() + "<Types/>");
  members.emplace_back("_rels/.rels", xml_head() + "<Relationships xmlns=\"" + rels_ns + "\"><Relationship Id=\"rId1\" Type=\"" +
                                          rel + "/officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>");
  std::string book = brt(131, "") + brt(153, u32(date1904 ? 1 : 0)) + brt(143, "");
  std::string rels = xml_head() + "<Relationships xmlns=\"" + rels_ns + "\">";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    std::u16string id = u"rId";
    for (char c : n) id += static_cast<char16_t>(c);
    std::u16string name(sheets[i].name.begin(), sheets[i].name.end());
    book += brt(156, u32(sheets[i].hidden ? 1 : 0) + u32(static_cast<std::uint32_t>(i + 1)) + wide(id) + wide(name));
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" + n + ".bin\"/>";
  }
  book += brt(144, "") + brt(132, "");
  rels += "<Relationship Id=\"rS\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.bin\"/>";
  rels += "<Relationship Id=\"rT\" Type=\"" + rel + "/styles\" Target=\"styles.bin\"/></Relationships>";
  members.emplace_back("xl/workbook.bin", book);
  members.emplace_back("xl/_rels/workbook.bin.rels", rels);
  std::string strings = brt(159, u32(static_cast<std::uint32_t>(shared.size())) + u32(static_cast<std::uint32_t>(shared.size())));
  for (const std::u16string& s : shared) strings += brt(19, u8(0) + wide(s));
  members.emplace_back("xl/sharedStrings.bin", strings + brt(160, ""));
  std::string styles = brt(278, "") + brt(44, u16(164) + wide(u"yyyy-mm-dd"));
  // A style format first, outside the cell formats, to be passed over.
  styles += brt(626, u32(1)) + brt(47, u16(0xFFFF) + u16(14) + std::string(12, '\0')) + brt(627, "");
  // A cell's style is a position in this list, 0 to 3; counting the style format above as well
  // would turn style 1 into general.
  styles += brt(617, u32(4));
  for (std::uint32_t format : {0u, 164u, 14u, 2u}) styles += brt(47, u16(0) + u16(format) + std::string(12, '\0'));
  members.emplace_back("xl/styles.bin", styles + brt(618, "") + brt(279, ""));
  // A `raw` part is taken as it is, without the begin and end records, so a test can leave a sheet
  // unfinished.
  for (std::size_t i = 0; i < sheets.size(); ++i)
    members.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".bin",
                         sheets[i].raw.empty() ? brt(129, "") + brt(145, "") + sheets[i].cells + brt(146, "") + brt(130, "")
                                               : sheets[i].raw);
  return members;
}

}  // namespace nilvo::testing
