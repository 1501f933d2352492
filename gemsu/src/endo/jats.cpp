// JATS journal articles into vendasorik: the title, authors and abstracts of
// the front matter, the body's sections and paragraphs, and the reference
// list as one embedded fendoquestil bibliography.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo::gemsu {

GemsuError jats_import_error(std::string_view detail) {
  return import_error("jats", ImportErrorKind::Resource, detail);
}

namespace {

Result<ImportDepthGuard> jats_enter() {
  return enter_import_depth("jats", ImportErrorKind::Resource, max_jats_nesting);
}

std::unexpected<GemsuError> jats_unterminated(std::string_view element) {
  return std::unexpected(jats_import_error("unterminated <" + std::string(element) + ">"));
}

GemsuBlock jats_sim_block(std::string_view symbol, InlineList lemma, BlockList children) {
  GemsuBlock::Simmere sim;
  sim.symbol = std::string(symbol);
  sim.lemma = std::move(lemma);
  sim.grammata = std::move(children);
  return GemsuBlock{std::move(sim)};
}

// The text of an element that holds text only; a self-closing one is empty.
Result<ElementText> jats_element_text(const XmlEventList& events, const XmlEvent& open, std::size_t at) {
  if (open.self_closing) return ElementText{{}, at + 1};
  return plain_element_text(events, at + 1, open.name);
}

// What the block walk of one container gives, with a section's title apart.
struct JatsBlocks {
  BlocksRead read;
  std::optional<InlineList> title;
};

Result<JatsBlocks> jats_container(const XmlEventList& events, std::size_t end, std::size_t start,
                                  std::string_view container, std::size_t depth, std::uint64_t& footnotes) {
  Result<ImportDepthGuard> guard = jats_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  JatsBlocks out;
  BlockList& blocks = out.read.blocks;
  bool title_seen = false;
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.is_close()) {
      if (e.name == container) {
        out.read.next = at + 1;
        return out;
      }
      return std::unexpected(jats_import_error("unsupported " + e.diagnostic() + " at block level"));
    }
    if (e.is_text()) {
      const std::string_view text = trim_white_space(e.text);
      if (!text.empty())
        return std::unexpected(jats_import_error("bare text at block level: `" + std::string(text) + "`"));
      ++at;
      continue;
    }
    const std::string_view name = e.name;
    if (name == "p") {
      TeiInlineRun run;
      run.next = at + 1;
      if (!e.self_closing) {
        Result<TeiInlineRun> read = jats_inlines(events, end, at + 1, "p", footnotes);
        if (!read) return std::unexpected(std::move(read.error()));
        run = std::move(*read);
      }
      blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(run.inlines)}});
      append_blocks(blocks, std::move(run.lifted));
      at = run.next;
    } else if (name == "sec") {
      JatsBlocks section;
      section.read.next = at + 1;
      if (!e.self_closing) {
        Result<JatsBlocks> read = jats_container(events, end, at + 1, "sec", depth + 1, footnotes);
        if (!read) return read;
        section = std::move(*read);
      }
      if (!section.title) return std::unexpected(jats_import_error("sec without a title"));
      static constexpr std::string_view symbols[] = {"#", "##", "###", "####"};
      const std::string_view symbol = symbols[std::min<std::size_t>(depth, 3)];
      blocks.push_back(jats_sim_block(symbol, std::move(*section.title), std::move(section.read.blocks)));
      at = section.read.next;
    } else if (name == "title") {
      TeiInlineRun run;
      run.next = at + 1;
      if (!e.self_closing) {
        Result<TeiInlineRun> read = jats_inlines(events, end, at + 1, "title", footnotes);
        if (!read) return std::unexpected(std::move(read.error()));
        run = std::move(*read);
      }
      const bool head = !title_seen && blocks.empty();
      title_seen = true;
      if (head && container == "sec") {
        out.title = std::move(run.inlines);
        append_blocks(blocks, std::move(run.lifted));
      } else if (!(head && container == "abstract" && run.lifted.empty())) {
        return std::unexpected(
            jats_import_error("<title> outside the head of a <sec> (in <" + std::string(container) + ">)"));
      }
      at = run.next;
    } else if (name == "disp-quote") {
      BlocksRead quote{{}, at + 1};
      if (!e.self_closing) {
        Result<JatsBlocks> read = jats_container(events, end, at + 1, "disp-quote", depth, footnotes);
        if (!read) return read;
        quote = std::move(read->read);
      }
      blocks.push_back(jats_sim_block("\"", {}, std::move(quote.blocks)));
      at = quote.next;
    } else {
      return std::unexpected(jats_import_error("unsupported " + e.diagnostic() + " at block level"));
    }
  }
  return jats_unterminated(container);
}

}  // namespace

