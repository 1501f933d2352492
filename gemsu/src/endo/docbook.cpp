// DocBook books, articles and chapters into gv-docbook: the block walk, the
// inline converter, and the title placeholders that carry headings to their
// sections.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

GemsuError docbook_error(std::string_view detail) {
  return import_error("docbook", ImportErrorKind::Resource, detail);
}

Result<ImportDepthGuard> docbook_enter() { return enter_import_depth("docbook", ImportErrorKind::Resource); }

GemsuBlock docbook_sim(std::string_view symbol, BlockList children, std::uint8_t form_code,
                       std::optional<std::string> onym = std::nullopt) {
  return markup_block_sim(symbol, std::move(children), form_code, std::move(onym));
}

std::optional<std::string> docbook_xml_id(std::span<const XmlAttribute> attrs) {
  if (auto id = attr_value(attrs, "xml:id")) return std::string(*id);
  return std::nullopt;
}

GemsuBlock docbook_placeholder(InlineList inlines) {
  GemsuInline::Simmere sim{std::string(docbook_title_placeholder), std::move(inlines), true, Episim{}, 1};
  return GemsuBlock{GemsuBlock::Paragraph{{GemsuInline{std::move(sim)}}}};
}

// The content of a title (or a paragraph) read inline, then what it lifted.
Result<std::size_t> docbook_title_into(const XmlEventList& events, std::size_t end, const XmlEvent& open,
                                       std::size_t at, std::uint64_t& footnotes, BlockList& blocks) {
  if (open.self_closing) {
    blocks.push_back(docbook_placeholder({}));
    return at + 1;
  }
  Result<TeiInlineRun> run = docbook_inlines(events, end, at + 1, "title", footnotes);
  if (!run) return std::unexpected(std::move(run.error()));
  blocks.push_back(docbook_placeholder(std::move(run->inlines)));
  append_blocks(blocks, std::move(run->lifted));
  return run->next;
}

// The title of an info element; every other element in it skipped whole.
Result<std::size_t> docbook_info(const XmlEventList& events, std::size_t end, std::size_t at,
                                 std::uint64_t& footnotes, BlockList& blocks) {
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.closes("info")) return at + 1;
    if (e.opens("title") && !e.self_closing) {
      Result<std::size_t> next = docbook_title_into(events, end, e, at, footnotes, blocks);
      if (!next) return next;
      at = *next;
    } else if (e.is_open() && !e.self_closing) {
      Result<std::size_t> next = find_matching_end(events, at + 1, e.name);
      if (!next) return next;
      at = *next;
    } else {
      ++at;
    }
  }
  return std::unexpected(docbook_error("unterminated <info>"));
}

// The first imagedata fileref up to the mediaobject's end, nesting ignored.
Result<BlockRead> docbook_mediaobject(const XmlEventList& events, std::size_t end, const XmlEvent& open,
                                      std::size_t at) {
  if (open.self_closing) return std::unexpected(docbook_error("mediaobject without an imagedata fileref"));
  std::optional<std::string> fileref;
  for (std::size_t i = at + 1; i < end; ++i) {
    const XmlEvent e = events[i];
    if (e.closes("mediaobject")) {
      if (!fileref) return std::unexpected(docbook_error("mediaobject without an imagedata fileref"));
      // The reference stays text: nothing is opened here.
      return BlockRead{GemsuBlock{GemsuBlock::Enmedia{std::move(*fileref)}}, {}, i + 1};
    }
    if (!fileref && e.opens("imagedata"))
      if (auto ref = attr_value(e.attrs, "fileref")) fileref = std::string(*ref);
  }
  return std::unexpected(docbook_error("unterminated <mediaobject>"));
}

// The recursive content of a container element; a self-closing one is empty.
Result<BlocksRead> docbook_content(const XmlEventList& events, std::size_t end, const XmlEvent& open, std::size_t at,
                                   std::uint64_t& footnotes) {
  if (open.self_closing) return BlocksRead{{}, at + 1};
  return docbook_blocks(events, end, at + 1, open.name, footnotes);
}

}  // namespace

