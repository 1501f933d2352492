#pragma once

// The spreadsheet reader: it opens a workbook, choosing the format by the
// extension as the path spells it (else trying the formats in turn), and
// gives its sheets one at a time as rectangles of typed cells. Failures are
// descriptions: "I/O error: …", "Xlsx error: …", "Ods error: …" and the like,
// or "Cannot detect file format". The readers: Office Open XML (`ooxml/`),
// its binary form (`xlsb/`) and OpenDocument (`ods/`) take their members
// through the zip reader (nilvo-zip), the XML ones over expat (`xml/`);
// the legacy reader (`xls/`) walks the compound file's "Workbook" stream and
// refuses encrypted and pre-BIFF8 workbooks.

#include "nilvo-xlsx/src/cells/cells.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

class ZipArchive;

// One sheet: its name as the workbook gives it and its cells, or why they
// cannot be read. The rectangle is the visitor's to keep or drop.
using SheetVisitor = std::function<void(std::string name, std::expected<SheetRectangle, std::string> cells)>;

class SpreadsheetReader {
 public:
  virtual ~SpreadsheetReader() = default;
  // Every sheet in the workbook's order, hidden ones included, one after
  // another; a failure here is the workbook's, given as a description.
  virtual std::expected<void, std::string> read_sheets(const SheetVisitor& visit) = 0;
};

using ReaderOrError = std::expected<std::unique_ptr<SpreadsheetReader>, std::string>;

ReaderOrError open_spreadsheet(std::string_view path);

// The members of a workbook's zip by name, each read whole within the archive's
// bound for one member.
class WorkbookZip {
 public:
  explicit WorkbookZip(std::shared_ptr<ZipArchive> zip);
  bool contains(std::string_view name) const;
  // The member's bytes, or why not ("no member 'x'", too large, unreadable).
  std::expected<std::string, std::string> read(std::string_view name) const;

 private:
  std::shared_ptr<ZipArchive> zip_;
  std::unordered_map<std::string, std::uint64_t> by_name_;
};

// The sheets of a zip workbook, one member each, read in the workbook's order;
// the format reads a member's bytes into its cells.
class ZipSheetsReader : public SpreadsheetReader {
 public:
  ZipSheetsReader(std::shared_ptr<const WorkbookZip> zip, std::vector<std::pair<std::string, std::string>> sheets)
      : zip_(std::move(zip)), sheets_(std::move(sheets)) {}
  std::expected<void, std::string> read_sheets(const SheetVisitor& visit) override;

 protected:
  virtual std::expected<SheetRectangle, std::string> read_part(const std::string& member,
                                                               const std::string& bytes) const = 0;

 private:
  std::shared_ptr<const WorkbookZip> zip_;
  std::vector<std::pair<std::string, std::string>> sheets_;  // name, member; empty when none is named
};

// The readers over an opened zip; the error is the detail.
ReaderOrError open_ooxml_workbook(std::shared_ptr<const WorkbookZip> zip);
ReaderOrError open_ods_workbook(std::shared_ptr<const WorkbookZip> zip);
// The workbook part of an Office Open XML package (".xml" or ".bin" by
// convention when the relationships name none) and the parts its
// relationships name: sheets by relationship id, the shared strings, the styles.
struct WorkbookPackage {
  std::string workbook;
  std::unordered_map<std::string, std::string> targets;
  std::optional<std::string> shared_strings;
  std::optional<std::string> styles;
};
std::expected<WorkbookPackage, std::string> read_workbook_package(const WorkbookZip& zip, std::string_view suffix);
ReaderOrError open_xlsb_workbook(std::shared_ptr<const WorkbookZip> zip);
// The legacy reader, over the whole file's bytes (a compound file).
ReaderOrError open_xls_workbook(std::string bytes);

}  // namespace nilvo
