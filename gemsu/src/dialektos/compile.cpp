// The definition compiler: file grammar and vocabularies, import directives
// with inheritance, and sim declarations, in one pass over the lines.

#include "gemsu/src/dialektos/dialektos.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo::gemsu {

namespace {


// "(name)": ASCII letters, digits and "-", never "taxis".
bool is_monosim_parameter(std::string_view rest) {
  // The shortest accepted form has one character between the parentheses, so `()` is refused.
  // Callers must trim trailing white space first, because the last character has to be `)`.
  if (rest.size() < 3 || rest.front() != '(' || rest.back() != ')') return false;
  const std::string_view name = rest.substr(1, rest.size() - 2);
  // `(taxis)` opens the header of a block form, so it must not pass as a parameter name.
  if (name == "taxis") return false;
  for (char c : name)
    if (!is_ascii_alnum(c) && c != '-') return false;
  return true;
}

// Counts what the vocabulary limit is measured against: one per term plus one per alias. A term
// with two aliases and a term with none make 2 + 2 = 4.
std::size_t entry_count(const Vocabulary& vocabulary) {
  std::size_t n = vocabulary.size();
  for (const auto& [term, aliases] : vocabulary) n += aliases.size();
  return n;
}

// Compiles one definition text. run() reads the header, which fixes the sigil, and then walks the
// lines; each block handler takes the index of its opening line and answers the index of the next
// line to read. Results gather in dialektos_, and the first error ends the compile, so a
// half-filled dialektos_ is never returned. An instance is good for one run, since run() moves the
// result out.
class Compiler {
 public:
  Compiler(std::string_view text, std::string_view origin, std::string_view name, const SourceResolver& resolver,
           InheritanceStack& stack)
      : text_(text), origin_(origin), resolver_(resolver), stack_(stack) {
    dialektos_.name = std::string(name);
  }

  Result<Dialektos> run() {
    // The byte order mark goes before the size check and the header test; left in place it would
    // hide the `#!` or the declaration at the start of the first line.
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
    if (text_.size() > max_definition_bytes)
      return fail(1, invalid("definition text over " + std::to_string(max_definition_bytes) + " bytes"));
    lines_ = text_lines(text_);
    // h is the zero-based index of the header line: 1 after a `#!` line, otherwise 0. Blank lines
    // or comments before the header are not skipped. Errors add 1, because reported lines count
    // from 1.
    const std::size_t h = !lines_.empty() && lines_[0].size() >= 2 && lines_[0].starts_with("#!") ? 1 : 0;
    if (h >= lines_.size()) return fail(h + 1, GemsuErrorKind::missing_dialektos_declaration());
    const std::string_view header = trimmed(h);
    if (header.size() < 4) return fail(h + 1, GemsuErrorKind::missing_dialektos_declaration());
    // The character repeated in the header becomes the sigil for the whole file. It must be set
    // before marker() is called, as each later directive is matched in that sigil.
    if (header.starts_with("@@@!")) {
      sigil_ = '@';
    } else if (header.starts_with("\\\\\\!")) {
      sigil_ = '\\';
    } else {
      return fail(h + 1, GemsuErrorKind::missing_dialektos_declaration());
    }
    std::string_view meta = header.substr(4);
    // Anything from the first `@` on is dropped, so `@@@!gemsu@x` gives `gemsu`. Without an `@`,
    // find answers npos and substr keeps the whole text.
    meta = meta.substr(0, meta.find('@'));
    if (meta != "gemsu")
      return fail(h + 1, invalid("definition files must declare the `gemsu` meta-dialektos, found " + quoted(meta)));

    std::size_t i = h + 1;
    while (i < lines_.size()) {
      const std::string_view t = trimmed(i);
      // Blank lines, line comments and imports each take a single line and keep this default; the
      // block handlers replace it.
      Result<std::size_t> next = i + 1;
      if (t.empty()) {
        // blank
      } else if (t.starts_with(marker("@@@/"))) {
        next = block_comment(i, t);
      } else if (t.starts_with(marker("@@/"))) {
        // line comment
      } else if (t.starts_with(marker("@@::"))) {
        if (auto done = import_directive(i, t); !done) return std::unexpected(std::move(done.error()));
      } else if (t.starts_with(marker("@==% "))) {
        // The marker ends in a space and t is already trimmed, so a bare `@==%` does not match and
        // falls through to the unexpected-line error. The same holds for `@=== ` below.
        next = vocabulary_block(i, t);
      } else if (t.starts_with(marker("@=== "))) {
        next = sim_declaration(i, t);
      } else {
        return fail(i + 1, invalid("unexpected line: " + quoted(t)));
      }
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    }

    // Vocabulary references are checked after the last line, so a sim may name a vocabulary that
    // is defined further down or brought in by a later import. The error therefore carries the
    // last line of the file rather than the sim's own.
    for (const auto& [symbol, sim] : dialektos_.sims) {
      for (const auto& [which, vocabulary] :
           {std::pair{"lemma", &sim.lemma_vocabulary}, std::pair{"genos", &sim.genos_vocabulary}}) {
        if (*vocabulary && !dialektos_.vocabularies.contains(**vocabulary))
          return fail(lines_.size(), invalid("sim " + quoted(sim.name) + ": " + which + " vocabulary " +
                                                 quoted(**vocabulary) + " is not defined"));
      }
    }
    return std::move(dialektos_);
  }