Result<BlocksRead> jats_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                               std::string_view container, std::size_t depth, std::uint64_t& footnotes) {
  Result<JatsBlocks> read = jats_container(events, end, start, container, depth, footnotes);
  if (!read) return std::unexpected(std::move(read.error()));
  if (read->title) {
    // A section read on its own keeps its title as a first paragraph.
    read->read.blocks.insert(read->read.blocks.begin(), GemsuBlock{GemsuBlock::Paragraph{std::move(*read->title)}});
  }
  return std::move(read->read);
}

Result<TeiInlineRun> jats_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                  std::string_view container, std::uint64_t& footnotes) {
  Result<ImportDepthGuard> guard = jats_enter();
  if (!guard) return std::unexpected(std::move(guard.error()));
  TeiInlineRun out;
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.is_close()) {
      if (e.name != container) return std::unexpected(jats_import_error("unsupported " + e.diagnostic() + " inline"));
      trim_inline_edges(out.inlines);
      out.next = at + 1;
      return out;
    }
    if (e.is_text()) {
      std::string text = collapse_whitespace(unescape_xml_entities(e.text));
      if (!text.empty()) out.inlines.push_back(text_inline(std::move(text)));
      ++at;
      continue;
    }
    const std::string_view name = e.name;
    // A self-closing element that reads content holds none.
    auto content = [&](std::string_view inner) -> Result<TeiInlineRun> {
      if (e.self_closing) return TeiInlineRun{{}, {}, at + 1};
      return jats_inlines(events, end, at + 1, inner, footnotes);
    };
    if (name == "fn") {
      ++footnotes;
      std::string label = "n" + std::to_string(footnotes);
      BlocksRead body{{}, at + 1};
      if (!e.self_closing) {
        Result<BlocksRead> read = jats_blocks(events, end, at + 1, "fn", 0, footnotes);
        if (!read) return std::unexpected(std::move(read.error()));
        body = std::move(*read);
      }
      out.inlines.push_back(GemsuInline{GemsuInline::Deixis{"^", label, {}}});
      out.lifted.push_back(markup_block_sim("^", std::move(body.blocks), 1, std::move(label)));
      at = body.next;
    } else if (name == "bold" || name == "italic") {
      Result<TeiInlineRun> inner = content(name);
      if (!inner) return inner;
      append_inlines(out.inlines, inline_sim_list(name == "bold" ? "*" : "/", std::move(inner->inlines), {}));
      append_blocks(out.lifted, std::move(inner->lifted));
      at = inner->next;
    } else if (name == "xref") {
      if (attr_value(e.attrs, "ref-type") != std::optional<std::string_view>("bibr"))
        return std::unexpected(jats_import_error("only xref[ref-type=bibr] is supported"));
      const std::optional<std::string_view> rid = attr_value(e.attrs, "rid");
      if (!rid) return std::unexpected(jats_import_error("xref without rid"));
      out.inlines.push_back(make_monosim(">[", *rid));
      if (e.self_closing) {
        ++at;
      } else {
        Result<std::size_t> next = find_matching_end(events, at + 1, "xref");
        if (!next) return std::unexpected(std::move(next.error()));
        at = *next;
      }
    } else if (name == "ext-link") {
      const std::optional<std::string_view> href = attr_value(e.attrs, "xlink:href");
      Result<TeiInlineRun> inner = content("ext-link");
      if (!inner) return inner;
      std::string url;
      if (href) {
        url = std::string(*href);
      } else {
        for (const GemsuInline& node : inner->inlines)
          if (const auto* text = std::get_if<GemsuInline::Text>(&node.node)) url += text->text;
      }
      out.inlines.push_back(link_inline(url));
      append_blocks(out.lifted, std::move(inner->lifted));
      at = inner->next;
    } else if (name == "monospace") {
      Result<ElementText> text = jats_element_text(events, e, at);
      if (!text) return std::unexpected(std::move(text.error()));
      out.inlines.push_back(GemsuInline{GemsuInline::Verbatim{std::move(text->text), {}}});
      at = text->next;
    } else {
      return std::unexpected(jats_import_error("unsupported " + e.diagnostic() + " inline"));
    }
  }
  return jats_unterminated(container);
}

namespace {

struct JatsArticle {
  const XmlEventList& events;
  std::size_t end;
  std::uint64_t footnotes = 0;
  BlockList blocks;
  BlockList entries;