Result<InlineRead> docbook_anchor(const XmlEventList& events, std::size_t end, std::size_t at) {
  const XmlEvent open = events[at];
  std::optional<std::string_view> id = attr_value(open.attrs, "xml:id");
  if (!id) id = attr_value(open.attrs, "id");
  if (!id) return std::unexpected(docbook_error("anchor without xml:id"));
  std::size_t next = at + 1;
  if (!open.self_closing && next < end && events[next].closes("anchor")) ++next;
  return InlineRead{GemsuInline{GemsuInline::Anchor{std::string(*id)}}, next};
}

std::optional<InlineList> take_title_placeholder(BlockList& blocks) {
  if (blocks.empty()) return std::nullopt;
  auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&blocks.front().node);
  if (paragraph == nullptr || paragraph->inlines.empty()) return std::nullopt;
  auto* sim = std::get_if<GemsuInline::Simmere>(&paragraph->inlines.front().node);
  if (sim == nullptr || sim->symbol != docbook_title_placeholder) return std::nullopt;
  InlineList title = std::move(sim->grammata);
  remove_block_at(blocks, 0);
  return title;
}

void unwrap_title_placeholders(BlockList& blocks) {
  for (GemsuBlock& block : blocks) {
    if (auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      unwrap_title_placeholders(sim->grammata);
    } else if (auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
      if (paragraph->inlines.size() != 1) continue;
      if (auto* placeholder = std::get_if<GemsuInline::Simmere>(&paragraph->inlines.front().node);
          placeholder != nullptr && placeholder->symbol == docbook_title_placeholder) {
        InlineList inlines = std::move(placeholder->grammata);
        paragraph->inlines = std::move(inlines);
      }
    }
  }
}

