// The Office Open XML workbook: the package relationships lead to the
// workbook part, whose relationships name the sheets, the shared strings and
// the styles. Shared strings and the date formats of the styles are read once
// per workbook; each sheet is read when its turn comes and dropped after.

#include "nilvo-xlsx/src/reader/reader.hpp"
#include "nilvo-xlsx/src/reader/xml/xml.hpp"

#include "nilvo-archive/src/tree/tree.hpp"

#include <cctype>
#include <charconv>
#include <optional>
#include <unordered_map>
#include <vector>

namespace nilvo {

namespace {

struct Relationship {
  std::string type;
  std::string target;  // the member's name
};

std::string_view directory_of(std::string_view member) {
  const std::size_t slash = member.find_last_of('/');
  return slash == std::string_view::npos ? std::string_view{} : member.substr(0, slash + 1);
}

// A relationship target as a member name: absolute from the package root,
// else relative to the part's directory.
std::string member_of(std::string_view part, std::string_view target) {
  if (target.starts_with('/')) return normalise_member_path(target.substr(1));
  return normalise_member_path(std::string(directory_of(part)) + std::string(target));
}

std::string rels_of(std::string_view part) {
  const std::size_t slash = part.find_last_of('/');
  const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return std::string(directory_of(part)) + "_rels/" + std::string(file) + ".rels";
}

bool type_is(std::string_view type, std::string_view last) {
  return type.ends_with(last) && type.size() > last.size() && type[type.size() - last.size() - 1] == '/';
}

class RelationshipsHandler final : public XmlHandler {
 public:
  explicit RelationshipsHandler(std::string_view part) : part_(part) {}
  std::unordered_map<std::string, Relationship> by_id;
  std::vector<Relationship> in_order;

  void start(XmlName name, const char** attributes) override {
    if (name.local != "Relationship") return;
    const char* id = xml_attribute(attributes, "Id");
    const char* type = xml_attribute(attributes, "Type");
    const char* target = xml_attribute(attributes, "Target");
    const char* mode = xml_attribute(attributes, "TargetMode");
    if (!target || (mode && std::string_view(mode) == "External")) return;
    Relationship relationship{type ? type : "", member_of(part_, target)};
    in_order.push_back(relationship);
    if (id) by_id.try_emplace(id, std::move(relationship));
  }
  void end(XmlName) override {}

 private:
  std::string part_;
};

// The relationships of a part; none when it has no relationships member.
std::expected<RelationshipsHandler, std::string> read_relationships(const WorkbookZip& zip, std::string_view part) {
  RelationshipsHandler handler(part);
  const std::string name = rels_of(part);
  if (!zip.contains(name)) return handler;
  auto bytes = zip.read(name);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto parsed = parse_xml_stream(*bytes, handler); !parsed) return std::unexpected(name + ": " + parsed.error());
  return handler;
}

struct SheetEntry {
  std::string name;
  std::string relationship;
};

class WorkbookHandler final : public XmlHandler {
 public:
  std::vector<SheetEntry> sheets;
  bool date1904 = false;

  void start(XmlName name, const char** attributes) override {
    if (name.local == "sheet") {
      const char* sheet = xml_attribute(attributes, "name");
      const char* id = xml_attribute(attributes, "id", "relationships");
      sheets.push_back(SheetEntry{sheet ? sheet : "", id ? id : ""});
    } else if (name.local == "workbookPr") {
      const char* flag = xml_attribute(attributes, "date1904");
      date1904 = flag && (std::string_view(flag) == "1" || std::string_view(flag) == "true");
    }
  }
  void end(XmlName) override {}
};

// Shared strings: each <si>'s text runs, phonetic runs left out.
class SharedStringsHandler final : public XmlHandler {
 public:
  std::vector<std::string> strings;

  void start(XmlName name, const char**) override {
    if (name.local == "si") {
      in_item_ = true;
      current_.clear();
    } else if (name.local == "rPh") {
      ++phonetic_;
    } else if (name.local == "t" && in_item_ && phonetic_ == 0) {
      in_text_ = true;
    }
  }
  void end(XmlName name) override {
    if (name.local == "t") {
      in_text_ = false;
    } else if (name.local == "rPh") {
      if (phonetic_ > 0) --phonetic_;
    } else if (name.local == "si") {
      strings.push_back(std::move(current_));
      current_.clear();
      in_item_ = false;
    }
  }
  void text(std::string_view bytes) override {
    if (in_text_) current_.append(bytes);
  }

 private:
  std::string current_;
  bool in_item_ = false;
  bool in_text_ = false;
  int phonetic_ = 0;
};

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  std::uint64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Which cell formats (the cellXfs list, by index) show dates.
class StylesHandler final : public XmlHandler {
 public:
  std::vector<bool> date_styles;

