#include "nilvo-text-ofd/src/page/page.hpp"

#include "nilvo-time/src/text/text.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace nilvo {

std::optional<std::string> ofd_attribute_value(const StrictXmlEvent& element, std::string_view local) {
  for (const XmlRawAttribute& attribute : element.attributes) {
    if (!attribute.has_value || !attribute.quoted || xml_local_name(attribute.name) != local) continue;
    if (auto value = unescape_xml_attribute(attribute.raw)) return value;
  }
  return std::nullopt;
}

std::optional<double> parse_ofd_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::array<double, 4>> parse_box(std::string_view text) {
  std::array<double, 4> box{};
  std::size_t found = 0;
  std::string_view rest = trim_white_space(text);
  while (found < 4 && !rest.empty()) {
    std::size_t at = 0;
    std::size_t end = 0;
    while (at < rest.size()) {
      std::size_t next = at;
      if (is_white_space(next_code_point(rest, next))) break;
      at = next;
    }
    end = at;
    auto number = parse_ofd_number(rest.substr(0, end));
    if (!number) return std::nullopt;
    box[found++] = *number;
    rest = trim_white_space_start(rest.substr(end));
  }
  if (found < 4) return std::nullopt;
  return box;
}

void decode_text(const StrictXmlEvent& event, std::string& out) {
  if (event.kind == StrictXmlKind::text) out += event.text;
  if (event.kind == StrictXmlKind::reference) out += event.character;
}

bool OfdXmlVisitor::is_open(std::string_view local) const {
  const auto found = open_.find(local);
  return found != open_.end() && found->second > 0;
}

void OfdXmlVisitor::push(std::string_view local) {
  stack.push_back(local);
  ++open_[local];
}

void OfdXmlVisitor::pop() {
  if (stack.empty()) return;
  --open_[stack.back()];
  stack.pop_back();
}

std::optional<std::string> walk_ofd_xml(std::string_view text, OfdXmlVisitor& visitor) {
  StrictXmlReader reader(text);
  std::string data;
  bool has_data = false;
  for (;;) {
    auto next = reader.next();
    if (!next) return next.error().message();
    const StrictXmlEvent& event = **next;
    if (event.kind == StrictXmlKind::text || event.kind == StrictXmlKind::reference) {
      decode_text(event, data);
      has_data = true;
      continue;
    }
    if (event.kind == StrictXmlKind::cdata) continue;
    if (has_data && !visitor.stack.empty()) visitor.text(std::move(data));
    data.clear();
    has_data = false;
    if (event.kind == StrictXmlKind::eof) return std::nullopt;
    const std::string_view local = xml_local_name(event.name);
    if (event.kind == StrictXmlKind::start || event.kind == StrictXmlKind::empty) {
      visitor.element(event, local, event.kind == StrictXmlKind::empty);
      if (event.kind == StrictXmlKind::start) {
        if (visitor.stack.size() >= ofd_nesting_bound)
          return "elements nested deeper than " + std::to_string(ofd_nesting_bound) + " levels";
        visitor.push(local);
      }
    } else if (event.kind == StrictXmlKind::end) {
      visitor.end(local);
      visitor.pop();
    }
  }
}

namespace {

struct PageReading final : OfdXmlVisitor {
  PageContent content;
  std::optional<std::array<double, 4>> boundary;
  double x = 0, y = 0;
  bool in_code = false;
  std::uint32_t page = 0;

  void element(const StrictXmlEvent& event, std::string_view local, bool) override {
    if (local == "Template") {
      if (auto id = ofd_attribute_value(event, "TemplateID")) content.template_ids.push_back(std::move(*id));
    } else if (local == "TextObject") {
      const auto box = ofd_attribute_value(event, "Boundary");
      boundary = box ? parse_box(*box) : std::nullopt;
    } else if (local == "TextCode") {
      const auto at_x = ofd_attribute_value(event, "X");
      const auto at_y = ofd_attribute_value(event, "Y");
      x = at_x ? parse_ofd_number(*at_x).value_or(0) : 0;
      y = at_y ? parse_ofd_number(*at_y).value_or(0) : 0;
      in_code = true;
    }
  }

  void end(std::string_view local) override {
    if (local == "TextObject") boundary.reset();
    if (local == "TextCode") in_code = false;
  }

  void text(std::string data) override {
    if (stack.back() == "TextCode" && boundary && in_code) {
      if (trim_white_space(data).empty()) return;
      const auto& [bx, by, bw, bh] = *boundary;
      content.runs.push_back(OfdRun{std::move(data), by + y, bx + x, bx + bw, by, by + bh, page});
    } else if (stack.back() == "PhysicalBox" && is_open("Area")) {
      if (auto box = parse_box(data)) content.size = std::pair{(*box)[2], (*box)[3]};
    }
  }
};

}  // namespace

std::expected<PageContent, std::string> read_page_content(std::string_view content, std::uint32_t page) {
  PageReading reading;
  reading.page = page;
  if (auto failed = walk_ofd_xml(content, reading)) return std::unexpected("page " + std::to_string(page) + ": " + *failed);
  return std::move(reading.content);
}

namespace {

// NaN on either side yields the other value.
double lesser(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double greater(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

bool ends_with_space(std::string_view text) { return trim_white_space_end(text).size() != text.size(); }
bool starts_with_space(std::string_view text) { return trim_white_space_start(text).size() != text.size(); }

}  // namespace

std::vector<OfdLine> assemble_lines(std::vector<OfdRun> runs) {
  // Comparisons with NaN are false, so such keys count as equal.
  std::stable_sort(runs.begin(), runs.end(), [](const OfdRun& a, const OfdRun& b) {
    if (a.page != b.page) return a.page < b.page;
    if (a.baseline < b.baseline) return true;
    if (b.baseline < a.baseline) return false;
    if (std::isnan(a.baseline) || std::isnan(b.baseline)) return false;
    return a.left < b.left;
  });
  std::vector<OfdLine> lines;
  double previous_right = std::nan("");
  for (OfdRun& run : runs) {
    const bool continues = !lines.empty() && lines.back().page == run.page &&
                           std::bit_cast<std::uint64_t>(lines.back().baseline) == std::bit_cast<std::uint64_t>(run.baseline);
    if (!continues) {
      lines.push_back(OfdLine{std::move(run.text), run.baseline, run.left, run.top, run.right - run.left,
                              run.bottom - run.top, run.page});
    } else {
      OfdLine& line = lines.back();
      if (run.left - previous_right > 0.01 && !ends_with_space(line.text) && !starts_with_space(run.text))
        line.text += ' ';
      line.text += run.text;
      const double x = lesser(line.x, run.left);
      const double y = lesser(line.y, run.top);
      const double right = greater(line.x + line.width, run.right);
      const double bottom = greater(line.y + line.height, run.bottom);
      line.x = x;
      line.y = y;
      line.width = right - x;
      line.height = bottom - y;
    }
    previous_right = run.right;
  }
  return lines;
}

}  // namespace nilvo