  // One author line from a `contrib`.
  Result<std::size_t> contrib(std::size_t at) {
    std::string surname;
    std::string given;
    std::string string_name;
    for (++at; at < end;) {
      const XmlEvent e = events[at];
      if (e.closes("contrib")) {
        std::string name = !string_name.empty() ? string_name : !given.empty() ? given + " " + surname : surname;
        name = std::string(trim_white_space(name));
        if (!name.empty())
          blocks.push_back(paragraph_with_inline_sim("=:", {text_inline(std::move(name))}, std::nullopt));
        return at + 1;
      }
      if (e.is_open() && one_of(e.name, {"surname", "given-names", "string-name"})) {
        Result<ElementText> text = jats_element_text(events, e, at);
        if (!text) return std::unexpected(std::move(text.error()));
        (e.name == "surname" ? surname : e.name == "given-names" ? given : string_name) = std::move(text->text);
        at = text->next;
        continue;
      }
      ++at;
    }
    return jats_unterminated("contrib");
  }

  Result<std::size_t> front(std::size_t at) {
    std::size_t depth = 1;
    for (++at; at < end;) {
      const XmlEvent e = events[at];
      if (e.opens("front") && !e.self_closing) {
        ++depth;
      } else if (e.closes("front")) {
        if (--depth == 0) return at + 1;
      } else if (e.opens("article-title")) {
        TeiInlineRun run{{}, {}, at + 1};
        if (!e.self_closing) {
          Result<TeiInlineRun> read = jats_inlines(events, end, at + 1, "article-title", footnotes);
          if (!read) return std::unexpected(std::move(read.error()));
          run = std::move(*read);
        }
        blocks.push_back(paragraph_with_inline_sim("=", std::move(run.inlines), std::nullopt));
        // The title's footnotes follow it, so that its call-outs have their targets.
        append_blocks(blocks, std::move(run.lifted));
        at = run.next;
        continue;
      } else if (e.opens("contrib")) {
        Result<std::size_t> next = contrib(at);
        if (!next) return next;
        at = *next;
        continue;
      } else if (e.opens("abstract")) {
        BlocksRead read{{}, at + 1};
        if (!e.self_closing) {
          Result<BlocksRead> body = jats_blocks(events, end, at + 1, "abstract", 0, footnotes);
          if (!body) return std::unexpected(std::move(body.error()));
          read = std::move(*body);
        }
        blocks.push_back(markup_block_sim("=\"", std::move(read.blocks), 1));
        at = read.next;
        continue;
      }
      ++at;
    }
    return jats_unterminated("front");
  }

  // One person of a reference; its name joins `authors`.
  Result<std::size_t> person(std::size_t at, std::vector<std::string>& authors) {
    const XmlEvent open = events[at];
    const std::string_view element = open.name;
    const bool string_name = element == "string-name";
    std::string surname;
    std::string given;
    std::string own;
    // A self-closing person is an empty name, not a walk into the next one.
    if (open.self_closing) {
      authors.emplace_back();
      return at + 1;
    }
    for (++at; at < end;) {
      const XmlEvent e = events[at];
      if (e.closes(element)) {
        std::string name = !own.empty() ? own : !given.empty() ? surname + ", " + given : surname;
        authors.emplace_back(trim_white_space(name));
        return at + 1;
      }
      if (e.is_open() && (e.name == "surname" || e.name == "given-names")) {
        Result<ElementText> text = jats_element_text(events, e, at);
        if (!text) return std::unexpected(std::move(text.error()));
        (e.name == "surname" ? surname : given) = std::move(text->text);
        at = text->next;
        continue;
      }
      // Entities are decoded here as everywhere else, so "A &amp; B" is "A & B".
      if (string_name && e.is_text()) own += trim_white_space(unescape_xml_entities(e.text));
      ++at;
    }
    return jats_unterminated(element);
  }

  // A mixed citation's text as one note.
  Result<std::size_t> mixed_citation(std::size_t at, std::string& note) {
    std::string text;
    std::size_t depth = 0;
    for (++at; at < end; ++at) {
      const XmlEvent e = events[at];
      if (e.is_open()) {
        if (!e.self_closing) ++depth;
      } else if (e.is_close()) {
        if (depth == 0 && e.name == "mixed-citation") {
          note = join_texts(white_space_words(text), " ");
          return at + 1;
        }
        if (depth > 0) --depth;
      } else {
        text += unescape_xml_entities(e.text);
      }
    }
    return jats_unterminated("mixed-citation");
  }