  void start(XmlName name, const char** attributes) override {
    if (name.local == "numFmt") {
      const char* id = xml_attribute(attributes, "numFmtId");
      const char* code = xml_attribute(attributes, "formatCode");
      if (id && code)
        if (auto number = parse_unsigned(id)) custom_[*number] = is_date_format_code(code);
    } else if (name.local == "cellXfs") {
      in_cell_formats_ = true;
    } else if (name.local == "xf" && in_cell_formats_) {
      const char* id = xml_attribute(attributes, "numFmtId");
      const std::uint64_t number = id ? parse_unsigned(id).value_or(0) : 0;
      const auto custom = custom_.find(number);
      date_styles.push_back(custom != custom_.end() ? custom->second : is_builtin_date_format(number));
    }
  }
  void end(XmlName name) override {
    if (name.local == "cellXfs") in_cell_formats_ = false;
  }

 private:
  std::unordered_map<std::uint64_t, bool> custom_;
  bool in_cell_formats_ = false;
};

struct WorkbookParts {
  std::vector<std::string> shared_strings;
  std::vector<bool> date_styles;
  bool date1904 = false;
};

// "AB12" to 0-based row and column; none when it is not a cell reference.
bool parse_reference(std::string_view text, std::uint64_t& row, std::uint64_t& column, bool& has_row) {
  std::size_t i = 0;
  std::uint64_t letters = 0;
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
    if (i >= 3) return false;
    letters = letters * 26 + static_cast<std::uint64_t>(std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
    ++i;
  }
  if (i == 0) return false;
  column = letters - 1;
  has_row = i < text.size();
  if (!has_row) return true;
  const auto number = parse_unsigned(text.substr(i));
  if (!number || *number == 0) return false;
  row = *number - 1;
  return true;
}

// One sheet's cells, straight from the parser into the rectangle.
class SheetHandler final : public XmlHandler {
 public:
  SheetHandler(const WorkbookParts& parts) : parts_(parts) {}
  RectangleBuilder cells;

  void start(XmlName name, const char** attributes) override {
    if (name.local == "row") {
      const char* r = xml_attribute(attributes, "r");
      std::uint64_t number = 0;
      if (r) {
        const auto parsed = parse_unsigned(r);
        if (!parsed || *parsed == 0) return fail("bad row number '" + std::string(r) + "'");
        number = *parsed - 1;
      } else {
        number = next_row_;
      }
      row_ = number;
      next_row_ = number + 1;
      next_column_ = 0;
    } else if (name.local == "c") {
      in_cell_ = true;
      value_.clear();
      inline_text_.clear();
      has_value_ = false;
      has_inline_ = false;
      const char* r = xml_attribute(attributes, "r");
      const char* t = xml_attribute(attributes, "t");
      const char* s = xml_attribute(attributes, "s");
      type_ = t ? t : "n";
      style_ = s ? parse_unsigned(s).value_or(0) : 0;
      column_ = next_column_;
      if (r) {
        std::uint64_t row = row_;
        bool has_row = false;
        if (!parse_reference(r, row, column_, has_row)) return fail("bad cell reference '" + std::string(r) + "'");
        if (has_row) row_ = row;
      }
      next_column_ = column_ + 1;
    } else if (in_cell_ && name.local == "v") {
      collecting_ = &value_;
      has_value_ = true;
    } else if (in_cell_ && name.local == "is") {
      has_inline_ = true;
    } else if (in_cell_ && name.local == "rPh") {
      ++phonetic_;
    } else if (in_cell_ && has_inline_ && name.local == "t" && phonetic_ == 0) {
      collecting_ = &inline_text_;
    }
  }

  void end(XmlName name) override {
    if (name.local == "v" || name.local == "t") {
      collecting_ = nullptr;
    } else if (name.local == "rPh") {
      if (phonetic_ > 0) --phonetic_;
    } else if (name.local == "c" && in_cell_) {
      in_cell_ = false;
      finish_cell();
    }
  }

  void text(std::string_view bytes) override {
    if (collecting_) collecting_->append(bytes);
  }

 private:
  std::string place() const { return "cell in row " + std::to_string(row_ + 1); }

  void finish_cell() {
    SheetCell cell;
    if (type_ == "inlineStr") {
      if (!has_inline_) return;
      cell.kind = CellKind::string;
      cell.text = std::move(inline_text_);
    } else {
      if (!has_value_) return;
      if (type_ == "s") {
        const auto index = parse_unsigned(value_);
        if (!index || *index >= parts_.shared_strings.size())
          return fail(place() + ": no shared string '" + value_ + "'");
        cell.kind = CellKind::string;
        cell.text = parts_.shared_strings[*index];
      } else if (type_ == "str") {
        cell.kind = CellKind::string;
        cell.text = std::move(value_);
      } else if (value_.empty()) {
        // A formula written without its cached result: nothing to show.
        return;
      } else if (type_ == "b") {
        cell.kind = CellKind::boolean;
        cell.boolean = value_ == "1" || value_ == "true";
      } else if (type_ == "e") {
        cell.kind = CellKind::error;
        cell.text = std::move(value_);
      } else if (type_ == "d") {
        cell.kind = CellKind::date_iso;
        cell.text = std::move(value_);
      } else {
        double number = 0;
        const auto result = std::from_chars(value_.data(), value_.data() + value_.size(), number);
        if (result.ec != std::errc() || result.ptr != value_.data() + value_.size())
          return fail(place() + ": bad number '" + value_ + "'");
        const bool date = style_ < parts_.date_styles.size() && parts_.date_styles[style_];
        cell.kind = date ? CellKind::date_serial : CellKind::float_number;
        // A 1904 workbook counts its days from 1904-01-01, 1462 days after 1899-12-30.
        cell.number = date && parts_.date1904 ? number + 1462 : number;
      }
    }
    if (!cells.add(row_, column_, std::move(cell))) fail(cells.reason());
  }

