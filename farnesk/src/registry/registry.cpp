/*
 * Maps a locale tag to the source of its tailoring through a constant table sorted by key.
 * lookup_tailoring tries the tag and then its shorter parents; find_entry does the matching for
 * one tag, and source_of turns the matched entry's target into an answer. A target that names a
 * file goes on to embedded_tailoring, which takes the format from the suffix and the text from the
 * embedded list. Nothing here changes at run time, and the views handed out point at data that
 * lives as long as the program.
 */
#include "farnesk/src/registry/registry.hpp"

#include "farnesk/src/registry/embedded.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace nilvo::farnesk {

namespace {

// Keys may share a target: bs, hr, sh and sr-Latn give sh.json, and bs-Cyrl gives sr.txt as sr
// does. A new key goes at its place in byte order, where a prefix comes before its longer forms
// (ru, ru-x-icu, sa), and the count asserted below changes with it.
constexpr RegistryEntry registry[] = {
    {"aa", "aa.txt"}, {"af", "af.txt"}, {"am", "am.txt"}, {"ar", "ar.json"}, {"as", "as.txt"}, {"az", "az.json"},
    {"bal", "bal.json"}, {"bal-Latn", "bal-Latn.json"}, {"be", "be.txt"}, {"bg", "bg.txt"}, {"blo", "blo.json"},
    {"bn", "bn.txt"}, {"bo", "!"}, {"br", "br.json"}, {"bs", "sh.json"}, {"bs-Cyrl", "sr.txt"}, {"ca", "ca.json"},
    {"ceb", "ceb.json"}, {"chr", "chr.txt"}, {"cs", "cs.json"}, {"cu", "cu.json"}, {"cy", "cy.json"},
    {"da", "da.json"}, {"de", ""}, {"de-AT", ""}, {"dsb", "dsb.json"}, {"dz", "!"}, {"ee", "ee.json"},
    {"el", "el.txt"}, {"en", ""}, {"en-US", ""}, {"en-US-POSIX", "!"}, {"eo", "eo.txt"}, {"es", "es.txt"},
    {"et", "et.json"}, {"fa", "fa.json"}, {"fa-AF", "fa-AF.json"}, {"ff", ""}, {"ff-Adlm", "!"}, {"fi", "fi.json"},
    {"fil", "fil.json"}, {"fo", "fo.json"}, {"fr", ""}, {"fr-CA", "fr-CA.txt"}, {"fy", "fy.json"}, {"ga", ""},
    {"gl", "gl.txt"}, {"gu", "gu.json"}, {"ha", "ha.json"}, {"haw", "haw.txt"}, {"he", "he.txt"}, {"hi", "hi.json"},
    {"hr", "sh.json"}, {"hsb", "hsb.json"}, {"hu", "hu.json"}, {"hy", "hy.json"}, {"id", ""}, {"ig", "ig.json"},
    {"is", "is.json"}, {"it", ""}, {"ja", "!"}, {"ka", "ka.txt"}, {"kk", "kk.json"}, {"kk-Arab", "kk-Arab.json"},
    {"kl", "kl.json"}, {"km", "km.json"}, {"kn", "kn.txt"}, {"ko", "!"}, {"kok", "kok.json"}, {"ku", "ku.json"},
    {"ky", "ky.txt"}, {"lb", ""}, {"lij", ""}, {"lkt", "lkt.json"}, {"ln", "ln.txt"}, {"lo", "!"},
    {"lt", "lt.json"}, {"lv", "lv.json"}, {"mk", "mk.txt"}, {"ml", "ml.json"}, {"mn", "mn.txt"}, {"mr", "mr.json"},
    {"ms", ""}, {"mt", "mt.json"}, {"my", "!"}, {"nb", ""}, {"ne", "ne.txt"}, {"nl", ""}, {"nn", ""},
    {"no", "no.json"}, {"nso", "nso.json"}, {"om", "om.json"}, {"or", "or.json"}, {"pa", "pa.json"},
    {"pl", "pl.json"}, {"ps", "ps.json"}, {"pt", ""}, {"ro", "ro.json"}, {"ru", "ru.txt"},
    {"ru-x-icu", "ru-x-icu.txt"}, {"sa", "sa.json"}, {"se", "se.json"}, {"sgs", "sgs.json"}, {"sh", "sh.json"},
    {"si", "si.txt"}, {"sk", "sk.json"}, {"sl", "sl.json"}, {"smn", "smn.json"}, {"sq", "sq.json"},
    {"sr", "sr.txt"}, {"sr-Latn", "sh.json"}, {"ssy", "aa.txt"}, {"st", ""}, {"sv", "sv.json"}, {"sw", ""},
    {"ta", "ta.txt"}, {"te", "te.txt"}, {"th", "!"}, {"tk", "tk.json"}, {"tn", "tn.json"}, {"to", "to.json"},
    {"tr", "tr.json"}, {"ug", "ug.json"}, {"uk", "uk.txt"}, {"ur", "ur.json"}, {"uz", "uz.json"}, {"vi", "vi.json"},
    {"vo", "vo.json"}, {"wae", "wae.json"}, {"wo", "wo.txt"}, {"xh", ""}, {"yi", "yi.json"}, {"yo", "yo.json"},
    {"zh", "!"}, {"zh-Hant", ""}, {"zu", ""},
};

static_assert(std::size(registry) == 136);

// The comparison is strict, so a repeated key stops the build as well as a misplaced one.
constexpr bool keys_ascend() {
  for (std::size_t i = 1; i < std::size(registry); ++i)
    if (!(registry[i - 1].key < registry[i].key)) return false;
  return true;
}
static_assert(keys_ascend(), "the binary search needs the keys in byte order");

const RegistryEntry* find_entry(std::string_view tag) {
  const RegistryEntry* end = std::end(registry);
  const RegistryEntry* at = std::lower_bound(std::begin(registry), end, tag,
                                             [](const RegistryEntry& e, std::string_view t) { return e.key < t; });
  // lower_bound stops at the first key not below the tag, which may be another key ("den" lands on
  // "dsb") or the end, so both tests are needed.
  if (at != end && at->key == tag) return at;
  // Capitals sort before small letters, so "SR-latn" misses the binary search and is matched to
  // "sr-Latn" here.
  for (const RegistryEntry& entry : registry)
    if (ascii_fold_equal(entry.key, tag)) return &entry;
  return nullptr;
}

bool ends_with(std::string_view text, std::string_view tail) {
  // The size test comes first because the subtraction would wrap for a text shorter than the tail.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

TailoringSource source_of(const RegistryEntry& entry) {
  // A default TailoringSource already has the kind Root.
  if (entry.target.empty()) return TailoringSource{};
  if (entry.target == "!") return TailoringSource{TailoringSource::Kind::Unsupported, {}, TailoringFormat::Text, {}};
  const std::optional<EmbeddedTailoring> file = embedded_tailoring(entry.target);
  if (!file) {
    // The built-in data is wrong: nothing a caller can mend. A test checks
    // every target against the embedded files.
    std::fputs("registry names an unembedded file\n", stderr);
    std::abort();
  }
  return TailoringSource{TailoringSource::Kind::File, entry.target, file->format, file->text};
}

}  // namespace

std::span<const RegistryEntry> tailoring_registry() noexcept { return registry; }

std::optional<EmbeddedTailoring> embedded_tailoring(std::string_view name) {
  TailoringFormat format;
  if (ends_with(name, ".txt"))
    format = TailoringFormat::Text;
  else if (ends_with(name, ".json"))
    format = TailoringFormat::Json;
  else
    return std::nullopt;
  for (const EmbeddedFile& file : embedded_files())
    if (file.name == name) return EmbeddedTailoring{file.bytes, format};
  return std::nullopt;
}

std::optional<TailoringSource> lookup_tailoring(std::string_view tag) {
  for (;;) {
    // The nearest entry decides, whatever its parent says: "zh-Hant-TW" is cut to "zh-Hant" and
    // gets the root order, although "zh" is unsupported.
    if (const RegistryEntry* entry = find_entry(tag)) return source_of(*entry);
    const std::size_t cut = tag.rfind('-');
    if (cut == std::string_view::npos) return std::nullopt;
    // The last "-" goes with what follows it, so the tag shrinks on each round and the loop ends.
    tag = tag.substr(0, cut);
  }
}

}  // namespace nilvo::farnesk
