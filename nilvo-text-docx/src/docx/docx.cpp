#include "nilvo-text-docx/src/docx/docx.hpp"

#include "nilvo-archive/src/cfb/cfb.hpp"

#include "nilvo-base/src/text/omml.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <iterator>

#include <utility>

namespace nilvo {

namespace {


std::unexpected<DocxError> malformed(XmlReadError error, std::string_view part) {
  return std::unexpected(DocxError{DocxError::MalformedXml{std::move(error), std::string(part)}});
}

ReaderContainer container_of(ContainerKind kind) {
  ReaderContainer container;
  container.kind = kind;
  return container;
}

bool is_word_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The first white-space-separated word, and the text after it.
std::string_view first_word(std::string_view text, std::string_view* rest = nullptr) {
  std::size_t at = 0;
  while (at < text.size() && is_word_space(text[at])) ++at;
  std::size_t end = at;
  while (end < text.size() && !is_word_space(text[end])) ++end;
  if (rest != nullptr) *rest = text.substr(end);
  return text.substr(at, end - at);
}

std::string_view trim_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

std::string_view field_instruction_word(std::string_view instruction) {
  return first_word(trim_white_space(instruction));
}

// An attribute's level number, none when the attribute is absent.
std::optional<std::uint8_t> attribute_level_number(std::optional<std::string_view> text) {
  return text ? parse_level_number(*text) : std::nullopt;
}

std::optional<std::string> bookmark_name_filter(std::optional<std::string> name) {
  if (name && *name == "_GoBack") return std::nullopt;
  return name;
}

// The paragraph text from a link's start, trimmed; empty when the start lies
// past the text (it was discarded meanwhile) or inside a character.
std::string link_text(const std::string& text, std::size_t start) {
  if (start > text.size()) return {};
  if (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) return {};
  return std::string(trim_white_space(std::string_view(text).substr(start)));
}

// mc:AlternateContent holds one content in several forms: the first is read, the others passed over.
class AlternateForms {
 public:
  // Whether the element just started is a form of a content already read.
  bool passes_over(std::string_view name) {
    if (name == "mc:AlternateContent") {
      taken_.push_back(false);
    } else if ((name == "mc:Choice" || name == "mc:Fallback") && !taken_.empty()) {
      if (taken_.back()) return true;
      taken_.back() = true;
    }
    return false;
  }

  void ended(std::string_view name) {
    if (name == "mc:AlternateContent" && !taken_.empty()) taken_.pop_back();
  }

 private:
  std::vector<bool> taken_;
};

// A text box's blocks, from just after "w:txbxContent" to its end, into `into`.
std::expected<void, DocxError> read_box_blocks(StrictXmlReader& reader, const DocxBoxContext& box,
                                               ReaderDocument& into);

// The state of one paragraph read.
class ParagraphReader {
 public:
  ParagraphReader(std::string_view part, const DocxRelationships& relationships, bool& in_bibliography,
                  const DocxBoxContext* box)
      : part_(part), relationships_(relationships), in_bibliography_(in_bibliography), box_(box) {}

  std::expected<ParagraphRecord, DocxError> read(StrictXmlReader& reader) {
    while (true) {
      auto next = reader.next();
      if (!next) return malformed(std::move(next.error()), part_);
      const StrictXmlEvent& event = **next;
      if (skip_ > 0) {
        if (event.kind == StrictXmlKind::start) ++skip_;
        else if (event.kind == StrictXmlKind::end) --skip_;
        else if (event.kind == StrictXmlKind::eof) return finish();
        continue;
      }
      if (math_depth_ > 0 && event.kind != StrictXmlKind::eof) {
        formula(event);
        continue;
      }
      switch (event.kind) {
        case StrictXmlKind::eof:
          return finish();
        case StrictXmlKind::start:
          if (event.name == "m:oMath" || event.name == "m:oMathPara") {
            ++depth_;
            math_depth_ = 1;
            break;
          }
          if (event.name == "w:del" || event.name == "w:moveFrom" || alternates_.passes_over(event.name)) {
            skip_ = 1;
            break;
          }
          if (event.name == "w:txbxContent" && box_ != nullptr && box_->depth < docx_box_nesting) {
            DocxBoxContext inner = *box_;
            ++inner.depth;
            if (auto read = read_box_blocks(reader, inner, record_.boxes); !read)
              return std::unexpected(std::move(read.error()));
            break;
          }
          ++depth_;
          if (event.name == "w:txbxContent") ++flowing_boxes_;
          if (flowing_boxes_ > 0 && (event.name == "w:txbxContent" || event.name == "w:p")) record_.text.push_back(' ');
          start_tag(event);
          break;
        case StrictXmlKind::end:
          if (--depth_ == 0) return finish();
          alternates_.ended(event.name);
          if (event.name == "w:txbxContent" && flowing_boxes_ > 0) --flowing_boxes_;
          if (flowing_boxes_ > 0 && event.name == "w:p") record_.text.push_back(' ');
          end_tag(event);
          break;
        case StrictXmlKind::empty:
          empty_tag(event);
          break;
        case StrictXmlKind::text:
          take_text(event.text);
          break;
        case StrictXmlKind::reference:
          if (const auto resolved = resolve_general_reference(event.name)) take_text(*resolved);
          break;
        case StrictXmlKind::cdata:
          break;
      }
    }
  }

 private:
  // An event inside a formula: the formula, kept as its TeX where it stands, a word apart.
  void formula(const StrictXmlEvent& event) {
    switch (event.kind) {
      case StrictXmlKind::start:
        ++math_depth_;
        ++depth_;
        math_.start(event.name, xml_attribute(event, "m:val"));
        break;
      case StrictXmlKind::empty:
        math_.start(event.name, xml_attribute(event, "m:val"));
        math_.end(event.name);
        break;
      case StrictXmlKind::end:
        --depth_;
        if (--math_depth_ > 0) {
          math_.end(event.name);
        } else if (std::string tex = math_.take(); !tex.empty() && !in_bibliography_) {
          record_.text += ' ' + tex + ' ';
        }
        break;
      case StrictXmlKind::text:
        math_.text(event.text);
        break;
      case StrictXmlKind::reference:
        if (const auto resolved = resolve_general_reference(event.name)) math_.text(*resolved);
        break;
      default:
        break;
    }
  }

  void take_text(std::string_view text) {
    if (in_instruction_) instruction_.append(text);
    else if (in_text_ && !in_bibliography_) record_.text.append(text);
  }

  void start_tag(const StrictXmlEvent& event) {
    const std::string_view name = event.name;
    if (name == "w:t") {
      in_text_ = true;
    } else if (name == "w:instrText") {
      in_instruction_ = true;
    } else if (name == "w:hyperlink") {
      std::optional<DocxLink> internal;
      if (auto anchor = xml_attribute(event, "w:anchor"); anchor && !anchor->empty())
        internal = DocxLink{std::move(*anchor), true, record_.text.size()};
      if (auto link = hyperlink_target(std::move(internal), event, relationships_, record_.text.size()))
        element_link_ = std::move(link);
    } else if (name == "w:fldSimple") {
      if (auto link = interpret(xml_attribute(event, "w:instr").value_or(""), false, false)) {
        link->start = record_.text.size();
        simple_link_ = std::move(link);
      }
    } else {
      properties(event);
    }
  }