Result<BlocksRead> docbook_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                                  std::string_view closing, std::uint64_t& footnotes) {
  Result<ImportDepthGuard> guard = docbook_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  BlocksRead out;
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.is_text()) {
      const std::string_view text = trim_white_space(e.text);
      if (!text.empty()) return std::unexpected(docbook_error("bare text at block level: `" + std::string(text) + "`"));
      ++at;
      continue;
    }
    if (e.is_close()) {
      if (e.name == closing) {
        out.next = at + 1;
        return out;
      }
      return std::unexpected(docbook_error("unsupported " + e.diagnostic() + " at block level"));
    }
    const std::string_view name = e.name;
    if (name == "info") {
      if (e.self_closing) {
        ++at;
        continue;
      }
      Result<std::size_t> next = docbook_info(events, end, at + 1, footnotes, out.blocks);
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (name == "title") {
      Result<std::size_t> next = docbook_title_into(events, end, e, at, footnotes, out.blocks);
      if (!next) return std::unexpected(std::move(next.error()));
      at = *next;
    } else if (name == "para") {
      if (e.self_closing) {
        out.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{}});
        ++at;
        continue;
      }
      Result<TeiInlineRun> run = docbook_inlines(events, end, at + 1, "para", footnotes);
      if (!run) return std::unexpected(std::move(run.error()));
      out.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(run->inlines)}});
      append_blocks(out.blocks, std::move(run->lifted));
      at = run->next;
    } else if (name == "section" || name == "sect1" || name == "chapter") {
      // A book holds its text in chapters: each is read as a section.
      Result<BlocksRead> content = docbook_content(events, end, e, at, footnotes);
      if (!content) return content;
      std::optional<InlineList> title = take_title_placeholder(content->blocks);
      if (!title) return std::unexpected(docbook_error("section without a title"));
      GemsuBlock section = docbook_sim("#", std::move(content->blocks), 1, docbook_xml_id(e.attrs));
      std::get<GemsuBlock::Simmere>(section.node).lemma = std::move(*title);
      out.blocks.push_back(std::move(section));
      at = content->next;
    } else if (one_of(name, {"note", "warning", "blockquote", "itemizedlist", "orderedlist", "listitem", "footnote"})) {
      Result<BlocksRead> content = docbook_content(events, end, e, at, footnotes);
      if (!content) return content;
      std::string_view symbol = "^";
      std::uint8_t form = 1;
      std::optional<std::string> onym;
      if (name == "note") {
        symbol = "!";
      } else if (name == "warning") {
        symbol = "!!";
      } else if (name == "blockquote") {
        symbol = ">";
        form = 0;
      } else if (name == "itemizedlist") {
        symbol = "--";
      } else if (name == "orderedlist") {
        symbol = "..";
      } else if (name == "listitem") {
        symbol = "-";
      } else {
        onym = docbook_xml_id(e.attrs);
      }
      out.blocks.push_back(docbook_sim(symbol, std::move(content->blocks), form, std::move(onym)));
      at = content->next;
    } else if (name == "anchor") {
      Result<InlineRead> anchor = docbook_anchor(events, end, at);
      if (!anchor) return std::unexpected(std::move(anchor.error()));
      InlineList inlines;
      inlines.push_back(std::move(anchor->node));
      out.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(inlines)}});
      at = anchor->next;
    } else if (name == "mediaobject") {
      Result<BlockRead> media = docbook_mediaobject(events, end, e, at);
      if (!media) return std::unexpected(std::move(media.error()));
      out.blocks.push_back(std::move(media->block));
      at = media->next;
    } else if (name == "programlisting") {
      std::string text;
      std::size_t next = at + 1;
      if (!e.self_closing) {
        Result<ElementText> listing = plain_element_text(events, at + 1, "programlisting");
        if (!listing) return std::unexpected(std::move(listing.error()));
        text = std::move(listing->text);
        next = listing->next;
      }
      GemsuBlock::Verbatim verbatim{std::move(text), {}};
      if (auto language = attr_value(e.attrs, "language")) verbatim.episim.genoses.emplace_back(*language);
      out.blocks.push_back(GemsuBlock{std::move(verbatim)});
      at = next;
    } else {
      return std::unexpected(docbook_error("unsupported " + e.diagnostic() + " at block level"));
    }
  }
  return std::unexpected(docbook_error("unterminated <" + std::string(closing) + ">"));
}