 private:
  std::string_view trimmed(std::size_t i) const { return trim_white_space(lines_[i]); }

  // A directive marker written with "@", in this file's sigil.
  std::string marker(std::string_view with_at) const {
    // With a backslash sigil, `@==% ` becomes `\==% ` and `%==@` becomes `%==\`. Literals passed
    // here must use `@` for the sigil and for nothing else.
    std::string out(with_at);
    for (char& c : out)
      if (c == '@') c = sigil_;
    return out;
  }

  static GemsuErrorKind invalid(std::string message) { return GemsuErrorKind::invalid_dialektos_definition(std::move(message)); }

  // line counts from 1, while the loops work with zero-based indexes, hence the many `+ 1` at the
  // callers.
  GemsuError at(std::size_t line, GemsuErrorKind kind) const {
    return GemsuError(std::move(kind), Position{std::string(origin_), line, 1});
  }
  std::unexpected<GemsuError> fail(std::size_t line, GemsuErrorKind kind) const {
    return std::unexpected(at(line, std::move(kind)));
  }

  // A comment closes at the first line that ends with the closer, which may be the opening line
  // itself. Comments do not nest, and text after a closer on the same line keeps it from counting.
  Result<std::size_t> block_comment(std::size_t i, std::string_view t) const {
    const std::string closer = marker("/@@@");
    // Skipping the four opener characters keeps them from serving as part of the closer: `@@@/@@@`
    // stays open, `@@@//@@@` closes at once.
    if (trim_white_space_end(t.substr(4)).ends_with(closer)) return i + 1;
    for (std::size_t j = i + 1; j < lines_.size(); ++j)
      if (trim_white_space_end(lines_[j]).ends_with(closer)) return j + 1;
    // Reported at the opening line, since the search has run to the end of the file.
    return fail(i + 1, GemsuErrorKind::unmatched_sim(marker("@@@/")));
  }

