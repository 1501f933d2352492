#pragma once

// The reader of the end-to-end case files (nilvo-python/tests/cases/*.case),
// the twin of nilvo-python/tests/casefile.py: the same keys, blocks and
// comments, and the same messages for a malformed file, so a case reads alike
// from Python and from C++.
//
// A file holds cases. Each starts with a line "=== <name>"; then come
// "key: value" lines. A key with nothing after its colon takes the block of
// lines below it that are indented by two spaces (the indent is removed; empty
// lines inside a block are kept, trailing ones dropped). Lines starting with
// "#" between keys are comments.
//
// Keys: "query", "format", "input" | "input-file", "attr", and one of
// "lines", "text", "error" for the expected answer. Instead of "format" and
// the input, "target: TEXT" opens TEXT through the opener in a fresh
// temporary directory made the working directory for the case; each
// "file: NAME" with the block below it writes that block (each line followed
// by a newline; subdirectories made) into the directory first, and each
// "copy: PATH" copies the file at PATH beside the case file there under the
// same PATH, byte for byte (for binary files a block cannot hold; a directory
// is copied with its whole tree), and each
// "link: NAME -> TARGET" makes a symbolic link NAME with the target text
// TARGET (which may name nothing); "options:"
// lists open options: graft, no_graft and descend, alone (true) or
// =true/=false, split by commas. "translate: LANG" says the query is written in
// that source language (sql, xpath, jq) and runs as the translator writes it.
// With a target, "setup:" is a block of shell lines run by "sh -e" in the
// directory after the files are written and before the open, and each
// "env: NAME=VALUE" is set for the open and the query only ("{dir}" in VALUE
// stands for the directory).
// "service: PATH" (with a target) runs the loopback server script at PATH,
// from the repository's top, the way LoopbackChild runs it, once per case
// file (CaseServices): its first line, the port, replaces "{port}" in the
// target and in the values of "env", and "{password}" becomes the last word
// of its second line (the scripts built on loopback_server.py announce the
// password that way); a script that prints no port fails the file's cases
// with the reason it gave.

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-engine/tests/source/loopback_child.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo::testing {

// In Python's sorted order, as the message prints them.
inline constexpr std::array<std::string_view, 17> kCaseKeys = {
    "attr",  "copy",  "env",   "error",   "file",   "format", "input", "input-file", "lines",
    "link",  "options", "query", "service", "setup", "target", "text",  "translate"};
inline constexpr std::array<std::string_view, 3> kCaseOpenOptions = {"graft", "no_graft", "descend"};

struct CaseFileToWrite {
  std::string name;                // relative to the case's directory
  std::vector<std::string> lines;  // each written followed by a newline
};

struct CaseField {
  bool block = false;
  std::string value;               // an inline value
  std::vector<std::string> lines;  // a block, its indent removed
};

struct Case {
  std::string name;
  std::filesystem::path path;  // the file the case is in
  std::size_t line = 0;        // of its "===" line
  std::map<std::string, CaseField, std::less<>> fields;
  std::vector<CaseFileToWrite> files;
  std::vector<std::string> copies;  // paths beside the case file, copied as they are
  std::vector<std::pair<std::string, std::string>> links;  // name, target text
  std::vector<std::pair<std::string, std::string>> env;    // name, value

  // Every name the case writes into its directory: files, copies, links.
  std::vector<std::string_view> written_names() const {
    std::vector<std::string_view> names;
    for (const CaseFileToWrite& file : files) names.push_back(file.name);
    names.insert(names.end(), copies.begin(), copies.end());
    for (const auto& link : links) names.push_back(link.first);
    return names;
  }

  bool has(std::string_view key) const { return fields.find(key) != fields.end(); }

  // A block as its lines each followed by a newline; an inline value as it is.
  std::optional<std::string> text_of(std::string_view key) const {
    auto it = fields.find(key);
    if (it == fields.end()) return std::nullopt;
    if (!it->second.block) return it->second.value;
    std::string out;
    for (const std::string& line : it->second.lines) out.append(line).push_back('\n');
    return out;
  }

  std::optional<std::vector<std::string>> expected_lines() const {
    auto it = fields.find("lines");
    if (it == fields.end()) return std::nullopt;
    if (it->second.block) return it->second.lines;
    return std::vector<std::string>{it->second.value};
  }
};

namespace case_file {

// What Python's str.strip() removes: Unicode white space and the four
// information separators U+001C to U+001F.
inline std::string_view strip(std::string_view text) {
  for (;;) {
    const std::string_view trimmed = trim_white_space(text);
    std::string_view out = trimmed;
    while (!out.empty() && out.front() >= '\x1c' && out.front() <= '\x1f') out.remove_prefix(1);
    while (!out.empty() && out.back() >= '\x1c' && out.back() <= '\x1f') out.remove_suffix(1);
    if (out.size() == text.size()) return out;
    text = out;
  }
}

// The text with "\r\n" and "\r" read as "\n", as Python reads a text file.
inline std::string universal_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

inline std::vector<std::string_view> split_lines_by(std::string_view text, char separator) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

inline std::vector<std::string_view> split_lines(std::string_view text) { return split_lines_by(text, '\n'); }

inline bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// An empty line stays in a block when indented lines follow it.
inline bool block_continues(const std::vector<std::string_view>& lines, std::size_t after) {
  for (std::size_t i = after; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    return starts_with(lines[i], "  ");
  }
  return false;
}

inline std::string keys_text() {
  std::string out = "[";
  for (std::string_view key : kCaseKeys) {
    if (out.size() > 1) out += ", ";
    out.append("'").append(key).append("'");
  }
  return out + "]";
}

// The items of an "options" line, each as name, '=' seen, value; stripped.
struct CaseOptionItem {
  std::string text;
  std::string name;
  bool assigned = false;
  std::string value;
};

inline std::vector<CaseOptionItem> option_items(std::string_view line) {
  std::vector<CaseOptionItem> items;
  for (;;) {
    const std::size_t comma = line.find(',');
    const std::string_view item = line.substr(0, comma);
    const std::size_t equals = item.find('=');
    CaseOptionItem out;
    out.text = std::string(strip(item));
    out.name = std::string(strip(item.substr(0, equals)));
    out.assigned = equals != std::string_view::npos;
    if (out.assigned) out.value = std::string(strip(item.substr(equals + 1)));
    items.push_back(std::move(out));
    if (comma == std::string_view::npos) return items;
    line.remove_prefix(comma + 1);
  }
}

inline std::optional<std::string> check(const Case& c) {
  const std::string where = c.path.string() + ":" + std::to_string(c.line) + " (" + c.name + ")";
  const bool has_query = c.has("query");
  if (has_query == c.has("attr")) return where + ": give either 'query' or 'attr'";
  if (c.has("translate") && !has_query) return where + ": a 'translate' needs a 'query'";
  if (c.has("target")) {
    if (!has_query) return where + ": a 'target' needs a 'query'";
    if (c.has("format") || c.has("input") || c.has("input-file")) {
      return where + ": a 'target' takes no 'format', 'input' or 'input-file'";
    }
    if (c.fields.find("target")->second.block) return where + ": a 'target' is one line";
    if (auto it = c.fields.find("service"); it != c.fields.end()) {
      if (it->second.block) return where + ": a 'service' is one line";
      bool climbs = false;
      for (std::string_view part : split_lines_by(it->second.value, '/')) climbs = climbs || part == "..";
      if (starts_with(it->second.value, "/") || climbs) {
        return where + ": service '" + it->second.value + "' must be a path inside the repository";
      }
    }
  } else if (c.has("setup") || !c.env.empty()) {
    return where + ": 'setup' and 'env' need a 'target'";
  } else if (c.has("service")) {
    return where + ": a 'service' needs a 'target'";
  } else if (!c.written_names().empty() || c.has("options")) {
    return where + ": 'file', 'copy', 'link' and 'options' need a 'target'";
  } else if (has_query && (!c.has("format") || c.has("input") == c.has("input-file"))) {
    return where + ": a query needs 'format' and one of 'input' or 'input-file'";
  }
  for (std::string_view name : c.written_names()) {
    bool climbs = false;
    for (std::string_view part : split_lines_by(name, '/')) climbs = climbs || part == "..";
    if (starts_with(name, "/") || climbs) {
      return where + ": file '" + std::string(name) + "' must stay inside the case's directory";
    }
  }
  for (const auto& [name, target] : c.links) {
    const std::string reached =
        (std::filesystem::path(name).parent_path() / target).lexically_normal().generic_string();
    if (starts_with(target, "/") || reached == ".." || starts_with(reached, "../")) {
      return where + ": link '" + name + "' must point inside the case's directory";
    }
  }
  if (auto it = c.fields.find("options"); it != c.fields.end()) {
    if (it->second.block) return where + ": 'options' is one line";
    for (const CaseOptionItem& item : option_items(it->second.value)) {
      const bool known =
          std::find(kCaseOpenOptions.begin(), kCaseOpenOptions.end(), item.name) != kCaseOpenOptions.end();
      if (!known || (item.assigned && item.value != "true" && item.value != "false")) {
        return where + ": bad option '" + item.text + "': give graft, no_graft or descend, alone or =true/=false";
      }
    }
  }
  const int expected = int{c.has("lines")} + int{c.has("text")} + int{c.has("error")};
  if (expected != 1) return where + ": give exactly one of 'lines', 'text' or 'error'";
  return std::nullopt;
}

// The whole file as UTF-8 text, newlines read as Python reads them.
inline std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(path.string() + ": cannot be read");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  if (const std::size_t valid = utf8_valid_up_to(text); valid != text.size()) {
    return std::unexpected(path.string() + ": not valid UTF-8 at byte " + std::to_string(valid));
  }
  return universal_newlines(text);
}

}  // namespace case_file

