#include "nilvo-xlsx/src/reader/reader.hpp"

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-zip/src/zip/zip.hpp"
#include "nilvo-base/src/files/files.hpp"

namespace nilvo {

WorkbookZip::WorkbookZip(std::shared_ptr<ZipArchive> zip) : zip_(std::move(zip)) {
  const std::vector<ZipEntry>& entries = zip_->entries();
  for (std::uint64_t i = 0; i < entries.size(); ++i) by_name_.try_emplace(entries[i].name, i);
}

bool WorkbookZip::contains(std::string_view name) const { return by_name_.contains(std::string(name)); }

std::expected<std::string, std::string> WorkbookZip::read(std::string_view name) const {
  const auto found = by_name_.find(std::string(name));
  if (found == by_name_.end()) return std::unexpected("no member '" + std::string(name) + "'");
  const ZipEntry& entry = zip_->entries()[found->second];
  if (entry.uncompressed > zip_member_bound)
    return std::unexpected("member '" + std::string(name) + "' is larger than " + std::to_string(zip_member_bound) +
                           " bytes");
  auto bytes = zip_->read(found->second);
  if (!bytes) return std::unexpected("member '" + std::string(name) + "' cannot be read");
  return std::move(*bytes);
}

std::expected<void, std::string> ZipSheetsReader::read_sheets(const SheetVisitor& visit) {
  for (auto& [name, member] : sheets_) {
    if (member.empty()) {
      visit(name, std::unexpected(std::string("the workbook names no part for it")));
      continue;
    }
    std::expected<std::string, std::string> bytes = zip_->read(member);
    if (!bytes) {
      visit(name, std::unexpected(bytes.error()));
      continue;
    }
    visit(name, read_part(member, *bytes));
  }
  return {};
}

namespace {

enum class Format : std::uint8_t { ooxml, binary_ooxml, legacy, ods };

// The extension exactly as the path spells it; empty for none.
std::string_view spelled_extension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return file.substr(dot + 1);
}

std::expected<std::shared_ptr<const WorkbookZip>, std::string> open_zip(std::string_view path, bool& io_failed) {
  struct stat info {};
  auto fd = open_regular_file(path, info);
  if (!fd) {
    io_failed = true;
    return std::unexpected("I/O error: " + fd.error().message());
  }
  auto zip = ZipArchive::open(*fd);
  if (!zip) return std::unexpected(std::move(zip.error()));
  return std::make_shared<const WorkbookZip>(std::move(*zip));
}

// The whole file, within the bound for one zip member.
std::expected<std::string, std::string> read_whole_file(std::string_view path) {
  auto bytes = read_regular_file(path, zip_member_bound);
  if (!bytes) return std::unexpected("I/O error: " + bytes.error().message());
  if (bytes->size() > zip_member_bound)
    return std::unexpected("Xls error: the file is larger than " + std::to_string(zip_member_bound) + " bytes");
  return std::move(*bytes);
}

ReaderOrError open_as(std::string_view path, Format format) {
  switch (format) {
    case Format::legacy: {
      auto bytes = read_whole_file(path);
      if (!bytes) return std::unexpected(bytes.error());
      auto reader = open_xls_workbook(std::move(*bytes));
      if (!reader) return std::unexpected("Xls error: " + reader.error());
      return reader;
    }
    case Format::binary_ooxml:
    case Format::ooxml:
    case Format::ods: {
      const std::string family = format == Format::ooxml         ? "Xlsx error: "
                                 : format == Format::binary_ooxml ? "Xlsb error: "
                                                                  : "Ods error: ";
      bool io_failed = false;
      auto zip = open_zip(path, io_failed);
      if (!zip) return std::unexpected(io_failed ? zip.error() : family + zip.error());
      auto reader = format == Format::ooxml          ? open_ooxml_workbook(std::move(*zip))
                    : format == Format::binary_ooxml ? open_xlsb_workbook(std::move(*zip))
                                                     : open_ods_workbook(std::move(*zip));
      if (!reader) return std::unexpected(family + reader.error());
      return reader;
    }
  }
  return std::unexpected(std::string("Cannot detect file format"));
}

}  // namespace

ReaderOrError open_spreadsheet(std::string_view path) {
  const std::string_view extension = spelled_extension(path);
  if (extension == "xlsx" || extension == "xlsm" || extension == "xlam") return open_as(path, Format::ooxml);
  if (extension == "xlsb") return open_as(path, Format::binary_ooxml);
  if (extension == "xls" || extension == "xla") return open_as(path, Format::legacy);
  if (extension == "ods") return open_as(path, Format::ods);
  // Any other spelling: each format in turn, the first that opens.
  for (Format format : {Format::legacy, Format::ooxml, Format::binary_ooxml, Format::ods}) {
    auto reader = open_as(path, format);
    if (reader) return reader;
    if (reader.error().starts_with("I/O error: ")) return reader;
  }
  return std::unexpected(std::string("Cannot detect file format"));
}

}  // namespace nilvo