  void end_tag(const StrictXmlEvent& event) {
    const std::string_view name = event.name;
    if (name == "w:t") {
      in_text_ = false;
    } else if (name == "w:instrText") {
      in_instruction_ = false;
    } else if (name == "w:hyperlink") {
      close_link(element_link_);
    } else if (name == "w:fldSimple") {
      close_link(simple_link_);
    }
  }

  void empty_tag(const StrictXmlEvent& event) {
    const std::string_view name = event.name;
    if (name == "w:tab" || name == "w:br" || name == "w:cr") {
      record_.text.push_back(' ');
    } else if (flowing_boxes_ > 0 && (name == "w:ilvl" || name == "w:numId")) {
      // a box's numbering is none of the paragraph holding it
    } else if (name == "w:ilvl") {
      record_.numbering_level = attribute_level_number(xml_attribute(event, "w:val")).value_or(0);
      if (!record_.numbering_id) record_.numbering_id.emplace();
    } else if (name == "w:numId") {
      if (auto value = xml_attribute(event, "w:val")) {
        if (!record_.numbering_id) record_.numbering_level = 0;
        record_.numbering_id = std::move(*value);
      }
    } else if (name == "w:footnoteReference" || name == "w:endnoteReference") {
      if (auto id = xml_attribute(event, "w:id"))
        record_.inline_items.emplace_back(docx::NoteReference{std::move(*id), name == "w:endnoteReference"});
    } else if (name == "w:fldChar") {
      field_char(xml_attribute(event, "w:fldCharType").value_or(""));
    } else if (name == "w:fldSimple") {
      if (auto link = interpret(xml_attribute(event, "w:instr").value_or(""), false, false))
        push_link(*link, {});
    } else {
      properties(event);
    }
  }

  // What a start tag and an empty element do alike.
  void properties(const StrictXmlEvent& event) {
    const std::string_view name = event.name;
    if (flowing_boxes_ > 0) return;  // a box's paragraph decides nothing of the one holding it
    if (name == "w:pStyle") {
      record_.style_id = xml_attribute(event, "w:val");
    } else if (name == "w:outlineLvl") {
      record_.outline_level = attribute_level_number(xml_attribute(event, "w:val"));
    } else if (name == "w:bookmarkStart") {
      auto bookmark = bookmark_name_filter(xml_attribute(event, "w:name"));
      if (!bookmark) return;
      if (!trim_white_space(record_.text).empty() || record_.anchor)
        record_.inline_items.emplace_back(docx::InlineAnchor{std::move(*bookmark)});
      else
        record_.anchor = std::move(bookmark);
    }
  }

  void field_char(std::string_view type) {
    const bool separate = type == "separate";
    const bool end = type == "end";
    if (!separate && !end) return;
    if (auto link = interpret(instruction_, true, separate)) {
      if (separate) {
        link->start = record_.text.size();
        complex_link_ = std::move(link);
      } else {
        push_link(*link, {});
      }
    }
    instruction_.clear();
    if (end) {
      if (in_bibliography_) {
        in_bibliography_ = false;
        record_.text.clear();
      }
      close_link(complex_link_);
    }
  }

  // The field instruction's index entry and bibliography switch; its link.
  std::optional<DocxLink> interpret(std::string_view instruction, bool complex, bool separate) {
    if (auto entry = parse_index_entry(instruction))
      record_.inline_items.emplace_back(docx::IndexEntry{std::move(*entry)});
    if (auto citation = parse_citation_instruction(instruction)) record_.inline_items.emplace_back(std::move(*citation));
    if (complex && field_instruction_word(instruction) == "BIBLIOGRAPHY") in_bibliography_ = separate;
    return parse_link_instruction(instruction);
  }

  void push_link(const DocxLink& link, std::string text) {
    record_.inline_items.emplace_back(docx::Link{link.target, std::move(text), link.internal});
  }

  void close_link(std::optional<DocxLink>& pending) {
    if (!pending) return;
    record_.inline_items.emplace_back(
        docx::Link{std::move(pending->target), link_text(record_.text, pending->start), pending->internal});
    pending.reset();
  }

  ParagraphRecord finish() {
    if (record_.numbering_id && (record_.numbering_id->empty() || *record_.numbering_id == "0")) {
      record_.numbering_id.reset();
      record_.numbering_level = 0;
    }
    return std::move(record_);
  }

  std::string_view part_;
  const DocxRelationships& relationships_;
  bool& in_bibliography_;
  const DocxBoxContext* box_;
  ParagraphRecord record_;
  AlternateForms alternates_;
  std::size_t flowing_boxes_ = 0;  // boxes past the nesting bound, whose words are the paragraph's
  std::size_t depth_ = 1;
  std::size_t skip_ = 0;
  OmmlTex math_;
  std::size_t math_depth_ = 0;  // elements open inside a formula, the formula's own among them
  bool in_text_ = false;
  bool in_instruction_ = false;
  std::string instruction_;
  std::optional<DocxLink> element_link_;
  std::optional<DocxLink> simple_link_;
  std::optional<DocxLink> complex_link_;
};

// One level of the open lists: its numbering id, and whether an item of it is open.
struct ListLevel {
  std::string numbering_id;
  bool item_open = false;
};

// The body walk's state between paragraphs.
class BodyWalk {
 public:
  BodyWalk(const StyleTable& styles, const NumberingTables& numbering, std::string_view part, bool in_box = false)
      : styles_(styles), numbering_(numbering), part_(part), in_box_(in_box) {}

  void paragraph(ParagraphRecord record) {
    std::string text = normalize_text_run(record.text);
    std::optional<std::string> anchor = record.anchor ? std::move(record.anchor) : std::move(pending_anchor_);
    pending_anchor_.reset();
    std::optional<std::uint8_t> level = record.outline_level;
    if (!level && record.style_id) level = heading_level_of_style(styles_, *record.style_id);
    if (in_box_) level.reset();  // a box's heading heads no section of the document
    if (level && *level <= 8) {
      close_blocks();
      if (!text.empty()) events_.emplace_back(reader::Heading{static_cast<std::uint8_t>(*level + 1), std::move(text)});
    } else if (!record.numbering_id && record.style_id && is_quotation_style(styles_, *record.style_id)) {
      close_lists_to_depth(0);
      if (!in_quote_) {
        events_.emplace_back(reader::OpenContainer{std::nullopt, container_of(ContainerKind::blockquote)});
        in_quote_ = true;
      }
      if (!text.empty()) events_.emplace_back(reader::Text{std::move(text)});
    } else if (!record.numbering_id) {
      close_blocks();
      if (!text.empty()) events_.emplace_back(reader::Paragraph{std::move(text)});
    } else if (continues_item(*record.numbering_id, record.numbering_level)) {
      // A block inside the open item (pandoc's marker-less numbering): the item's text, a quote in it.
      if (record.style_id && is_quotation_style(styles_, *record.style_id)) {
        if (!in_quote_) {
          events_.emplace_back(reader::OpenContainer{std::nullopt, container_of(ContainerKind::blockquote)});
          in_quote_ = true;
        }
      } else {
        close_quote();
      }
      if (!text.empty()) events_.emplace_back(reader::Text{std::move(text)});
    } else {
      list_item(*record.numbering_id, record.numbering_level, std::move(text));
    }
    flush_inline_items(std::move(anchor), record.inline_items);
    std::move(record.boxes.begin(), record.boxes.end(), std::back_inserter(events_));
  }

  std::expected<void, DocxError> table(StrictXmlReader& reader) {
    close_blocks();
    return walk_table(reader, events_, part_);
  }

