#include "tulm/src/fmt/fmt.hpp"

#include "tulm/src/lexer/lexer.hpp"

#include <cstddef>

namespace nilvo {
namespace {

using Assignment = CanonicalLine::Assignment;

// The longest line a one-line form may take.
constexpr std::size_t kLineLimit = 72;

bool is_space_tab(char c) { return c == ' ' || c == '\t'; }

bool has_edge_blank(std::string_view value) {
  return !value.empty() && (is_space_tab(value.front()) || is_space_tab(value.back()));
}

std::string path_text(const std::vector<std::string>& segments, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end; ++i) {
    out += '/';
    out += segments[i];
  }
  return out;
}

// Which lines a group covers: records[begin, end).
struct Block {
  enum class Kind : std::uint8_t { Text, Blank, Group } kind;
  std::size_t begin = 0;
  std::size_t end = 0;
  AssignmentClass cls;
};

const Assignment* as_assignment(const CanonicalLine& line) { return std::get_if<Assignment>(&line.line); }
bool is_blank_record(const CanonicalLine& line) { return std::holds_alternative<CanonicalLine::Blank>(line.line); }

struct GroupLines {
  std::vector<std::string> lines;
  bool multi = false;
};

void write_alone(const std::vector<CanonicalLine>& records, const Block& block, const std::string& path,
                 GroupLines& out) {
  for (std::size_t i = block.begin; i < block.end; ++i) {
    if (const Assignment* a = as_assignment(records[i]))
      assignment_lines(*a, path + "::" + a->field, out.lines);
    else
      out.lines.emplace_back();
  }
}

GroupLines namespace_group(const std::vector<CanonicalLine>& records, const Block& block) {
  GroupLines out;
  const std::string path = path_text(block.cls.key, 0, block.cls.key.size());
  bool digits = false;
  for (const auto& segment : block.cls.key) digits = digits || is_digit_run(segment);
  std::vector<const Assignment*> assignments;
  bool blank = false;
  bool simple = true;
  for (std::size_t i = block.begin; i < block.end; ++i) {
    if (const Assignment* a = as_assignment(records[i])) {
      assignments.push_back(a);
      simple = simple && is_simple_assignment(*a);
    } else {
      blank = true;
    }
  }
  if (digits || assignments.size() == 1) {
    write_alone(records, block, path, out);
    return out;
  }
  if (!blank && simple) {
    std::string line = join_assignments(path, ":=", assignments);
    if (line.size() <= kLineLimit) {
      out.lines.push_back(std::move(line));
      return out;
    }
  }
  out.lines.push_back("(" + path + ")");
  for (std::size_t i = block.begin; i < block.end; ++i) {
    if (const Assignment* a = as_assignment(records[i]))
      assignment_lines(*a, a->field, out.lines);
    else
      out.lines.emplace_back();
  }
  out.lines.emplace_back("()");
  out.multi = true;
  return out;
}

GroupLines value_array_group(const std::vector<CanonicalLine>& records, const Block& block) {
  GroupLines out;
  const std::string path = path_text(block.cls.key, 0, block.cls.key.size());
  bool compact = block.end - block.begin >= 2;
  std::string line = path + ";=";
  for (std::size_t i = block.begin; compact && i < block.end; ++i) {
    const Assignment* a = as_assignment(records[i]);
    compact = a != nullptr && a->annotations.empty() && !a->value.empty() &&
              a->value.find(';') == std::string::npos && !has_edge_blank(a->value);
    if (!compact) break;
    if (i != block.begin) line += ';';
    line += a->value;
    compact = line.size() <= kLineLimit;
  }
  if (compact) {
    out.lines.push_back(std::move(line));
    return out;
  }
  for (std::size_t i = block.begin; i < block.end; ++i) {
    if (const Assignment* a = as_assignment(records[i])) {
      out.lines.insert(out.lines.end(), a->annotations.begin(), a->annotations.end());
      out.lines.push_back(path + "+=" + a->value);
    } else {
      out.lines.emplace_back();
    }
  }
  out.multi = out.lines.size() >= 2;
  return out;
}

GroupLines map_array_group(const std::vector<CanonicalLine>& records, const Block& block) {
  GroupLines out;
  const std::size_t depth = block.cls.key.size();
  const std::string path = path_text(block.cls.key, 0, depth);
  // Elements as record ranges; an assignment with another index opens the next.
  std::vector<std::pair<std::size_t, std::size_t>> elements;
  const std::string* index = nullptr;
  for (std::size_t i = block.begin; i < block.end; ++i) {
    const Assignment* a = as_assignment(records[i]);
    if (a != nullptr && (index == nullptr || a->namespace_[depth] != *index)) {
      index = &a->namespace_[depth];
      elements.emplace_back(i, i + 1);
    } else {
      elements.back().second = i + 1;
    }
  }
  bool compact = true;
  std::vector<std::string> rows;
  for (const auto& [begin, end] : elements) {
    std::vector<const Assignment*> assignments;
    for (std::size_t i = begin; compact && i < end; ++i) {
      const Assignment* a = as_assignment(records[i]);
      compact = a != nullptr && a->namespace_.size() == depth + 1 && is_simple_assignment(*a);
      if (compact) assignments.push_back(a);
    }
    if (!compact) break;
    rows.push_back(join_assignments(path, "+:=", assignments));
    compact = rows.back().size() <= kLineLimit;
    if (!compact) break;
  }
  if (compact) {
    out.multi = rows.size() >= 2;
    out.lines = std::move(rows);
    return out;
  }
  for (const auto& [begin, end] : elements) {
    out.lines.push_back("[" + path + "]");
    std::optional<std::string> open;
    for (std::size_t i = begin; i < end; ++i) {
      const Assignment* a = as_assignment(records[i]);
      if (a == nullptr) {
        out.lines.emplace_back();
        continue;
      }
      std::string sub = path_text(a->namespace_, depth + 1, a->namespace_.size());
      if (!open || *open != sub) {
        if (open) out.lines.emplace_back("()");
        open.reset();
        if (!sub.empty()) {
          out.lines.push_back("(" + sub + ")");
          open = std::move(sub);
        }
      }
      assignment_lines(*a, a->field, out.lines);
    }
    if (open) out.lines.emplace_back("()");
  }
  out.lines.emplace_back("[]");
  out.multi = true;
  return out;
}

GroupLines root_group(const std::vector<CanonicalLine>& records, const Block& block) {
  GroupLines out;
  for (std::size_t i = block.begin; i < block.end; ++i) {
    if (const Assignment* a = as_assignment(records[i]))
      assignment_lines(*a, a->field, out.lines);
    else
      out.lines.emplace_back();
  }
  return out;
}

bool is_directive(std::string_view text) {
  return text.size() >= 2 && (text.starts_with(".!") || text.starts_with(".?"));
}

}  // namespace