// The cases of a file's text; `path` names it in the messages and anchors
// "input-file". The first fault found is the error, as casefile.py words it.
inline std::expected<std::vector<Case>, std::string> read_cases_text(std::string_view text,
                                                                     const std::filesystem::path& path) {
  using namespace case_file;
  std::vector<Case> cases;
  std::string block_key;
  const std::vector<std::string_view> lines = split_lines(text);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view raw = lines[index];
    const std::string at = path.string() + ":" + std::to_string(index + 1) + ": ";
    if (!block_key.empty()) {
      if (starts_with(raw, "  ") || (raw.empty() && block_continues(lines, index + 1))) {
        std::vector<std::string>& block =
            block_key == "file" ? cases.back().files.back().lines : cases.back().fields[block_key].lines;
        block.emplace_back(raw.substr(std::min<std::size_t>(2, raw.size())));
        continue;
      }
      block_key.clear();
    }
    if (starts_with(raw, "=== ")) {
      Case c;
      c.name = std::string(strip(raw.substr(4)));
      c.path = path;
      c.line = index + 1;
      cases.push_back(std::move(c));
      continue;
    }
    if (strip(raw).empty() || starts_with(raw, "#")) continue;
    if (cases.empty()) return std::unexpected(at + "text before the first '=== name' line");
    const std::size_t colon = raw.find(':');
    const std::string key(strip(raw.substr(0, colon)));
    if (colon == std::string_view::npos || std::find(kCaseKeys.begin(), kCaseKeys.end(), key) == kCaseKeys.end()) {
      return std::unexpected(at + "expected one of " + keys_text() + " followed by ':'");
    }
    Case& current = cases.back();
    const std::string_view value = strip(raw.substr(colon + 1));
    const auto named_before = [&current](std::string_view name) {
      const std::vector<std::string_view> names = current.written_names();
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    if (key == "copy") {
      if (value.empty()) return std::unexpected(at + "'copy' needs a path");
      if (named_before(value)) return std::unexpected(at + "file '" + std::string(value) + "' given twice");
      current.copies.emplace_back(value);
      continue;
    }
    if (key == "link") {
      const std::size_t arrow = value.find("->");
      const std::string_view name = strip(value.substr(0, arrow));
      const std::string_view target = arrow == std::string_view::npos ? std::string_view() : strip(value.substr(arrow + 2));
      if (name.empty() || target.empty()) return std::unexpected(at + "'link' needs 'NAME -> TARGET'");
      if (named_before(name)) return std::unexpected(at + "file '" + std::string(name) + "' given twice");
      current.links.emplace_back(std::string(name), std::string(target));
      continue;
    }
    if (key == "env") {
      const std::size_t equals = value.find('=');
      const std::string_view name = strip(value.substr(0, equals));
      if (equals == std::string_view::npos || name.empty()) return std::unexpected(at + "'env' needs 'NAME=VALUE'");
      current.env.emplace_back(std::string(name), std::string(value.substr(equals + 1)));
      continue;
    }
    if (key == "file") {
      // The name is inline; the block below, if any, is the file's text.
      if (value.empty()) return std::unexpected(at + "'file' needs a name");
      if (named_before(value)) return std::unexpected(at + "file '" + std::string(value) + "' given twice");
      current.files.push_back(CaseFileToWrite{std::string(value), {}});
      block_key = key;
      continue;
    }
    if (current.has(key)) return std::unexpected(at + "'" + key + "' given twice");
    CaseField field;
    if (value.empty()) {
      field.block = true;
      block_key = key;
    } else {
      field.value = std::string(value);
    }
    current.fields.emplace(key, std::move(field));
  }
  for (const Case& c : cases) {
    if (std::optional<std::string> fault = check(c)) return std::unexpected(std::move(*fault));
  }
  return cases;
}