  void bookmark(std::optional<std::string> name) {
    if (auto kept = bookmark_name_filter(std::move(name))) pending_anchor_ = std::move(kept);
  }

  ReaderDocument finish() {
    close_blocks();
    return std::move(events_);
  }

  bool in_bibliography = false;

 private:
  void close_quote() {
    if (!in_quote_) return;
    events_.emplace_back(reader::CloseContainer{});
    in_quote_ = false;
  }

  void close_blocks() {
    close_lists_to_depth(0);
    close_quote();
  }

  void close_lists_to_depth(std::size_t depth) {
    while (open_lists_.size() > depth) {
      if (open_lists_.back().item_open) events_.emplace_back(reader::CloseContainer{});
      events_.emplace_back(reader::CloseContainer{});
      open_lists_.pop_back();
    }
  }

  bool continues_item(const std::string& numbering_id, std::uint8_t level) const {
    return open_lists_.size() > level && open_lists_[level].item_open &&
           is_markerless_level(numbering_, numbering_id, level);
  }

  void list_item(const std::string& numbering_id, std::uint8_t level, std::string text) {
    close_quote();
    const std::size_t depth = std::size_t{level} + 1;
    close_lists_to_depth(depth);
    if (open_lists_.size() != depth || open_lists_.back().numbering_id != numbering_id) {
      close_lists_to_depth(level);
      while (open_lists_.size() <= level) {
        const auto level_opened = static_cast<std::uint8_t>(open_lists_.size());
        events_.emplace_back(
            reader::OpenContainer{std::nullopt, container_of(list_kind(numbering_, numbering_id, level_opened))});
        open_lists_.push_back(ListLevel{numbering_id, false});
      }
    }
    ListLevel& innermost = open_lists_.back();
    if (innermost.item_open) events_.emplace_back(reader::CloseContainer{});
    events_.emplace_back(reader::OpenContainer{std::nullopt, container_of(ContainerKind::list_item)});
    innermost.item_open = true;
    if (!text.empty()) events_.emplace_back(reader::Text{std::move(text)});
  }

  void flush_inline_items(std::optional<std::string> anchor, std::vector<DocxInlineItem>& items) {
    if (anchor) events_.emplace_back(reader::AnchorName{std::move(*anchor)});
    for (DocxInlineItem& item : items) {
      std::visit(
          [&](auto& it) {
            using Item = std::decay_t<decltype(it)>;
            if constexpr (std::is_same_v<Item, docx::NoteReference>) {
              events_.emplace_back(reader::Callout{it.endnote ? NoteKind::endnote : NoteKind::footnote, false,
                                                   std::nullopt, std::move(it.id)});
            } else if constexpr (std::is_same_v<Item, docx::IndexEntry>) {
              events_.emplace_back(reader::IndexMark{std::move(it.text)});
            } else if constexpr (std::is_same_v<Item, docx::Link>) {
              std::optional<std::string> text;
              if (!it.text.empty()) text = std::move(it.text);
              events_.emplace_back(reader::Ref{it.internal, std::move(it.target), std::move(text)});
            } else if constexpr (std::is_same_v<Item, docx::InlineAnchor>) {
              events_.emplace_back(reader::Anchor{std::move(it.name)});
            } else {
              events_.emplace_back(reader::Cit{std::move(it.tag), std::move(it.page)});
            }
          },
          item);
    }
  }

  const StyleTable& styles_;
  const NumberingTables& numbering_;
  std::string_view part_;
  ReaderDocument events_;
  std::vector<ListLevel> open_lists_;
  bool in_quote_ = false;
  bool in_box_ = false;
  std::optional<std::string> pending_anchor_;
};

std::expected<void, DocxError> read_box_blocks(StrictXmlReader& reader, const DocxBoxContext& box,
                                               ReaderDocument& into) {
  BodyWalk walk(box.styles, box.numbering, box.part, true);
  std::size_t depth = 1;
  while (true) {
    auto next = reader.next();
    if (!next) return malformed(std::move(next.error()), box.part);
    const StrictXmlEvent& event = **next;
    if (event.kind == StrictXmlKind::eof) break;
    if (event.kind == StrictXmlKind::start && event.name == "w:p") {
      auto record = read_paragraph(reader, box.part, box.relationships, walk.in_bibliography, &box);
      if (!record) return std::unexpected(std::move(record.error()));
      walk.paragraph(std::move(*record));
    } else if (event.kind == StrictXmlKind::start && event.name == "w:tbl") {
      if (auto read = walk.table(reader); !read) return std::unexpected(std::move(read.error()));
    } else if (event.kind == StrictXmlKind::start) {
      ++depth;
    } else if (event.kind == StrictXmlKind::end && --depth == 0) {
      break;
    }
  }
  ReaderDocument blocks = walk.finish();
  std::move(blocks.begin(), blocks.end(), std::back_inserter(into));
  return {};
}

}  // namespace

std::string DocxError::message() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, MemberUnreadable>) {
          return v.error.display();
        } else if constexpr (std::is_same_v<V, NotZip>) {
          return "not a docx (zip) container: " + v.error;
        } else if constexpr (std::is_same_v<V, MissingDocument>) {
          return v.part + " is missing \u2014 not a Word document";
        } else if constexpr (std::is_same_v<V, Encrypted>) {
          return "the document is encrypted (a password is needed)";
        } else {
          return "malformed OOXML in " + std::string(v.part) + ": " + v.error.message();
        }
      },
      variant);
}

namespace {

bool is_start_or_empty(const StrictXmlEvent& event) {
  return event.kind == StrictXmlKind::start || event.kind == StrictXmlKind::empty;
}

StyleEntry new_style_entry(std::string_view id) {
  StyleEntry entry;
  entry.quotation = id == "Quote" || id == "BlockText" || id == "Quotations" || id == "IntenseQuote";
  return entry;
}

}  // namespace

StyleTable read_style_table(std::string_view text) {
  StyleTable table;
  StrictXmlReader reader(text);
  std::optional<std::pair<std::string, StyleEntry>> current;
  while (true) {
    auto next = reader.next();
    if (!next || (*next)->kind == StrictXmlKind::eof) return table;
    const StrictXmlEvent& event = **next;
    if (event.name == "w:style") {
      if (event.kind == StrictXmlKind::start) {
        std::string id = xml_attribute(event, "w:styleId").value_or("");
        StyleEntry entry = new_style_entry(id);
        current.emplace(std::move(id), std::move(entry));
      } else if (event.kind == StrictXmlKind::empty && !current) {
        std::string id = xml_attribute(event, "w:styleId").value_or("");
        StyleEntry entry = new_style_entry(id);
        table.styles.insert_or_assign(std::move(id), std::move(entry));
      } else if (event.kind == StrictXmlKind::end && current) {
        table.styles.insert_or_assign(std::move(current->first), std::move(current->second));
        current.reset();
      }
    } else if (current && is_start_or_empty(event)) {
      if (event.name == "w:outlineLvl")
        current->second.outline_level = attribute_level_number(xml_attribute(event, "w:val"));
      else if (event.name == "w:basedOn")
        current->second.based_on = xml_attribute(event, "w:val");
    }
  }
}

