/*
 * Turns sheet descriptions into workbook bytes in two stages: xlsx_members and ods_members write
 * the XML parts as name and content pairs, and zip_bytes packs those pairs into an archive in the
 * given order. Names, strings and cell XML are pasted in unescaped, so callers must pass text that
 * is already valid XML, or broken on purpose.
 */
#pragma once

// Workbook bytes for the tests and the benchmarks: a stored zip of the given
// members, and the XML of small xlsx and ods workbooks.

#include <zlib.h>


#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {

using Members = std::vector<std::pair<std::string, std::string>>;

inline void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
  // Low half first, as zip wants its numbers little-endian: 0x04034b50 comes out as the bytes 50
  // 4b 03 04, which start with "PK".
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Every member stored, no compression.
inline std::string zip_bytes(const Members& members) {
  // The loop fills both buffers together: out takes the local headers and data, directory the
  // matching central entries, which must follow the last member.
  std::string out, directory;
  for (const auto& [name, data] : members) {
    // Taken before the header is written, because the central entry must point at the header's
    // first byte. A first member "a.txt" holding "x" takes 30 + 5 + 1 bytes, so the second starts
    // at 36.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const auto size = static_cast<std::uint32_t>(data.size());
    put32(out, 0x04034b50);
    // The third value is method 0, stored, which is why the compressed and plain sizes on the next
    // line are the same number.
    put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
    put32(out, crc), put32(out, size), put32(out, size);
    put16(out, static_cast<std::uint32_t>(name.size())), put16(out, 0);
    out += name;
    out += data;
    put32(directory, 0x02014b50);
    put16(directory, 20), put16(directory, 20), put16(directory, 0), put16(directory, 0);
    put16(directory, 0), put16(directory, 0);
    put32(directory, crc), put32(directory, size), put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(name.size()));
    put16(directory, 0), put16(directory, 0), put16(directory, 0), put16(directory, 0);
    put32(directory, 0), put32(directory, offset);
    directory += name;
  }
  // Must be read before the directory is appended, since the end record gives the offset where the
  // directory begins.
  const std::uint32_t start = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0), put16(out, 0);
  // The count is written twice, for this disk and for the whole archive, and the 16 bits hold at
  // most 65535 members.
  put16(out, static_cast<std::uint32_t>(members.size())), put16(out, static_cast<std::uint32_t>(members.size()));
  put32(out, static_cast<std::uint32_t>(directory.size())), put32(out, start);
  put16(out, 0);
  return out;
}

// One sheet of an xlsx: its name, its sheetData XML, hidden or not.
struct XlsxSheet {
  // The defaults let a test write {"Notes", ""} for a plain visible sheet.
  XlsxSheet(std::string n, std::string d, bool h = false, std::string r = {})
      : name(std::move(n)), data(std::move(d)), hidden(h), raw(std::move(r)) {}
  std::string name;
  std::string data;
  bool hidden = false;
  std::string raw;  // when set, the whole worksheet part
};

inline std::string xml_head() { return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"; }
inline constexpr const char* main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Styles: 0 General, 1 the built-in date 14, 2 "dd/mm/yyyy", 3 "0.00".
inline std::string xlsx_styles() {
  // A cell's s attribute is a position in cellXfs, not a format id: s="2" picks the third xf,
  // whose numFmtId 164 leads to "dd/mm/yyyy".
  return xml_head() + "<styleSheet xmlns=\"" + main_ns +
         "\"><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
         "<numFmt numFmtId=\"165\" formatCode=\"0.00\"/></numFmts>"
         "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
         "<xf numFmtId=\"165\"/></cellXfs></styleSheet>";
}

inline Members xlsx_members(const std::vector<XlsxSheet>& sheets, const std::vector<std::string>& shared,
                            bool date1904 = false) {
  // Tests replace parts by index, with xl/workbook.xml at 2, so keep the order in which parts are
  // added.
  Members members;
  members.emplace_back("[Content_Types].xml", xml_head() + "<Types/>");
  members.emplace_back("_rels/.rels", xml_head() +
                                          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                          "relationships\"><Relationship Id=\"rId1\" Type=\"" +
                                          rel_ns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  std::string book = xml_head() + "<workbook xmlns=\"" + main_ns + "\" xmlns:r=\"" + rel_ns + "\">";
  if (date1904) book += "<workbookPr date1904=\"1\"/>";
  book += "<sheets>";
  std::string rels = xml_head() + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // The number n ties three places together: sheet 1 has r:id "rId1", whose relationship targets
  // worksheets/sheet1.xml, the name given to the part further down.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    book += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\"" +
            (sheets[i].hidden ? " state=\"hidden\"" : "") + " r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel_ns + "/worksheet\" Target=\"worksheets/sheet" + n +
            ".xml\"/>";
  }
  book += "</sheets></workbook>";
  // The std::string is needed because a literal and a const char* cannot be joined with +.
  rels += "<Relationship Id=\"rS\" Type=\"" + std::string(rel_ns) + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  rels += "<Relationship Id=\"rT\" Type=\"" + std::string(rel_ns) + "/styles\" Target=\"styles.xml\"/>";
  rels += "</Relationships>";
  members.emplace_back("xl/workbook.xml", book);
  members.emplace_back("xl/_rels/workbook.xml.rels", rels);
  std::string strings = xml_head() + "<sst xmlns=\"" + main_ns + "\">";
  // A string's place in the list is the index cells use, and xml:space keeps outer blanks such as
  // those of " id ".
  for (const std::string& s : shared) strings += "<si><t xml:space=\"preserve\">" + s + "</t></si>";
  strings += "</sst>";
  members.emplace_back("xl/sharedStrings.xml", strings);
  members.emplace_back("xl/styles.xml", xlsx_styles());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // With raw set, data is ignored and raw must bring its own XML head and worksheet element.
    const std::string part = sheets[i].raw.empty() ? xml_head() + "<worksheet xmlns=\"" + main_ns +
                                                         "\"><sheetData>" + sheets[i].data +
                                                         "</sheetData></worksheet>"
                                                   : sheets[i].raw;
    members.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", part);
  }
  return members;
}

// An ods of the tables, each given as its table-row XML.
inline Members ods_members(const std::vector<std::pair<std::string, std::string>>& tables) {
  std::string content = xml_head() +
                        "<office:document-content "
                        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
                        "<office:body><office:spreadsheet>";
  for (const auto& [name, rows] : tables)
    content += "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
  content += "</office:spreadsheet></office:body></office:document-content>";
  // The mimetype member goes first and, like all members here, uncompressed, as the format asks,
  // so the type can be read from the start of the file.
  return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}};
}

}  // namespace nilvo::testing