bool is_plain_identifier(std::string_view text) {
  const auto ok = [](char c, bool head) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (!head && c >= '0' && c <= '9');
  };
  if (text.empty() || !ok(text.front(), true)) return false;
  for (char c : text)
    if (!ok(c, false)) return false;
  return true;
}

bool is_digit_run(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

AssignmentClass classify_assignment(const Assignment& assignment) {
  const auto& ns = assignment.namespace_;
  if (assignment.field.empty()) return {AssignmentClassKind::ValueArray, ns};
  if (ns.empty()) return {AssignmentClassKind::Root, {}};
  std::size_t digit_segments = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < ns.size(); ++i)
    if (is_digit_run(ns[i])) {
      ++digit_segments;
      at = i;
    }
  if (digit_segments == 1 && at > 0 && ns[at - 1].starts_with('@'))
    return {AssignmentClassKind::MapArray, std::vector<std::string>(ns.begin(), ns.begin() + at)};
  return {AssignmentClassKind::Namespace, ns};
}

bool is_simple_assignment(const Assignment& assignment) {
  const std::string& value = assignment.value;
  return assignment.annotations.empty() && is_plain_identifier(assignment.field) &&
         value.find('|') == std::string::npos && !has_edge_blank(value) && value != "{}";
}

std::string join_assignments(std::string_view path, std::string_view op,
                             const std::vector<const Assignment*>& assignments) {
  std::string out{path};
  out += op;
  for (std::size_t i = 0; i < assignments.size(); ++i) {
    if (i != 0) out += '|';
    out += assignments[i]->field;
    out += '=';
    out += assignments[i]->value;
  }
  return out;
}