NumberingTables read_numbering_tables(std::string_view text) {
  NumberingTables tables;
  StrictXmlReader reader(text);
  std::optional<std::string> numbering_id;
  std::optional<std::string> abstract_id;
  std::optional<std::uint8_t> level;
  while (true) {
    auto next = reader.next();
    if (!next || (*next)->kind == StrictXmlKind::eof) return tables;
    const StrictXmlEvent& event = **next;
    const std::string_view name = event.name;
    if (event.kind == StrictXmlKind::end) {
      if (name == "w:abstractNum") abstract_id.reset();
      else if (name == "w:num") numbering_id.reset();
      continue;
    }
    if (!is_start_or_empty(event)) continue;
    if (name == "w:abstractNum") {
      abstract_id = xml_attribute(event, "w:abstractNumId");
    } else if (name == "w:lvl") {
      level = attribute_level_number(xml_attribute(event, "w:ilvl"));
    } else if (name == "w:numFmt") {
      if (!abstract_id || !level) continue;
      if (auto format = xml_attribute(event, "w:val")) {
        auto found = tables.formats.find(*abstract_id);
        if (found == tables.formats.end()) found = tables.formats.emplace(*abstract_id, std::unordered_map<std::uint8_t, std::string>{}).first;
        found->second.insert_or_assign(*level, std::move(*format));
      }
    } else if (name == "w:lvlText") {
      if (!abstract_id || !level) continue;
      if (const auto shown = xml_attribute(event, "w:val"); shown && trim_white_space(*shown).empty()) {
        auto found = tables.markerless.find(*abstract_id);
        if (found == tables.markerless.end())
          found = tables.markerless.emplace(*abstract_id, std::unordered_set<std::uint8_t>{}).first;
        found->second.insert(*level);
      }
    } else if (name == "w:num") {
      numbering_id = xml_attribute(event, "w:numId");
    } else if (name == "w:abstractNumId") {
      if (!numbering_id) continue;
      if (auto value = xml_attribute(event, "w:val")) tables.abstract_of.insert_or_assign(*numbering_id, std::move(*value));
    }
  }
}

namespace {

// The style chain from `style_id`: the first entry `stop` accepts, none after
// a missing style, a style without based-on, or 16 lookups (the cycle guard).
template <typename Stop>
const StyleEntry* walk_style_chain(const StyleTable& table, std::string_view style_id, Stop stop) {
  std::string_view id = style_id;
  for (int lookups = 0; lookups < 16; ++lookups) {
    const auto found = table.styles.find(id);
    if (found == table.styles.end()) return nullptr;
    if (stop(found->second)) return &found->second;
    if (!found->second.based_on) return nullptr;
    id = *found->second.based_on;
  }
  return nullptr;
}

}  // namespace

std::optional<std::uint8_t> heading_level_of_style(const StyleTable& styles, std::string_view style_id) {
  const StyleEntry* entry =
      walk_style_chain(styles, style_id, [](const StyleEntry& e) { return e.outline_level.has_value(); });
  if (entry == nullptr) return std::nullopt;
  return entry->outline_level;
}

bool is_quotation_style(const StyleTable& styles, std::string_view style_id) {
  return walk_style_chain(styles, style_id, [](const StyleEntry& e) { return e.quotation; }) != nullptr;
}

ContainerKind list_kind(const NumberingTables& numbering, std::string_view numbering_id, std::uint8_t level) {
  const auto abstract = numbering.abstract_of.find(numbering_id);
  if (abstract == numbering.abstract_of.end()) return ContainerKind::unordered_list;
  const auto formats = numbering.formats.find(abstract->second);
  if (formats == numbering.formats.end()) return ContainerKind::unordered_list;
  const auto format = formats->second.find(level);
  if (format == formats->second.end() || format->second == "bullet" || format->second == "none")
    return ContainerKind::unordered_list;
  return ContainerKind::ordered_list;
}

bool is_markerless_level(const NumberingTables& numbering, std::string_view numbering_id, std::uint8_t level) {
  const auto abstract = numbering.abstract_of.find(numbering_id);
  if (abstract == numbering.abstract_of.end()) return false;
  const auto levels = numbering.markerless.find(abstract->second);
  return levels != numbering.markerless.end() && levels->second.contains(level);
}

namespace {

// The table walk's state: outer rows and cells only; a nested table's text
// goes to the outer cell being read.
class TableWalk {
 public:
  explicit TableWalk(std::string_view part) : part_(part) {}

  std::expected<void, DocxError> read(StrictXmlReader& reader, ReaderDocument& events) {
    std::size_t depth = 1;
    std::size_t skip = 0;
    while (true) {
      auto next = reader.next();
      if (!next) return malformed(std::move(next.error()), part_);
      const StrictXmlEvent& event = **next;
      if (event.kind == StrictXmlKind::eof) return {};
      if (skip > 0) {
        if (event.kind == StrictXmlKind::start) ++skip;
        else if (event.kind == StrictXmlKind::end) --skip;
        continue;
      }
      switch (event.kind) {
        case StrictXmlKind::start:
          if (event.name == "w:del" || event.name == "w:moveFrom" || event.name == "w:instrText" ||
              alternates_.passes_over(event.name)) {
            skip = 1;
            break;
          }
          ++depth;
          start_tag(event.name);
          break;
        case StrictXmlKind::end:
          if (--depth == 0) {
            finish(events);
            return {};
          }
          alternates_.ended(event.name);
          end_tag(event.name);
          break;
        case StrictXmlKind::empty:
          if (event.name == "w:tblHeader") {
            if (row_ && nested_ == 0) row_->header = true;
          } else if (event.name == "w:tab" || event.name == "w:br" || event.name == "w:cr") {
            if (cell_) cell_->push_back(' ');
          } else if (event.name == "w:footnoteReference" || event.name == "w:endnoteReference") {
            // The note's body is read with the document's notes; its call-out stands in the cell.
            if (auto id = xml_attribute(event, "w:id"); id && cell_)
              cell_notes_.push_back(TextCellNote{std::move(*id),
                                                 static_cast<std::uint32_t>(normalize_text_run(*cell_).size()),
                                                 event.name == "w:endnoteReference" ? NoteKind::endnote
                                                                                    : NoteKind::footnote,
                                                 false});
          }
          break;
        case StrictXmlKind::text:
          if (in_text_ && cell_) cell_->append(event.text);
          break;
        case StrictXmlKind::reference:
          if (in_text_ && cell_)
            if (const auto resolved = resolve_general_reference(event.name)) cell_->append(*resolved);
          break;
        case StrictXmlKind::cdata:
        case StrictXmlKind::eof:
          break;
      }
    }
  }

 private:
  struct RowDraft {
    bool header = false;
    std::vector<TextCell> cells;
  };

  void start_tag(std::string_view name) {
    if (name == "w:t") {
      in_text_ = true;
    } else if (name == "w:tbl") {
      ++nested_;
    } else if (name == "w:txbxContent") {
      if (cell_) cell_->push_back(' ');
    } else if (nested_ == 0 && name == "w:tr") {
      row_.emplace();
    } else if (nested_ == 0 && name == "w:tc") {
      cell_.emplace();
    }
  }

  void end_tag(std::string_view name) {
    if (name == "w:t") {
      in_text_ = false;
    } else if (name == "w:tbl") {
      if (nested_ > 0) --nested_;
      if (cell_) cell_->push_back(' ');
    } else if (name == "w:p" || (nested_ > 0 && name == "w:tc")) {
      if (cell_) cell_->push_back(' ');
    } else if (nested_ == 0 && name == "w:tc") {
      if (row_ && cell_) {
        row_->cells.push_back(new_table_cell(normalize_text_run(*cell_)));
        row_->cells.back().notes = std::move(cell_notes_);
      }
      cell_notes_.clear();
      cell_.reset();
    } else if (nested_ == 0 && name == "w:tr") {
      if (row_) rows_.push_back(std::move(*row_));
      row_.reset();
    }
  }