  Result<std::size_t> reference(std::size_t at) {
    const std::optional<std::string_view> id = attr_value(events[at].attrs, "id");
    if (!id) return std::unexpected(jats_import_error("ref without id"));
    std::string type = "misc";
    std::vector<std::pair<std::string, std::optional<std::string>>> fields;
    std::vector<std::string> authors;
    // A self-closing reference is an entry without fields, not the start of a
    // walk into the next one.
    if (events[at].self_closing) {
      entries.push_back(make_bibliography_entry(std::string(*id), std::move(type), fields));
      return at + 1;
    }
    for (++at; at < end;) {
      const XmlEvent e = events[at];
      if (e.closes("ref")) {
        if (!authors.empty()) fields.insert(fields.begin(), {"author", join_texts(authors, " and ")});
        entries.push_back(make_bibliography_entry(std::string(*id), std::move(type), fields));
        return at + 1;
      }
      if (!e.is_open()) {
        ++at;
        continue;
      }
      const std::string_view name = e.name;
      if (name == "name" || name == "string-name") {
        Result<std::size_t> next = person(at, authors);
        if (!next) return next;
        at = *next;
      } else if (one_of(name, {"article-title", "source", "volume", "year", "fpage", "lpage", "publisher-name"})) {
        Result<ElementText> text = jats_element_text(events, e, at);
        if (!text) return std::unexpected(std::move(text.error()));
        const std::string_view field = name == "article-title"    ? "title"
                                       : name == "source"         ? "journal"
                                       : name == "fpage"          ? "pages"
                                       : name == "lpage"          ? "lpages"
                                       : name == "publisher-name" ? "publisher"
                                                                  : name;
        fields.emplace_back(std::string(field), std::move(text->text));
        at = text->next;
      } else if (name == "element-citation" || name == "mixed-citation") {
        if (const std::optional<std::string_view> kind = attr_value(e.attrs, "publication-type"))
          type = *kind == "book" ? "book" : *kind == "journal" ? "article" : std::string(*kind);
        if (name == "mixed-citation" && !e.self_closing) {
          std::string note;
          Result<std::size_t> next = mixed_citation(at, note);
          if (!next) return next;
          fields.emplace_back("note", std::move(note));
          at = *next;
        } else {
          ++at;
        }
      } else {
        ++at;
      }
    }
    return jats_unterminated("ref");
  }

  Result<std::size_t> back(std::size_t at) {
    for (++at; at < end;) {
      const XmlEvent e = events[at];
      if (e.closes("back")) return at + 1;
      if (e.opens("ref")) {
        Result<std::size_t> next = reference(at);
        if (!next) return next;
        at = *next;
        continue;
      }
      ++at;
    }
    return jats_unterminated("back");
  }
};

}  // namespace

Result<GemsuDocument> import_jats(std::string_view text) {
  const ImportRun run;
  Result<XmlEventList> events = parse_xml_tree(text);
  if (!events) return std::unexpected(std::move(events.error()));
  JatsArticle article{*events, events->size(), 0, {}, {}};
  std::size_t at = 0;
  while (at < article.end) {
    const XmlEvent e = (*events)[at];
    Result<std::size_t> next = at + 1;
    if (e.opens("article") || e.closes("article") || (e.is_text() && blank(e.text))) {
      // skipped
    } else if (e.opens("front")) {
      // Like an empty body or back, an empty front holds nothing.
      next = e.self_closing ? Result<std::size_t>(at + 1) : article.front(at);
    } else if (e.opens("body")) {
      if (e.self_closing) {
        next = at + 1;
      } else if (Result<BlocksRead> body = jats_blocks(*events, article.end, at + 1, "body", 0, article.footnotes)) {
        append_blocks(article.blocks, std::move(body->blocks));
        next = body->next;
      } else {
        return std::unexpected(std::move(body.error()));
      }
    } else if (e.opens("back")) {
      next = e.self_closing ? Result<std::size_t>(at + 1) : article.back(at);
    } else {
      return std::unexpected(jats_import_error("unexpected " + e.diagnostic() + " at document level"));
    }
    if (!next) return std::unexpected(std::move(next.error()));
    at = *next;
  }
  if (!article.entries.empty())
    article.blocks.push_back(GemsuBlock{GemsuBlock::Englossis{"fendoquestil", std::move(article.entries), {}}});
  return GemsuDocument{"vendasorik", std::move(article.blocks), std::nullopt};
}

}  // namespace nilvo::gemsu