  // Reads `term: alias alias` lines up to the closer. A name that already exists, from an earlier
  // block or an import, is extended rather than replaced.
  Result<std::size_t> vocabulary_block(std::size_t i, std::string_view t) {
    const std::string name(trim_white_space(t.substr(5)));
    const std::string closer = marker("%==@");
    Vocabulary vocabulary;
    // The existing entries are taken out of the map and worked on locally; the closer puts the
    // merged vocabulary back under the same name. A failure in between ends the whole compile, so
    // the gap is never seen in a result.
    if (auto held = dialektos_.vocabularies.find(name); held != dialektos_.vocabularies.end()) {
      vocabulary = std::move(held->second);
      dialektos_.vocabularies.erase(held);
    }
    std::size_t entries = entry_count(vocabulary);
    for (std::size_t j = i + 1; j < lines_.size(); ++j) {
      const std::string_view line = trimmed(j);
      if (line.empty()) continue;
      if (line == closer) {
        // Ownership of aliases is checked once, at the closer, over the merged vocabulary, so a
        // clash with entries from earlier blocks or imports is found too. The map holds views into
        // the strings of vocabulary and must not be used after the move below.
        std::map<std::string_view, std::string_view> owner;
        for (const auto& [term, aliases] : vocabulary) {
          for (const std::string& alias : aliases) {
            const auto [at_alias, fresh] = owner.emplace(alias, term);
            if (!fresh && at_alias->second != term)
              return fail(j + 1, invalid("vocabulary " + quoted(name) + ": alias " + quoted(alias) +
                                         " is claimed by both " + quoted(at_alias->second) + " and " + quoted(term)));
          }
        }
        dialektos_.vocabularies.emplace(name, std::move(vocabulary));
        return j + 1;
      }
      // The first colon splits the line, so a term may contain spaces but no colon, while later
      // colons stay in the alias words. A term with nothing after the colon is accepted without
      // aliases.
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos)
        return fail(j + 1, invalid("vocabulary " + quoted(name) + ": malformed line " + quoted(line)));
      const std::string_view term = trim_white_space(line.substr(0, colon));
      if (term.empty())
        return fail(j + 1, invalid("vocabulary " + quoted(name) + ": line " + quoted(line) + " names no canonical term"));
      // A repeated term adds to its earlier alias set. Only new terms and new aliases raise the
      // count: `a: b c` adds 3, and a following `a: c d` adds 1.
      auto [slot, fresh] = vocabulary.try_emplace(std::string(term));
      entries += fresh ? 1 : 0;
      for (std::string_view alias : white_space_words(line.substr(colon + 1))) entries += slot->second.emplace(alias).second;
      if (entries > max_vocabulary_entries)
        return fail(j + 1, invalid("vocabulary " + quoted(name) + ": more than " +
                                   std::to_string(max_vocabulary_entries) + " entries"));
    }
    return fail(lines_.size(), invalid("unterminated vocabulary " + quoted(name)));
  }

  // Splits `[x y]` into its words. `[]` is valid and gives an empty list, and duplicates are kept,
  // so naming a symbol twice in a picking import ends in a symbol conflict.
  Result<std::vector<std::string>> symbol_list(std::size_t line, std::string_view text) const {
    const std::string_view t = trim_white_space(text);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
      return fail(line, invalid("expected `[sym ...]`, found " + quoted(t)));
    std::vector<std::string> symbols;
    for (std::string_view piece : white_space_words(t.substr(1, t.size() - 2))) symbols.emplace_back(piece);
    return symbols;
  }

  // The one way into dialektos_.sims, for declared and imported sims alike, so symbols stay unique
  // across both. The conflict test comes before the limit, so a duplicate is reported as such even
  // when the table is full.
  Result<void> insert_sim(std::size_t line, Sim sim) {
    if (dialektos_.sims.contains(sim.symbol)) return fail(line, GemsuErrorKind::conflicting_sim_symbol(sim.symbol));
    if (dialektos_.sims.size() >= max_sims)
      return fail(line, invalid("more than " + std::to_string(max_sims) + " sims"));
    // The key is copied out first because the sim, with its symbol, is moved in the same call.
    std::string key = sim.symbol;
    dialektos_.sims.emplace(std::move(key), std::move(sim));
    return {};
  }