  void finish(ReaderDocument& events) {
    reader::Table table;
    std::size_t first = 0;
    if (!rows_.empty() && rows_.front().header) {
      set_table_header(table, std::move(rows_.front().cells));
      first = 1;
    }
    for (std::size_t i = first; i < rows_.size(); ++i) table.rows.push_back(std::move(rows_[i].cells));
    if (table.header || !table.rows.empty()) events.emplace_back(std::move(table));
  }

  std::vector<RowDraft> rows_;
  std::optional<RowDraft> row_;
  std::optional<std::string> cell_;
  std::vector<TextCellNote> cell_notes_;
  AlternateForms alternates_;  // a text box in a cell gives the cell its words once
  std::size_t nested_ = 0;
  bool in_text_ = false;
  std::string_view part_;
};

enum class CoreAction { title, author, subject, category, keywords, plain, description };

struct CoreProperty {
  std::string_view element;
  std::string_view key;
  CoreAction action;
};

constexpr CoreProperty kCoreProperties[] = {
    {"dc:title", "title", CoreAction::title},
    {"dc:creator", "author", CoreAction::author},
    {"dc:subject", "subject", CoreAction::subject},
    {"cp:category", "category", CoreAction::category},
    {"cp:keywords", "keywords", CoreAction::keywords},
    {"dc:language", "lang", CoreAction::plain},
    {"dc:description", "description", CoreAction::description},
    {"dcterms:created", "created", CoreAction::plain},
    {"dcterms:modified", "modified", CoreAction::plain},
};

void apply_core_property(TextMetadata& metadata, const CoreProperty& property, std::string value) {
  if (property.action == CoreAction::author) {
    push_metadata_authors(metadata, value);
    return;
  }
  push_metadata_value(metadata.entries, property.key, value);
  switch (property.action) {
    case CoreAction::title:
      metadata.title = std::move(value);
      break;
    case CoreAction::author:
      break;
    case CoreAction::subject:
      if (!metadata.category) metadata.category = std::move(value);
      break;
    case CoreAction::category:
      metadata.category = std::move(value);
      break;
    case CoreAction::description:
      metadata.description = std::move(value);
      break;
    case CoreAction::keywords: {
      std::string_view rest = value;
      while (true) {
        const std::size_t cut = rest.find_first_of(";,");
        push_metadata_tag(metadata, rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
      }
      break;
    }
    case CoreAction::plain:
      break;
  }
}

TextMetadata read_core_properties_text(std::string_view text) {
  TextMetadata metadata;
  StrictXmlReader reader(text);
  const CoreProperty* current = nullptr;
  std::string buffer;
  while (true) {
    auto next = reader.next();
    if (!next || (*next)->kind == StrictXmlKind::eof) return metadata;
    const StrictXmlEvent& event = **next;
    switch (event.kind) {
      case StrictXmlKind::start:
        for (const CoreProperty& property : kCoreProperties) {
          if (event.name != property.element) continue;
          current = &property;
          buffer.clear();
          break;
        }
        break;
      case StrictXmlKind::text:
        if (current != nullptr) buffer.append(event.text);
        break;
      case StrictXmlKind::reference:
        if (current != nullptr)
          if (const auto resolved = resolve_general_reference(event.name)) buffer.append(*resolved);
        break;
      case StrictXmlKind::end:
        if (current == nullptr) break;
        if (std::string value = normalize_text_run(buffer); !value.empty())
          apply_core_property(metadata, *current, std::move(value));
        current = nullptr;
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::expected<void, DocxError> walk_table(StrictXmlReader& reader, ReaderDocument& events, std::string_view part) {
  return TableWalk{part}.read(reader, events);
}

namespace {

// A custom property's text by its name ("<property name=...><vt:lpwstr>text</vt:lpwstr>"); none without it.
std::optional<std::string> custom_property_text(std::string_view text, std::string_view wanted) {
  StrictXmlReader reader(text);
  bool inside = false;
  std::string value;
  while (true) {
    auto next = reader.next();
    if (!next || (*next)->kind == StrictXmlKind::eof) return std::nullopt;
    const StrictXmlEvent& event = **next;
    if (event.kind == StrictXmlKind::start && xml_local_name(event.name) == "property") {
      inside = xml_attribute(event, "name") == wanted;
      value.clear();
    } else if (inside && event.kind == StrictXmlKind::text) {
      value.append(event.text);
    } else if (inside && event.kind == StrictXmlKind::reference) {
      if (const auto resolved = resolve_general_reference(event.name)) value.append(*resolved);
    } else if (inside && event.kind == StrictXmlKind::end && xml_local_name(event.name) == "property") {
      return normalize_text_run(value);
    }
  }
}

}  // namespace

std::expected<TextMetadata, DocxError> read_docx_core_properties(const ZipArchive& zip,
                                                                 std::optional<std::string_view> label) {
  auto text = read_part_text(zip, label, "docProps/core.xml");
  if (!text) return std::unexpected(std::move(text.error()));
  TextMetadata metadata = *text ? read_core_properties_text(**text) : TextMetadata{};
  // The document's own date, as pandoc keeps it: a custom property named "date".
  auto custom = read_part_text(zip, label, "docProps/custom.xml");
  if (!custom) return std::unexpected(std::move(custom.error()));
  if (*custom)
    if (auto date = custom_property_text(**custom, "date")) push_metadata_date(metadata, *date);
  return metadata;
}

namespace {

constexpr std::pair<std::string_view, std::string_view> kBibFields[] = {
    {"Title", "titulus"},           {"Year", "annus"},
    {"Month", "mensis"},            {"City", "locus"},
    {"Publisher", "officina"},      {"Edition", "editio"},
    {"Volume", "volumen"},          {"Issue", "numerus"},
    {"Pages", "paginae"},           {"Medium", "modus"},
    {"Comments", "nota"},           {"BookTitle", "titulus-libri"},
    {"ShortTitle", "titulus-brevis"}, {"JournalName", "ephemeris"},
    {"PeriodicalTitle", "ephemeris"}, {"ConferenceName", "titulus-eventus"},
    {"Institution", "institutum"},  {"StandardNumber", "isbn"},
    {"URL", "url"},                 {"DOI", "doi"},
};

constexpr std::pair<std::string_view, std::string_view> kBibSourceTypes[] = {
    {"Book", "liber"},
    {"BookSection", "membrum"},
    {"JournalArticle", "commentarius"},
    {"ArticleInAPeriodical", "commentarius"},
    {"ConferenceProceedings", "acta"},
    {"Report", "renuntiatio"},
    {"Patent", "diploma"},
    {"InternetSite", "interretialis"},
    {"DocumentFromInternetSite", "interretialis"},
    {"ElectronicSource", "interretialis"},
    {"Art", "miscellanea"},
    {"Case", "miscellanea"},
    {"Film", "miscellanea"},
    {"Interview", "miscellanea"},
    {"Misc", "miscellanea"},
    {"Performance", "miscellanea"},
    {"SoundRecording", "miscellanea"},
};

template <std::size_t N>
std::optional<std::string_view> look_up(const std::pair<std::string_view, std::string_view> (&table)[N],
                                        std::string_view key) {
  for (const auto& [from, to] : table)
    if (from == key) return to;
  return std::nullopt;
}

struct BibPerson {
  std::string last;
  std::string given;
};

// One pass over a custom XML part; the open elements inside a source are a
// vector, never recursion.
class BibliographyReader {
 public:
  std::vector<reader::Bib> read(std::string_view text) {
    StrictXmlReader reader(text);
    while (true) {
      auto next = reader.next();
      if (!next || (*next)->kind == StrictXmlKind::eof) return std::move(output_);
      const StrictXmlEvent& event = **next;
      switch (event.kind) {
        case StrictXmlKind::start:
          start_tag(xml_local_name(event.name));
          break;
        case StrictXmlKind::text:
          if (inside_) buffer_.append(event.text);
          break;
        case StrictXmlKind::reference:
          if (inside_)
            if (const auto resolved = resolve_general_reference(event.name)) buffer_.append(*resolved);
          break;
        case StrictXmlKind::end:
          if (inside_) end_tag(xml_local_name(event.name));
          break;
        default:
          break;
      }
    }
  }

 private:
  void start_tag(std::string_view name) {
    if (!inside_) {
      if (name != "Source") return;
      fields_.clear();
      persons_.clear();
      stack_.clear();
      tag_.clear();
      corporate_.clear();
      genus_.reset();
      buffer_.clear();
      inside_ = true;
      return;
    }
    if (name == "Person") persons_.emplace_back();
    stack_.emplace_back(name);
  }

  void end_tag(std::string_view name) {
    const std::string value(trim_white_space(buffer_));
    buffer_.clear();
    if (!value.empty() && !stack_.empty()) take_value(value);
    if (name == "Source" && stack_.empty()) {
      if (!tag_.empty()) finish_source();
      inside_ = false;
      return;
    }
    if (stack_.size() == 2 && stack_.front() == "Author") {
      if (name == "Author") close_role("auctor");
      else if (name == "Editor") close_role("editor");
      else if (name == "Translator") close_role("interpres");
      else drop_names();  // a role we do not keep: its names go with it
    }
    if (!stack_.empty()) stack_.pop_back();
  }

  void take_value(const std::string& value) {
    const std::string_view top = stack_.back();
    if (stack_.size() == 1) {
      if (top == "Tag") {
        tag_ = value;
      } else if (top == "SourceType") {
        genus_ = look_up(kBibSourceTypes, value);
      } else if (const auto field = look_up(kBibFields, top)) {
        fields_.emplace_back(std::string(*field), value);
      }
      return;
    }
    if (top == "Corporate") {
      corporate_ = value;
    } else if (persons_.empty()) {
      return;
    } else if (top == "Last") {
      persons_.back().last = value;
    } else if (top == "First" || top == "Middle") {
      std::string& given = persons_.back().given;
      if (!given.empty()) given.push_back(' ');
      given.append(value);
    }
  }

  void close_role(std::string_view role) {
    std::vector<std::string> names;
    for (BibPerson& person : persons_) {
      if (person.given.empty()) names.push_back(std::move(person.last));
      else if (person.last.empty()) names.push_back(std::move(person.given));
      else names.push_back(person.last + ", " + person.given);
    }
    if (const std::string_view corporate = trim_white_space(corporate_); !corporate.empty())
      names.emplace_back(corporate);
    drop_names();
    if (names.empty()) return;
    std::string joined;
    for (const std::string& name : names) {
      if (!joined.empty()) joined += "; ";
      joined += name;
    }
    fields_.emplace_back(std::string(role), std::move(joined));
  }

  void drop_names() {
    persons_.clear();
    corporate_.clear();
  }

  void finish_source() {
    std::string line;
    for (std::string_view wanted : {std::string_view("auctor"), std::string_view("titulus"), std::string_view("annus")}) {
      const auto found = std::find_if(fields_.begin(), fields_.end(), [&](const auto& f) { return f.first == wanted; });
      if (found == fields_.end()) continue;
      if (!line.empty()) line += ". ";
      line += found->second;
    }
    reader::Bib entry;
    entry.key = std::move(tag_);
    entry.text = std::move(line);
    entry.attributes = std::move(fields_);
    if (genus_) entry.genus = std::string(*genus_);
    output_.push_back(std::move(entry));
    tag_.clear();
    fields_.clear();
  }

  bool inside_ = false;
  std::vector<std::string> stack_;
  std::string buffer_;
  std::vector<BibPerson> persons_;
  std::string corporate_;
  std::string tag_;
  std::optional<std::string_view> genus_;
  TextPairs fields_;
  std::vector<reader::Bib> output_;
};

// The words of `text` between runs of Unicode white space.
std::vector<std::string_view> unicode_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  std::optional<std::size_t> word_start;
  while (at < text.size()) {
    const std::size_t here = at;
    const char32_t c = next_code_point(text, at);
    if (is_white_space(c)) {
      if (word_start) words.push_back(text.substr(*word_start, here - *word_start));
      word_start.reset();
    } else if (!word_start) {
      word_start = here;
    }
  }
  if (word_start) words.push_back(text.substr(*word_start));
  return words;
}

}  // namespace

std::vector<reader::Bib> read_bibliography_sources(std::string_view text) { return BibliographyReader{}.read(text); }

std::optional<docx::Citation> parse_citation_instruction(std::string_view instruction) {
  const std::string_view text = trim_white_space(instruction);
  constexpr std::string_view kWord = "CITATION";
  if (!text.starts_with(kWord) || text.size() == kWord.size() ||
      (text[kWord.size()] != ' ' && text[kWord.size()] != '\t'))
    return std::nullopt;
  const std::string_view rest = text.substr(kWord.size());
  const std::vector<std::string_view> words = unicode_words(rest);
  if (words.empty()) return std::nullopt;
  const std::string_view tag = trim_quotes(words.front());
  if (tag.empty()) return std::nullopt;
  docx::Citation citation{std::string(tag), std::nullopt};
  auto set_page = [&](std::string_view page) {
    if (page.empty()) citation.page.reset();
    else citation.page = std::string(page);
  };
  for (std::size_t i = 2; i < words.size(); ++i)
    if (words[i - 1] == "\\p") set_page(trim_quotes(words[i]));
  if (const std::size_t open = rest.find("\\p \""); open != std::string_view::npos) {
    const std::size_t from = open + 4;
    if (const std::size_t close = rest.find('"', from); close != std::string_view::npos)
      set_page(rest.substr(from, close - from));
  }
  return citation;
}

std::optional<std::string> parse_index_entry(std::string_view instruction) {
  const std::string_view text = trim_white_space_start(instruction);
  if (!text.starts_with("XE") || text.size() < 3 || (text[2] != '\t' && text[2] != ' ' && text[2] != '"'))
    return std::nullopt;
  const std::size_t open = text.find('"', 2);
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(open + 1, close - open - 1));
}

std::optional<DocxLink> parse_link_instruction(std::string_view instruction) {
  std::string_view rest;
  const std::string_view word = first_word(trim_white_space(instruction), &rest);
  if (word == "REF" || word == "PAGEREF") {
    const std::string_view target = trim_quotes(first_word(rest));
    if (target.empty()) return std::nullopt;
    return DocxLink{std::string(target), true, 0};
  }
  if (word != "HYPERLINK") return std::nullopt;
  rest = trim_white_space(rest);
  if (rest.starts_with("\\l")) {
    const std::string_view target = trim_quotes(first_word(rest.substr(2)));
    if (target.empty()) return std::nullopt;
    return DocxLink{std::string(target), true, 0};
  }
  std::string_view target;
  if (const std::size_t quote = rest.find('"'); quote != std::string_view::npos) {
    const std::size_t close = rest.find('"', quote + 1);
    target = rest.substr(quote + 1, close == std::string_view::npos ? std::string_view::npos : close - quote - 1);
  } else {
    target = first_word(rest);
  }
  if (target.empty()) return std::nullopt;
  return DocxLink{std::string(target), false, 0};
}

std::optional<DocxLink> hyperlink_target(std::optional<DocxLink> internal, const StrictXmlEvent& start,
                                         const DocxRelationships& relationships, std::size_t text_length) {
  if (internal) return internal;
  const auto id = xml_attribute(start, "r:id");
  if (!id) return std::nullopt;
  const auto found = relationships.find(*id);
  if (found == relationships.end()) return std::nullopt;
  return DocxLink{found->second, false, text_length};
}

std::expected<ParagraphRecord, DocxError> read_paragraph(StrictXmlReader& reader, std::string_view part,
                                                         const DocxRelationships& relationships,
                                                         bool& in_bibliography, const DocxBoxContext* box) {
  return ParagraphReader(part, relationships, in_bibliography, box).read(reader);
}

DocxRelationships read_docx_relationships(std::string_view text) {
  DocxRelationships relationships;
  StrictXmlReader reader(text);
  while (true) {
    auto next = reader.next();
    if (!next || (*next)->kind == StrictXmlKind::eof) return relationships;
    const StrictXmlEvent& event = **next;
    if ((event.kind != StrictXmlKind::start && event.kind != StrictXmlKind::empty) || event.name != "Relationship")
      continue;
    auto id = xml_attribute(event, "Id");
    auto target = xml_attribute(event, "Target");
    if (id && target) relationships.insert_or_assign(std::move(*id), std::move(*target));
  }
}

namespace {

// Each relationship's type and target, external targets left out.
template <typename Each>
void each_typed_relationship(std::string_view text, Each&& each) {
  StrictXmlReader reader(text);
  while (true) {
    auto next = reader.next();
    if (!next || (*next)->kind == StrictXmlKind::eof) return;
    const StrictXmlEvent& event = **next;
    if ((event.kind != StrictXmlKind::start && event.kind != StrictXmlKind::empty) || event.name != "Relationship")
      continue;
    if (xml_attribute(event, "TargetMode") == "External") continue;
    const auto type = xml_attribute(event, "Type");
    const auto target = xml_attribute(event, "Target");
    if (!type || !target || target->empty()) continue;
    // Transitional and strict types differ in their stem, not their last segment.
    const std::string_view kind = std::string_view(*type).substr(type->rfind('/') + 1);
    each(kind, *target);
  }
}

std::string_view directory_of(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : part.substr(0, slash);
}

void set_beside(DocxPartNames& names) {
  const std::string_view directory = directory_of(names.document);
  const std::string base = directory.empty() ? std::string{} : std::string(directory) + "/";
  const std::string_view file = std::string_view(names.document).substr(base.size());
  names.relationships = base + "_rels/" + std::string(file) + ".rels";
  names.styles = base + "styles.xml";
  names.numbering = base + "numbering.xml";
  names.footnotes = base + "footnotes.xml";
  names.endnotes = base + "endnotes.xml";
}

}  // namespace

std::string resolve_part_target(std::string_view directory, std::string_view target) {
  std::vector<std::string_view> segments;
  auto add = [&](std::string_view path) {
    while (!path.empty()) {
      const std::size_t slash = path.find('/');
      const std::string_view segment = path.substr(0, slash);
      if (segment == "..") {
        if (!segments.empty()) segments.pop_back();
      } else if (!segment.empty() && segment != ".") {
        segments.push_back(segment);
      }
      if (slash == std::string_view::npos) break;
      path.remove_prefix(slash + 1);
    }
  };
  if (!target.starts_with('/')) add(directory);
  add(target);
  std::string name;
  for (const std::string_view segment : segments) {
    if (!name.empty()) name += '/';
    name += segment;
  }
  return name;
}

DocxPartNames docx_main_part(std::optional<std::string_view> package_relationships) {
  DocxPartNames names;
  if (!package_relationships) return names;
  std::optional<std::string> main;
  each_typed_relationship(*package_relationships, [&](std::string_view kind, const std::string& target) {
    if (!main && kind == "officeDocument") main = resolve_part_target({}, target);
  });
  if (main && !main->empty()) {
    names.document = std::move(*main);
    set_beside(names);
  }
  return names;
}

void apply_document_relationships(DocxPartNames& names, std::string_view relationships) {
  const std::string directory(directory_of(names.document));
  bool styles = false, numbering = false, footnotes = false, endnotes = false;
  auto take = [&](bool& taken, std::string& name, const std::string& target) {
    if (taken) return;
    taken = true;
    name = resolve_part_target(directory, target);
  };
  each_typed_relationship(relationships, [&](std::string_view kind, const std::string& target) {
    if (kind == "styles") take(styles, names.styles, target);
    else if (kind == "numbering") take(numbering, names.numbering, target);
    else if (kind == "footnotes") take(footnotes, names.footnotes, target);
    else if (kind == "endnotes") take(endnotes, names.endnotes, target);
  });
}

std::expected<void, DocxError> read_docx_notes_part(std::string_view text, std::string_view part,
                                                    std::string_view note_element, NoteKind kind,
                                                    ReaderDocument& events) {
  static const StyleTable no_styles;
  static const NumberingTables no_numbering;
  return read_docx_notes_part(text, part, note_element, kind, events, no_styles, no_numbering);
}

std::expected<void, DocxError> read_docx_notes_part(std::string_view text, std::string_view part,
                                                    std::string_view note_element, NoteKind kind,
                                                    ReaderDocument& events, const StyleTable& styles,
                                                    const NumberingTables& numbering) {
  static const DocxRelationships no_relationships;
  StrictXmlReader reader(text);
  std::optional<std::string> current;
  std::optional<BodyWalk> walk;
  while (true) {
    auto next = reader.next();
    if (!next) return malformed(std::move(next.error()), part);
    const StrictXmlEvent& event = **next;
    if (event.kind == StrictXmlKind::eof) return {};
    if (event.kind == StrictXmlKind::start && event.name == note_element) {
      const auto type = xml_attribute(event, "w:type");
      auto id = xml_attribute(event, "w:id");
      if ((type && type->ends_with("eparator")) || !id || id->empty()) continue;
      ReaderContainer note = container_of(ContainerKind::note);
      note.note_kind = kind;
      note.label = *id;
      current = std::move(id);
      events.emplace_back(reader::OpenContainer{std::nullopt, std::move(note)});
      walk.emplace(styles, numbering, part);
    } else if (event.kind == StrictXmlKind::start && event.name == "w:p" && current) {
      const DocxBoxContext box{styles, numbering, no_relationships, part};
      auto record = read_paragraph(reader, part, no_relationships, walk->in_bibliography, &box);
      if (!record) return std::unexpected(std::move(record.error()));
      walk->paragraph(std::move(*record));
    } else if (event.kind == StrictXmlKind::start && event.name == "w:tbl" && current) {
      if (auto read = walk->table(reader); !read) return std::unexpected(std::move(read.error()));
    } else if (event.kind == StrictXmlKind::end && event.name == note_element && current) {
      ReaderDocument blocks = walk->finish();
      std::move(blocks.begin(), blocks.end(), std::back_inserter(events));
      events.emplace_back(reader::CloseContainer{});
      current.reset();
      walk.reset();
    }
  }
}

std::expected<ReaderDocument, DocxError> walk_document_body(std::string_view text, const StyleTable& styles,
                                                            const NumberingTables& numbering,
                                                            const DocxRelationships& relationships,
                                                            std::string_view part) {
  StrictXmlReader reader(text);
  BodyWalk walk(styles, numbering, part);
  while (true) {
    auto next = reader.next();
    if (!next) return malformed(std::move(next.error()), part);
    const StrictXmlEvent& event = **next;
    if (event.kind == StrictXmlKind::eof) return walk.finish();
    if (event.kind == StrictXmlKind::start && event.name == "w:p") {
      const DocxBoxContext box{styles, numbering, relationships, part};
      auto record = read_paragraph(reader, part, relationships, walk.in_bibliography, &box);
      if (!record) return std::unexpected(std::move(record.error()));
      walk.paragraph(std::move(*record));
    } else if (event.kind == StrictXmlKind::start && event.name == "w:tbl") {
      if (auto read = walk.table(reader); !read) return std::unexpected(std::move(read.error()));
    } else if ((event.kind == StrictXmlKind::start || event.kind == StrictXmlKind::empty) &&
               event.name == "w:bookmarkStart") {
      walk.bookmark(xml_attribute(event, "w:name"));
    }
  }
}

std::expected<std::optional<std::string>, DocxError> read_part_text(const ZipArchive& zip,
                                                                    std::optional<std::string_view> label,
                                                                    std::string_view member) {
  auto text = read_xml_member(zip, member, label);
  if (!text) return std::unexpected(DocxError{DocxError::MemberUnreadable{std::move(text.error())}});
  return std::move(*text);
}

namespace {

// The custom XML items in byte order of their names; those in the
// bibliography vocabulary give their sources as entries at the head.
std::expected<void, DocxError> read_bibliography_members(const ZipArchive& package,
                                                         std::optional<std::string_view> label,
                                                         ReaderDocument& events, PackageTextTotal& total) {
  constexpr std::string_view kNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/bibliography";
  std::vector<std::string_view> names;
  for (const ZipEntry& entry : package.entries())
    if (std::string_view(entry.name).starts_with("customXml/item") && std::string_view(entry.name).ends_with(".xml"))
      names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (std::string_view name : names) {
    if (auto refused = total.charge_member(package, name))
      return std::unexpected(DocxError{DocxError::MemberUnreadable{std::move(*refused)}});
    auto text = read_part_text(package, label, name);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text || (*text)->find(kNamespace) == std::string::npos) continue;
    for (reader::Bib& entry : read_bibliography_sources(**text)) events.emplace_back(std::move(entry));
  }
  return {};
}

}  // namespace

namespace {

// A package saved with a password is a compound file holding the encrypted zip.
bool is_encrypted_package(std::string_view bytes) {
  if (!is_compound_file(bytes.substr(0, 8))) return false;
  auto file = CompoundFile::open(std::string(bytes));
  return file && file->find_stream("EncryptedPackage").has_value();
}

}  // namespace

bool is_docx_package(const ZipArchive& zip) {
  auto package_rels = read_part_text(zip, std::nullopt, "_rels/.rels");
  if (!package_rels) return false;
  const DocxPartNames names =
      docx_main_part(*package_rels ? std::optional<std::string_view>(**package_rels) : std::nullopt);
  return zip.find(names.document).has_value();
}

std::expected<TextModel, DocxError> docx_text(std::string_view bytes, std::optional<std::string_view> label) {
  if (is_encrypted_package(bytes)) return std::unexpected(DocxError{DocxError::Encrypted{}});
  auto zip = ZipArchive::open_bytes(bytes);
  if (!zip) return std::unexpected(DocxError{DocxError::NotZip{std::move(zip.error())}});
  const ZipArchive& package = **zip;

  DocxPartNames names;
  {
    auto package_rels = read_part_text(package, label, "_rels/.rels");
    if (!package_rels) return std::unexpected(std::move(package_rels.error()));
    names = docx_main_part(*package_rels ? std::optional<std::string_view>(**package_rels) : std::nullopt);
  }
  DocxRelationships relationships;
  {
    auto rels = read_part_text(package, label, names.relationships);
    if (!rels) return std::unexpected(std::move(rels.error()));
    if (*rels) {
      relationships = read_docx_relationships(**rels);
      apply_document_relationships(names, **rels);
    }
  }
  // Every part read, then the events: one total for the document.
  PackageTextTotal total;
  for (const std::string* part :
       {&names.styles, &names.numbering, &names.footnotes, &names.endnotes, &names.relationships, &names.document})
    if (auto refused = total.charge_member(package, *part))
      return std::unexpected(DocxError{DocxError::MemberUnreadable{std::move(*refused)}});

  StyleTable styles;
  NumberingTables numbering;
  {
    auto part = read_part_text(package, label, names.styles);
    if (!part) return std::unexpected(std::move(part.error()));
    if (*part) styles = read_style_table(**part);
  }
  {
    auto part = read_part_text(package, label, names.numbering);
    if (!part) return std::unexpected(std::move(part.error()));
    if (*part) numbering = read_numbering_tables(**part);
  }

  auto footnotes = read_part_text(package, label, names.footnotes);
  if (!footnotes) return std::unexpected(std::move(footnotes.error()));
  auto endnotes = read_part_text(package, label, names.endnotes);
  if (!endnotes) return std::unexpected(std::move(endnotes.error()));

  ReaderDocument events;
  {
    auto document = read_part_text(package, label, names.document);
    if (!document) return std::unexpected(std::move(document.error()));
    if (!*document) return std::unexpected(DocxError{DocxError::MissingDocument{names.document}});
    if (auto sources = read_bibliography_members(package, label, events, total); !sources)
      return std::unexpected(std::move(sources.error()));
    auto body = walk_document_body(**document, styles, numbering, relationships, names.document);
    if (!body) return std::unexpected(std::move(body.error()));
    if (events.empty()) {
      events = std::move(*body);
    } else {
      events.reserve(events.size() + body->size());
      std::move(body->begin(), body->end(), std::back_inserter(events));
    }
  }

  if (*footnotes) {
    if (auto read = read_docx_notes_part(**footnotes, names.footnotes, "w:footnote", NoteKind::footnote, events,
                                         styles, numbering);
        !read)
      return std::unexpected(std::move(read.error()));
    footnotes->reset();
  }
  if (*endnotes) {
    if (auto read = read_docx_notes_part(**endnotes, names.endnotes, "w:endnote", NoteKind::endnote, events, styles,
                                         numbering);
        !read)
      return std::unexpected(std::move(read.error()));
    endnotes->reset();
  }
  if (auto refused = total.charge_events(names.document, events.size()))
    return std::unexpected(DocxError{DocxError::MemberUnreadable{std::move(*refused)}});
  auto model = build_text_model(std::move(events));
  auto metadata = read_docx_core_properties(package, label);
  if (!metadata) return std::unexpected(std::move(metadata.error()));
  replace_text_metadata(model, std::move(*metadata));
  return model;
}

}  // namespace nilvo