Result<TeiInlineRun> docbook_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::string_view closing, std::uint64_t& footnotes) {
  Result<ImportDepthGuard> guard = docbook_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  TeiInlineRun out;
  // The content of a nested element, its lifted blocks joining ours.
  auto nested = [&](const XmlEvent& open, std::size_t at) -> Result<std::pair<InlineList, std::size_t>> {
    if (open.self_closing) return std::pair<InlineList, std::size_t>{{}, at + 1};
    Result<TeiInlineRun> run = docbook_inlines(events, end, at + 1, open.name, footnotes);
    if (!run) return std::unexpected(std::move(run.error()));
    append_blocks(out.lifted, std::move(run->lifted));
    return std::pair<InlineList, std::size_t>{std::move(run->inlines), run->next};
  };
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.is_text()) {
      std::string text = collapse_whitespace(unescape_xml_entities(e.text));
      if (!text.empty()) out.inlines.push_back(text_inline(std::move(text)));
      ++at;
      continue;
    }
    if (e.is_close()) {
      if (e.name != closing) return std::unexpected(docbook_error("unsupported " + e.diagnostic() + " inline"));
      trim_inline_run(out.inlines);
      out.next = at + 1;
      return out;
    }
    const std::string_view name = e.name;
    if (name == "code" || name == "literal") {
      std::string text;
      std::size_t next = at + 1;
      if (!e.self_closing) {
        Result<ElementText> code = plain_element_text(events, at + 1, name);
        if (!code) return std::unexpected(std::move(code.error()));
        text = std::move(code->text);
        next = code->next;
      }
      out.inlines.push_back(GemsuInline{GemsuInline::Verbatim{std::move(text), {}}});
      at = next;
    } else if (name == "emphasis" || name == "quote") {
      auto content = nested(e, at);
      if (!content) return std::unexpected(std::move(content.error()));
      std::string_view symbol = "\"\"";
      if (name == "emphasis") {
        const std::optional<std::string_view> role = attr_value(e.attrs, "role");
        symbol = role && (*role == "bold" || *role == "strong") ? "*" : "/";
      }
      append_inlines(out.inlines, inline_sim_list(symbol, std::move(content->first), {}));
      at = content->second;
    } else if (name == "link" || name == "ulink") {
      std::optional<std::string_view> href = attr_value(e.attrs, "xlink:href");
      if (!href) href = attr_value(e.attrs, "url");
      const std::string target(trim_white_space(href.value_or("")));
      auto content = nested(e, at);
      if (!content) return std::unexpected(std::move(content.error()));
      InlineList& inlines = content->first;
      const auto* only = inlines.size() == 1 ? std::get_if<GemsuInline::Text>(&inlines.front().node) : nullptr;
      const bool visible = only != nullptr && trim_white_space(only->text) == target;
      append_inlines(out.inlines, text_then_link(std::move(inlines), target, visible));
      at = content->second;
    } else if (name == "anchor") {
      Result<InlineRead> anchor = docbook_anchor(events, end, at);
      if (!anchor) return std::unexpected(std::move(anchor.error()));
      out.inlines.push_back(std::move(anchor->node));
      at = anchor->next;
    } else if (name == "footnote") {
      ++footnotes;
      std::string label = "n" + std::to_string(footnotes);
      BlockList body;
      std::size_t next = at + 1;
      if (!e.self_closing) {
        Result<BlocksRead> read = docbook_blocks(events, end, at + 1, "footnote", footnotes);
        if (!read) return std::unexpected(std::move(read.error()));
        body = std::move(read->blocks);
        next = read->next;
      }
      out.inlines.push_back(GemsuInline{GemsuInline::Deixis{"^", label, {}}});
      out.lifted.push_back(markup_block_sim("^", std::move(body), 1, std::move(label)));
      at = next;
    } else if (name == "footnoteref") {
      const std::optional<std::string_view> linkend = attr_value(e.attrs, "linkend");
      if (!linkend) return std::unexpected(docbook_error("footnoteref without linkend"));
      out.inlines.push_back(GemsuInline{GemsuInline::Deixis{"^", std::string(*linkend), {}}});
      at = at + 1;
      if (!e.self_closing && at < end && events[at].closes("footnoteref")) ++at;
    } else {
      return std::unexpected(docbook_error("unsupported " + e.diagnostic() + " inline"));
    }
  }
  return std::unexpected(docbook_error("unterminated <" + std::string(closing) + ">"));
}

Result<GemsuDocument> import_docbook(std::string_view text) {
  const ImportRun run;
  Result<XmlEventList> events = parse_xml_tree(text);
  if (!events) return std::unexpected(std::move(events.error()));
  GemsuDocument document{"gv-docbook", {}, std::nullopt};
  std::uint64_t footnotes = 0;
  const std::size_t end = events->size();
  std::size_t at = 0;
  while (at < end) {
    const XmlEvent e = (*events)[at];
    if (e.is_text() && blank(e.text)) {
      ++at;
      continue;
    }
    if (!e.is_open() || !one_of(e.name, {"book", "article", "chapter"}))
      return std::unexpected(docbook_error("unexpected " + e.diagnostic() + " at document level"));
    Result<BlocksRead> root = docbook_content(*events, end, e, at, footnotes);
    if (!root) return std::unexpected(std::move(root.error()));
    if (std::optional<InlineList> title = take_title_placeholder(root->blocks))
      document.blocks.push_back(paragraph_with_inline_sim("=", std::move(*title), std::nullopt));
    append_blocks(document.blocks, std::move(root->blocks));
    at = root->next;
  }
  unwrap_title_placeholders(document.blocks);
  return document;
}

}  // namespace nilvo::gemsu