  // Parses the operand, loads the source, then copies sims, translations and vocabularies in that
  // order, since the later steps depend on which sims were taken and under what symbol.
  Result<void> import_directive(std::size_t i, std::string_view t) {
    const std::size_t line = i + 1;
    const std::string_view operand = t.substr(4);
    DialektosImport directive;
    std::string_view source_text = operand;
    // `:-:` is looked for before `::`, so a `::` inside the excluded list is not mistaken for the
    // selection separator. With neither separator the whole operand is the source and
    // directive.kind keeps its initial value.
    if (const std::size_t at_except = operand.find(":-:"); at_except != std::string_view::npos) {
      source_text = operand.substr(0, at_except);
      directive.kind = ImportMode::Except;
      auto symbols = symbol_list(line, operand.substr(at_except + 3));
      if (!symbols) return std::unexpected(std::move(symbols.error()));
      directive.symbols = std::move(*symbols);
    } else if (const std::size_t at_pick = operand.find("::"); at_pick != std::string_view::npos) {
      source_text = operand.substr(0, at_pick);
      const std::string_view selection = operand.substr(at_pick + 2);
      const std::string_view picked = trim_white_space(selection);
      if (!picked.empty() && picked.front() == '[') {
        directive.kind = ImportMode::Only;
        auto symbols = symbol_list(line, selection);
        if (!symbols) return std::unexpected(std::move(symbols.error()));
        directive.symbols = std::move(*symbols);
      } else {
        directive.kind = ImportMode::Single;
        // One word picks a symbol, and a second word renames it. Nothing after `::`, or more than
        // two words, is malformed.
        const std::vector<std::string_view> pieces = white_space_words(selection);
        if (pieces.empty() || pieces.size() > 2) return fail(line, invalid("malformed import: " + quoted(picked)));
        directive.symbol = std::string(pieces[0]);
        if (pieces.size() == 2) {
          const std::string_view alias = pieces[1];
          // An alias becomes a sim's symbol without passing through sim_declaration, so the same
          // rules on symbolic characters and braces are applied here.
          for (char32_t c : to_code_points(alias))
            if (!is_symbol_char(c))
              return fail(line, invalid("import alias " + quoted(alias) + ": a symbol is a run of symbolic characters"));
          if (alias.find_first_of("{}") != std::string_view::npos)
            return fail(line, invalid("import alias " + quoted(alias) +
                                      ": `{` and `}` are reserved and cannot appear in a symbol"));
          directive.alias = std::string(alias);
        }
      }
    }
    source_text = trim_white_space(source_text);
    // As in the header, the part from the first `@` on is cut off before the source is looked up.
    directive.source = std::string(source_text.substr(0, source_text.find('@')));

    // The caller's inheritance stack is handed on rather than a new one, so the record spans the
    // whole chain of imports.
    auto loaded = resolve_dialektos(resolver_, directive.source, stack_);
    if (!loaded) {
      const GemsuError& inner = loaded.error();
      // The kind and the inclusion trail of the inner error are kept, but its position is replaced
      // by this import line in the importing file.
      return std::unexpected(
          GemsuError(inner.kind(), Position{std::string(origin_), line, 1}, inner.included_via()));
    }
    const Dialektos& source = *loaded;

    // Pairs of source symbol and local symbol, one for each sim taken. The two differ only when an
    // alias was given, and the steps below need both.
    std::vector<std::pair<std::string, std::string>> pairs;
    auto take = [&](const Sim& sim, std::optional<std::string> alias) -> Result<void> {
      // The source's sim stays unchanged; the alias is put on a copy, and the pair is recorded
      // before that copy is moved away.
      Sim copy = sim;
      if (alias) copy.symbol = std::move(*alias);
      pairs.emplace_back(sim.symbol, copy.symbol);
      return insert_sim(line, std::move(copy));
    };
    // A picked symbol must exist in the source. An excluded symbol that the source lacks is simply
    // never matched and causes no error.
    auto pick = [&](const std::string& symbol, std::optional<std::string> alias) -> Result<void> {
      const auto found = source.sims.find(symbol);
      if (found == source.sims.end()) return fail(line, GemsuErrorKind::undefined_sim(symbol));
      return take(found->second, std::move(alias));
    };
    switch (directive.kind) {
      case ImportMode::All:
      case ImportMode::Except:
        for (const auto& [symbol, sim] : source.sims) {
          if (directive.kind == ImportMode::Except &&
              std::find(directive.symbols.begin(), directive.symbols.end(), symbol) != directive.symbols.end())
            continue;
          if (auto done = take(sim, std::nullopt); !done) return done;
        }
        break;
      case ImportMode::Only:
        for (const std::string& symbol : directive.symbols)
          if (auto done = pick(symbol, std::nullopt); !done) return done;
        break;
      case ImportMode::Single:
        if (auto done = pick(directive.symbol, directive.alias); !done) return done;
        break;
    }

    // Translations are looked up under the source symbol and stored under the local one, so they
    // follow a renamed sim. An entry already present for that symbol and language is kept.
    for (const auto& [language, translations] : source.glossae) {
      Glossa& here = dialektos_.glossae[language];
      for (const auto& [from, to] : pairs) {
        const auto translated = translations.find(from);
        if (translated != translations.end() && !here.contains(to)) here.emplace(to, translated->second);
      }
    }

    // A whole or excepting import brings along every vocabulary of the source, even one used
    // solely by an excluded sim. The picking modes bring just those that a taken sim names for its
    // lemma or genos.
    const bool every_vocabulary = directive.kind == ImportMode::All || directive.kind == ImportMode::Except;
    for (const auto& [name, vocabulary] : source.vocabularies) {
      bool wanted = every_vocabulary;
      for (std::size_t k = 0; !wanted && k < pairs.size(); ++k) {
        // The lookup cannot fail: each pair was inserted by insert_sim above, or the import would
        // have returned already.
        const Sim& copied = dialektos_.sims.find(pairs[k].second)->second;
        wanted = copied.lemma_vocabulary == name || copied.genos_vocabulary == name;
      }
      if (!wanted) continue;
      // Vocabularies of the same name are merged term by term as a union of aliases, so the limit
      // is tested on the merged size, not on the source's alone.
      Vocabulary& into = dialektos_.vocabularies[name];
      for (const auto& [term, aliases] : vocabulary) into[term].insert(aliases.begin(), aliases.end());
      if (entry_count(into) > max_vocabulary_entries)
        return fail(line, invalid("vocabulary " + quoted(name) + ": more than " +
                                  std::to_string(max_vocabulary_entries) + " entries"));
    }
    dialektos_.imports.push_back(std::move(directive));
    return {};
  }

