/*
 * Builds two constant tables from the embedded data files, one of definitions and one of glossae,
 * and looks up a definition's text by name. Both tables are filled through the same search over
 * the embedded files, where an unknown file name gives an empty view instead of an error. The
 * lookup treats an empty text like an unknown name, so callers see one kind of failure.
 */
#include "gemsu/src/dialektos/dialektos.hpp"

#include "gemsu/src/dialektos/embedded.hpp"

namespace nilvo::gemsu {

namespace {

std::string_view embedded(std::string_view file) {
  for (const gemsu_data::EmbeddedFile& f : gemsu_data::embedded_files())
    if (f.name == file) return f.bytes;
  // An empty view stands for "no such file", so the tables can still be built.
  return {};
}

BuiltinDialektos row(std::string_view name, std::string_view file) { return {name, embedded(file)}; }

}  // namespace

// The definitions whose texts are not in data/dialektoi yet have an empty
// text and cannot be resolved.
const std::array<BuiltinDialektos, 18> BUILTIN_DIALEKTOI = {
    row("gv-djot", "gv-djot.dia"),         row("tasvu", "tasvu.dia"),
    row("gv-prosa", "gv-prosa.dia"),       row("gv-poesia", "gv-poesia.dia"),
    row("gv-epistole", "gv-epistole.dia"), row("gv-drama", "gv-drama.dia"),
    row("gv-aphanes", "gv-aphanes.dia"),   row("gv-epimerismos", "gv-epimerismos.dia"),
    row("gv-docbook", "gv-docbook.dia"),   row("gv-html", "gv-html.dia"),
    row("gv-markdown", "gv-markdown.dia"), row("gv-org", "gv-org.dia"),
    row("gv-rst", "gv-rst.dia"),           row("gv-tei", "gv-tei.dia"),
    row("gv-usfm", "gv-usfm.dia"),         row("vendasorik", "vendasorik.dia"),
    row("fendoquestil", "fendoquestil.dia"), row("brudenswak", "brudenswak.dia"),
};

// Nothing here filters out entries whose text came back empty, so readers of this table must allow
// for them.
const std::array<BuiltinGlossa, 6> BUILTIN_GLOSSAE = {
    BuiltinGlossa{"gv-aphanes", "en", embedded("gv-aphanes.en.glossa")},
    BuiltinGlossa{"gv-aphanes", "ru", embedded("gv-aphanes.ru.glossa")},
    BuiltinGlossa{"gv-epimerismos", "en", embedded("gv-epimerismos.en.glossa")},
    BuiltinGlossa{"gv-epimerismos", "ru", embedded("gv-epimerismos.ru.glossa")},
    BuiltinGlossa{"gv-epistole", "en", embedded("gv-epistole.en.glossa")},
    BuiltinGlossa{"gv-epistole", "ru", embedded("gv-epistole.ru.glossa")},
};

// The returned view points into the embedded bytes; nothing is copied.
std::optional<std::string_view> builtin_dialektos_text(std::string_view name) {
  for (const BuiltinDialektos& d : BUILTIN_DIALEKTOI)
    if (d.name == name) return d.text.empty() ? std::nullopt : std::optional(d.text);
  return std::nullopt;
}

}  // namespace nilvo::gemsu