std::vector<const Assignment*> select_field_entries(const std::vector<const FormatterEntry*>& entries) {
  std::vector<const Assignment*> fields;
  for (const FormatterEntry* entry : entries)
    if (const Assignment* a = as_assignment(*entry)) fields.push_back(a);
  return fields;
}

void assignment_lines(const Assignment& assignment, std::string_view name, std::vector<std::string>& out) {
  out.insert(out.end(), assignment.annotations.begin(), assignment.annotations.end());
  std::string line{name};
  line += '=';
  line += assignment.value;
  out.push_back(std::move(line));
}

std::string format_tulm(std::vector<CanonicalLine> records) {
  // Step 1: cut the records into blocks; a blank joins a group only when the
  // next record that is not blank continues it.
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < records.size();) {
    const CanonicalLine& record = records[i];
    if (std::holds_alternative<CanonicalLine::Text>(record.line)) {
      blocks.push_back({Block::Kind::Text, i, i + 1, {}});
      ++i;
      continue;
    }
    if (is_blank_record(record)) {
      blocks.push_back({Block::Kind::Blank, i, i + 1, {}});
      ++i;
      continue;
    }
    Block group{Block::Kind::Group, i, i + 1, classify_assignment(*as_assignment(record))};
    std::size_t next = i + 1;
    while (next < records.size()) {
      std::size_t look = next;
      while (look < records.size() && is_blank_record(records[look])) ++look;
      const Assignment* a = look < records.size() ? as_assignment(records[look]) : nullptr;
      if (a == nullptr || classify_assignment(*a) != group.cls) break;
      next = look + 1;
    }
    group.end = next;
    blocks.push_back(std::move(group));
    i = next;
  }

  // Steps 2 and 3: each block's lines, set apart by the blank-line rules.
  std::string out;
  bool written = false;
  bool previous_blank = false;
  bool last_multi = false;
  bool last_directive = false;
  const auto emit = [&](const std::string& line) {
    out += line;
    out += '\n';
  };
  for (const Block& block : blocks) {
    if (block.kind == Block::Kind::Blank) {
      previous_blank = true;
      continue;
    }
    if (block.kind == Block::Kind::Text) {
      const std::string& text = std::get<CanonicalLine::Text>(records[block.begin].line).text;
      const bool directive = is_directive(text);
      const bool gap = text.starts_with(".!") ? previous_blank || last_multi
                                              : previous_blank || last_multi || (last_directive && !directive);
      if (written && gap) out += '\n';
      emit(text);
      last_multi = false;
      last_directive = directive;
    } else {
      GroupLines lines;
      switch (block.cls.kind) {
        case AssignmentClassKind::Root: lines = root_group(records, block); break;
        case AssignmentClassKind::Namespace: lines = namespace_group(records, block); break;
        case AssignmentClassKind::ValueArray: lines = value_array_group(records, block); break;
        case AssignmentClassKind::MapArray: lines = map_array_group(records, block); break;
      }
      if (written && (previous_blank || last_multi || last_directive || lines.multi)) out += '\n';
      for (const auto& line : lines.lines) emit(line);
      last_multi = lines.multi;
      last_directive = false;
    }
    written = true;
    previous_blank = false;
  }
  if (out.empty()) out = "\n";
  return out;
}

}  // namespace nilvo