  // Reads a sim from its name line to `===@`: first the ostensive definition, which fixes symbol
  // and form, then the optional lines on vocabulary, descriptions and parent. The sim enters the
  // table at the very end, when it is complete.
  Result<std::size_t> sim_declaration(std::size_t i, std::string_view t) {
    const std::size_t d = i + 1;
    const std::string name(trim_white_space(t.substr(5)));
    if (!is_valid_name(name))
      return fail(d, invalid("sim name " + quoted(name) +
                             ": letters, digits, and hyphens only, beginning and ending alphanumeric"));
    const std::string who = "sim " + quoted(name) + ": ";

    // Blank lines may stand between the name and the ostensive definition. Comments are not
    // recognised here; a comment line would be read as the definition itself.
    std::size_t o = i + 1;
    while (o < lines_.size() && trimmed(o).empty()) ++o;
    if (o >= lines_.size()) return fail(d + 1, invalid(who + "missing ostensive definition"));
    const std::string_view ostensive = trimmed(o);
    if (ostensive.front() != sigil_) return fail(o + 1, invalid(who + "ostensive definition must start with the sigil"));

    const std::string_view body = ostensive.substr(1);
    // cut is a byte offset that moves one code point at a time and stops at the end of the symbol.
    // The taxis and parameter forms are tested before is_symbol_char, so their brackets end the
    // symbol even where that function would accept them. With `*` as a symbol, `*(name)` stops at
    // cut = 1 and leaves `(name)` as the rest.
    std::size_t cut = 0;
    while (cut < body.size()) {
      const std::string_view ahead = body.substr(cut);
      if (ahead.starts_with("[(taxis)]")) break;
      if (ahead.front() == '(' &&
          (ahead.starts_with("(taxis)") || is_monosim_parameter(trim_white_space_end(ahead))))
        break;
      std::size_t length = 0;
      const char32_t c = decode_utf8_at(body, cut, length);
      // Malformed UTF-8 ends the symbol like any other non-symbolic character, and the leftover
      // bytes are then judged as the rest of the line.
      if (c == malformed_utf8 || !is_symbol_char(c)) break;
      cut += length;
    }
    Sim sim;
    sim.name = name;
    sim.symbol = std::string(body.substr(0, cut));
    if (sim.symbol.empty()) return fail(o + 1, invalid(who + "empty symbol"));
    if (sim.symbol.find_first_of("{}") != std::string::npos)
      return fail(o + 1, invalid(who + "`{` and `}` are reserved and cannot appear in a symbol"));
    const std::string_view rest = body.substr(cut);
    const std::string_view rest_end = trim_white_space_end(rest);
    // Both closing spellings are accepted, and the one found decides matches_brackets. The
    // mirrored one is tried first, so if the two are equal the flag is true.
    const std::string mirrored = closing_symbol(sim.symbol, true) + sigil_;
    const std::string plain = closing_symbol(sim.symbol, false) + sigil_;

    std::size_t content_from = o + 1;
    bool formed = false;
    // The whole rest of the line is one parameter, so `(name)` passes `name` on. This form has no
    // closing to compare, and its flag is set to true directly.
    if (is_monosim_parameter(rest_end)) {
      sim.form = SimForm::mono(std::string(rest_end.substr(1, rest_end.size() - 2)));
      sim.matches_brackets = true;
      formed = true;
    }
    for (const auto& [closing, matches] : {std::pair{&mirrored, true}, std::pair{&plain, false}}) {
      if (formed) break;
      // The inline form needs its closing at the end of the same line and `grammata` somewhere
      // before it. A line that fails this goes on to block_form.
      if (rest_end.ends_with(*closing) &&
          rest_end.substr(0, rest_end.size() - closing->size()).find("grammata") != std::string_view::npos) {
        sim.form = SimForm::endo();
        sim.matches_brackets = matches;
        formed = true;
      }
    }
    if (!formed) {
      auto episim = block_form(o, rest, mirrored, plain, who, sim);
      if (!episim) return std::unexpected(std::move(episim.error()));
      // Reading goes on after the episim line; the one-line forms go on right after the ostensive
      // line.
      content_from = *episim + 1;
    }

    const std::string end_marker = marker("===@");
    const std::string genos_marker = marker("@% ");
    const std::string long_opener = marker("@\"\"");
    const std::string long_closer = marker("\"\"@");
    const std::string short_opener = marker("@\"");
    const std::string short_closer = marker("\"@");
    const std::string parent_marker = marker("@^(");
    std::size_t j = content_from;
    bool ended = false;
    // These lines may come in any order. Each kind assigns its field, so a repeated line replaces
    // the earlier value.
    while (j < lines_.size()) {
      const std::string_view line = trimmed(j);
      if (line.empty()) {
        ++j;
        continue;
      }
      if (line == end_marker) {
        ended = true;
        break;
      }
      if (line.starts_with(genos_marker)) {
        const std::string_view vocabulary = trim_white_space(line.substr(genos_marker.size()));
        if (vocabulary.empty()) return fail(j + 1, invalid(who + "`" + sigil_ + "%` names no vocabulary"));
        sim.genos_vocabulary = std::string(vocabulary);
        ++j;
      } else if (line.starts_with(long_opener)) {
        // Opener and closer take three characters each, and a length of at least 6 keeps them from
        // overlapping. `@""x""@` has 7 characters, so substr(3, 1) gives `x`.
        if (line.size() >= 6 && line.ends_with(long_closer)) {
          sim.description = std::string(trim_white_space(line.substr(3, line.size() - 6)));
          ++j;
          continue;
        }
        // In the form over several lines the closer must stand alone on its line. The text starts
        // on the line after the opener.
        std::size_t k = j + 1;
        while (k < lines_.size() && trimmed(k) != long_closer) ++k;
        if (k >= lines_.size()) return fail(j + 1, GemsuErrorKind::unmatched_sim(long_opener));
        std::string joined;
        for (std::size_t m = j + 1; m < k; ++m) {
          if (m > j + 1) joined += '\n';
          // The untrimmed lines are joined, so indentation inside the description survives; white
          // space is trimmed just at its two ends.
          joined += lines_[m];
        }
        sim.description = std::string(trim_white_space(joined));
        j = k + 1;
      } else if (line.starts_with(short_opener)) {
        // Four characters are the least for an opener and closer that share none. `@"x"@` has 5,
        // so substr(2, 1) gives `x`.
        if (line.size() < 4 || !line.ends_with(short_closer))
          return fail(j + 1, invalid(who + "malformed short description"));
        sim.summary = std::string(trim_white_space(line.substr(2, line.size() - 4)));
        ++j;
      } else if (line.starts_with(parent_marker)) {
        if (line.size() <= 3 || !line.ends_with(')')) return fail(j + 1, invalid(who + "malformed parent reference"));
        // Drops `@^(` and the final `)`: for `@^(ab)`, 6 characters, substr(3, 2) gives `ab`. The
        // parent is stored as written and not looked up here.
        sim.parent = std::string(line.substr(3, line.size() - 4));
        ++j;
      } else {
        return fail(j + 1, invalid(who + "unexpected definition content " + quoted(line)));
      }
    }
    if (!ended) return fail(d + 1, GemsuErrorKind::unmatched_sim(marker("@=== ") + name));
    // A symbol already taken, by an earlier sim or an import, is reported at the declaration line.
    if (auto done = insert_sim(d, std::move(sim)); !done) return std::unexpected(std::move(done.error()));
    return j + 1;
  }