  const WorkbookParts& parts_;
  std::uint64_t row_ = 0, next_row_ = 0, column_ = 0, next_column_ = 0, style_ = 0;
  std::string type_, value_, inline_text_;
  std::string* collecting_ = nullptr;
  bool in_cell_ = false, has_value_ = false, has_inline_ = false;
  int phonetic_ = 0;
};

class OoxmlReader final : public ZipSheetsReader {
 public:
  OoxmlReader(std::shared_ptr<const WorkbookZip> zip, std::vector<std::pair<std::string, std::string>> sheets,
              WorkbookParts parts)
      : ZipSheetsReader(std::move(zip), std::move(sheets)), parts_(std::move(parts)) {}

 private:
  std::expected<SheetRectangle, std::string> read_part(const std::string& member,
                                                       const std::string& bytes) const override {
    SheetHandler handler(parts_);
    if (auto parsed = parse_xml_stream(bytes, handler); !parsed) return std::unexpected(member + ": " + parsed.error());
    return handler.cells.finish();
  }

  WorkbookParts parts_;
};

std::expected<void, std::string> parse_member(const WorkbookZip& zip, const std::string& member, XmlHandler& handler) {
  auto bytes = zip.read(member);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto parsed = parse_xml_stream(*bytes, handler); !parsed) return std::unexpected(member + ": " + parsed.error());
  return {};
}

// The first relationship of the type, else the conventional member when present.
std::optional<std::string> part_of_type(const RelationshipsHandler& rels, std::string_view type,
                                        const WorkbookZip& zip, std::string_view fallback) {
  for (const Relationship& r : rels.in_order)
    if (type_is(r.type, type)) return r.target;
  if (zip.contains(fallback)) return std::string(fallback);
  return std::nullopt;
}

}  // namespace

std::expected<WorkbookPackage, std::string> read_workbook_package(const WorkbookZip& zip, std::string_view suffix) {
  auto package = read_relationships(zip, "");
  if (!package) return std::unexpected(package.error());
  const std::string conventional = "xl/workbook" + std::string(suffix);
  WorkbookPackage found;
  found.workbook = part_of_type(*package, "officeDocument", zip, conventional).value_or(conventional);
  if (!zip.contains(found.workbook)) return std::unexpected("no workbook part '" + found.workbook + "'");
  auto rels = read_relationships(zip, found.workbook);
  if (!rels) return std::unexpected(rels.error());
  for (auto& [id, relationship] : rels->by_id) found.targets.emplace(id, relationship.target);
  const std::string base(directory_of(found.workbook));
  found.shared_strings = part_of_type(*rels, "sharedStrings", zip, base + "sharedStrings" + std::string(suffix));
  found.styles = part_of_type(*rels, "styles", zip, base + "styles" + std::string(suffix));
  return found;
}

ReaderOrError open_ooxml_workbook(std::shared_ptr<const WorkbookZip> zip) {
  auto package = read_workbook_package(*zip, ".xml");
  if (!package) return std::unexpected(package.error());
  WorkbookHandler book;
  if (auto parsed = parse_member(*zip, package->workbook, book); !parsed) return std::unexpected(parsed.error());

  WorkbookParts parts;
  parts.date1904 = book.date1904;
  if (package->shared_strings) {
    SharedStringsHandler handler;
    if (auto parsed = parse_member(*zip, *package->shared_strings, handler); !parsed)
      return std::unexpected(parsed.error());
    parts.shared_strings = std::move(handler.strings);
  }
  if (package->styles) {
    StylesHandler handler;
    if (auto parsed = parse_member(*zip, *package->styles, handler); !parsed) return std::unexpected(parsed.error());
    parts.date_styles = std::move(handler.date_styles);
  }
  std::vector<std::pair<std::string, std::string>> sheets;
  sheets.reserve(book.sheets.size());
  for (SheetEntry& sheet : book.sheets) {
    const auto found = package->targets.find(sheet.relationship);
    sheets.emplace_back(std::move(sheet.name), found == package->targets.end() ? std::string() : found->second);
  }
  return std::make_unique<OoxmlReader>(std::move(zip), std::move(sheets), std::move(parts));
}

}  // namespace nilvo