inline std::expected<std::vector<Case>, std::string> read_case_file(const std::filesystem::path& path) {
  auto text = case_file::read_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  return read_cases_text(*text, path);
}

// The input of a query case: the file beside the case file, or the text.
inline std::expected<std::string, std::string> case_input_text(const Case& c) {
  if (auto it = c.fields.find("input-file"); it != c.fields.end()) {
    return case_file::read_text(c.path.parent_path() / it->second.value);
  }
  return c.text_of("input").value_or(std::string());
}

// The open options of a target case, name and truth, as "options" gives them
// (checked on reading).
inline std::vector<std::pair<std::string, bool>> case_open_options(const Case& c) {
  std::vector<std::pair<std::string, bool>> out;
  auto it = c.fields.find("options");
  if (it == c.fields.end()) return out;
  for (const case_file::CaseOptionItem& item : case_file::option_items(it->second.value)) {
    if (!item.name.empty()) out.emplace_back(item.name, !item.assigned || item.value == "true");
  }
  return out;
}

// The service scripts of one case file's cases, each started on its first
// case and kept running for the others while this lives.
class CaseServices {
 public:
  explicit CaseServices(std::string top = NILVO_SOURCE_DIR) : top_(std::move(top)) {}

  // The case's target, its placeholders replaced from its service.
  std::expected<std::string, std::string> target(const Case& c) {
    std::string text = c.text_of("target").value_or("");
    const std::optional<std::string> script = c.text_of("service");
    if (!script) return text;
    const std::string where = c.path.string() + ":" + std::to_string(c.line) + " (" + c.name + ")";
    Service& service = started(*script);
    if (!service.failure.empty()) {
      return std::unexpected(where + ": service '" + *script + "' printed no port: " + service.failure);
    }
    replace_all(text, "{port}", std::to_string(service.child->port()));
    if (text.find("{password}") != std::string::npos) {
      if (!service.second_read) {
        service.second_line = std::string(case_file::strip(service.child->read_line()));
        service.second_read = true;
      }
      const std::string_view line = service.second_line;
      const std::size_t space = line.find_last_of(" \t");
      const std::string_view word = space == std::string_view::npos ? line : line.substr(space + 1);
      if (word.empty()) {
        return std::unexpected(where + ": service '" + *script + "' announced no password on its second line");
      }
      replace_all(text, "{password}", word);
    }
    return text;
  }