  // The block form's shape from the opening line's rest and the lines up to
  // the episim line; answers the episim line's index.
  Result<std::size_t> block_form(std::size_t o, std::string_view rest, const std::string& mirrored,
                                 const std::string& plain, const std::string& who, Sim& sim) {
    // The shape is filled from three places: the rest of the opening line gives taxis and lemma,
    // the lines between give keywords and form, and the episim line gives the hypograph. Brackets
    // mean optional, bare words required.
    ParaShape shape;
    if (rest.starts_with("(taxis)")) {
      shape.taxis = TaxisMode::Required;
      rest.remove_prefix(7);
    } else if (rest.starts_with("[(taxis)]")) {
      shape.taxis = TaxisMode::Optional;
      rest.remove_prefix(9);
    }
    const std::string_view lemma = trim_white_space(rest);
    if (lemma.empty()) {
      shape.lemma = TaxisMode::Absent;
    } else if (lemma == "lemma") {
      shape.lemma = TaxisMode::Required;
    } else if (lemma == "[lemma]") {
      shape.lemma = TaxisMode::Optional;
    } else if (lemma.starts_with("lemma=") ||
               (lemma.size() >= 8 && lemma.starts_with("[lemma=") && lemma.ends_with("]"))) {
      const bool bracketed = lemma.front() == '[';
      // For `[lemma=colors]`, 14 characters, substr(7, 6) gives `colors`; the unbracketed form
      // drops 6 characters. `[lemma=]` passes the length test above with 0 characters left and is
      // refused below.
      const std::string_view vocabulary =
          trim_white_space(bracketed ? lemma.substr(7, lemma.size() - 8) : lemma.substr(6));
      if (vocabulary.empty()) return fail(o + 1, invalid(who + "`lemma=` names no vocabulary"));
      shape.lemma = bracketed ? TaxisMode::Optional : TaxisMode::Required;
      // The name alone is stored; run() checks after the last line that the vocabulary exists.
      sim.lemma_vocabulary = std::string(vocabulary);
    } else {
      return fail(o + 1, invalid(who + "unexpected header content " + quoted(lemma)));
    }

    std::size_t e = o + 1;
    std::size_t closing_size = 0;
    // The first line that begins with either closing ends the block, so no body line may begin
    // that way. closing_size remembers which one matched, so that the text after it can be cut out
    // exactly.
    for (; e < lines_.size(); ++e) {
      const std::string_view line = trimmed(e);
      if (line.starts_with(mirrored)) {
        sim.matches_brackets = true;
        closing_size = mirrored.size();
        break;
      }
      if (line.starts_with(plain)) {
        sim.matches_brackets = false;
        closing_size = plain.size();
        break;
      }
    }
    if (e >= lines_.size()) return fail(o + 1, invalid(who + "episim line not found"));

    const std::string expected = who +
                                 "expected optional property keywords (`autonym`) followed by a `grammata`, "
                                 "`stichos`, `rows` or `cells` line in the ostensive definition";
    // The last non-blank line is the form, and all before it are property keywords. `autonym`,
    // `header`, `cells` sets all three flags, while `cells`, `header` fails because `cells` is no
    // keyword.
    std::vector<std::string_view> body;
    for (std::size_t k = o + 1; k < e; ++k)
      if (const std::string_view line = trimmed(k); !line.empty()) body.push_back(line);
    if (body.empty()) return fail(o + 1, invalid(expected));
    for (std::size_t k = 0; k + 1 < body.size(); ++k) {
      if (body[k] == "autonym") {
        shape.autonym = true;
      } else if (body[k] == "header") {
        shape.header = true;
      } else {
        return fail(o + 1, invalid(who + "unknown property keyword " + quoted(body[k]) +
                                   " (expected `autonym` or `header`)"));
      }
    }
    const std::string_view form = body.back();
    // Checked once the form is known, because the keyword comes before it in the text.
    if (shape.header && form != "cells")
      return fail(o + 1, invalid(who + "the `header` keyword belongs to a `cells`-form sim"));
    if (form == "stichos") {
      shape.stichos = true;
    } else if (form == "rows") {
      shape.rows = true;
    } else if (form == "cells") {
      shape.cells = true;
    } else if (form != "grammata") {
      return fail(o + 1, invalid(expected));
    }

    const std::string_view hypograph = trim_white_space(trimmed(e).substr(closing_size));
    if (hypograph.empty()) {
      shape.hypograph = TaxisMode::Absent;
    } else if (hypograph == "[hypograph]") {
      shape.hypograph = TaxisMode::Optional;
    } else if (hypograph == "hypograph") {
      shape.hypograph = TaxisMode::Required;
    } else {
      return fail(e + 1, invalid(who + "unexpected episim-line content " + quoted(hypograph)));
    }
    // The shape is complete at this point; the caller uses the returned index to continue below
    // the episim line.
    sim.form = SimForm::para(shape);
    return e;
  }

  // text_, origin_ and lines_ are views into the caller's data, and the resolver and stack are
  // references, so all of these must outlive the compiler. Names and texts put into dialektos_ are
  // copied into strings of their own.
  std::string_view text_;
  std::string_view origin_;
  const SourceResolver& resolver_;
  InheritanceStack& stack_;
  std::vector<std::string_view> lines_;
  char sigil_ = '@';
  Dialektos dialektos_;
};

}  // namespace

Result<Dialektos> load_dialektos(std::string_view text, std::string_view origin, std::string_view name,
                                 const SourceResolver& resolver, InheritanceStack& stack) {
  // A fresh Compiler for each call keeps the sigil and lines of one definition apart from those of
  // another; the resolver and the stack are what calls can share.
  return Compiler(text, origin, name, resolver, stack).run();
}

}  // namespace nilvo::gemsu