  // The case's (name, value) settings, "{port}" replaced from its service;
  // called after `target` succeeded, which started it.
  std::vector<std::pair<std::string, std::string>> env(const Case& c) {
    std::vector<std::pair<std::string, std::string>> settings(c.env.begin(), c.env.end());
    const std::optional<std::string> script = c.text_of("service");
    if (!script) return settings;
    const Service& service = started(*script);
    if (!service.failure.empty()) return settings;
    for (auto& [name, value] : settings) replace_all(value, "{port}", std::to_string(service.child->port()));
    return settings;
  }

 private:
  struct Service {
    std::unique_ptr<LoopbackChild> child;
    std::string failure;  // why it runs not; empty while it runs
    bool second_read = false;
    std::string second_line;
  };

  Service& started(const std::string& script) {
    auto it = services_.find(script);
    if (it != services_.end()) return it->second;
    Service service;
    service.child = std::make_unique<LoopbackChild>(script, top_);
    if (service.child->port() <= 0) {
      // Its input closed first, so a script that printed no reason cannot hold the run.
      service.child->close_input();
      service.failure = std::string(case_file::strip(service.child->read_line()));
      if (service.failure.empty()) service.failure = "it printed nothing more";
    }
    return services_.emplace(script, std::move(service)).first->second;
  }

  static void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }

  std::string top_;
  std::map<std::string, Service, std::less<>> services_;
};

// Every *.case file of the directory, in name order, as Python's sorted glob lists them.
inline std::vector<std::filesystem::path> case_files(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.is_regular_file() && entry.path().extension() == ".case") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace nilvo::testing
