/*
 * Turns a name into a compiled dialektos with its glossae. A text from the resolver takes
 * precedence over the built-in one of the same name; load_dialektos compiles it with the same
 * stack, so that its imports are resolved under the same checks. Glossae come last because they
 * are checked against the compiled sims. The stack belongs to one outermost resolution and carries
 * the names in progress and the results already finished.
 */
#include "gemsu/src/dialektos/dialektos.hpp"

#include <algorithm>

namespace nilvo::gemsu {

Result<Dialektos> resolve_dialektos(const SourceResolver& resolver, std::string_view name, InheritanceStack& stack) {
  const std::string wanted(name);
  if (std::find(stack.names.begin(), stack.names.end(), wanted) != stack.names.end())
    return std::unexpected(
        GemsuError(GemsuErrorKind::transclusion_cycle("dialektos inheritance cycle through `" + wanted + "`")));
  // A name from text reaches the resolver only when it can name no path.
  if (!is_valid_name(name)) return std::unexpected(GemsuError(GemsuErrorKind::unresolved_dialektos(wanted)));
  // Compiled once per outermost resolution: a definition that compiled has no
  // cycle through what is on the stack, so its copy is the same answer.
  if (const auto held = stack.loaded.find(name); held != stack.loaded.end()) return *held->second;
  // Tested after the finished results, so a definition already compiled can be reused at any
  // depth. With 64 names on the stack, a new one is refused.
  if (stack.names.size() >= max_import_depth)
    return std::unexpected(GemsuError(GemsuErrorKind::invalid_dialektos_definition("imports nested deeper than " +
                                                                std::to_string(max_import_depth) + " levels")));

  std::optional<std::string> local;
  std::string origin;
  // ".lektos" wins over ".dia". Only an absent text leads on to the next ending; a read error ends
  // the resolution.
  for (const char* ending : {".lektos", ".dia"}) {
    auto text = read_resource(resolver, wanted + ending);
    if (!text) return std::unexpected(std::move(text.error()));
    if (*text) {
      local = std::move(*text);
      origin = wanted + ending;
      break;
    }
  }
  std::string_view text;
  // text is only a view, so local must stay alive until the compile below is done.
  if (local) {
    text = *local;
  } else if (const auto builtin = builtin_dialektos_text(name)) {
    text = *builtin;
    origin = "std:/" + wanted + ".dia";
  } else {
    return std::unexpected(GemsuError(GemsuErrorKind::unresolved_dialektos(wanted)));
  }

  // The name stands on the stack only while its imports load, and is taken off on failure too.
  stack.names.push_back(wanted);
  auto dialektos = load_dialektos(text, origin, name, resolver, stack);
  stack.names.pop_back();
  if (!dialektos) return dialektos;

  // A local definition may lack symbols the built-in glossae name, which parse_glossa would
  // refuse, so they go with the built-in text only.
  if (!local) {
    for (const BuiltinGlossa& row : BUILTIN_GLOSSAE) {
      if (row.dialektos != name) continue;
      auto glossa = parse_glossa(row.text, *dialektos, row.language);
      if (!glossa) return std::unexpected(std::move(glossa.error()));
      dialektos->glossae.insert_or_assign(std::string(row.language), std::move(*glossa));
    }
  }
  // Applied after the built-in glossae: a local one replaces the whole glossa of its language and
  // is not merged with it.
  if (!stack.listing) stack.listing = resolver.list();
  if (auto applied = apply_local_glossae(resolver, *stack.listing, *dialektos); !applied)
    return std::unexpected(std::move(applied.error()));
  stack.loaded.emplace(wanted, std::make_shared<const Dialektos>(*dialektos));
  return dialektos;
}

Result<Dialektos> dialektos_by_name_with(const SourceResolver& resolver, std::string_view name) {
  InheritanceStack stack;
  return resolve_dialektos(resolver, name, stack);
}

Result<Dialektos> dialektos_by_name(std::string_view base_directory, std::string_view name) {
  const FsResolver resolver{std::string(base_directory)};
  return dialektos_by_name_with(resolver, name);
}

Result<void> apply_local_glossae(const SourceResolver& resolver, Dialektos& dialektos) {
  const std::vector<std::string> listed = resolver.list();
  return apply_local_glossae(resolver, listed, dialektos);
}

Result<void> apply_local_glossae(const SourceResolver& resolver, std::span<const std::string> listed,
                                 Dialektos& dialektos) {
  // The dot keeps out longer names: "tasvu-x.en.glossa" does not start with "tasvu.".
  const std::string prefix = dialektos.name + ".";
  constexpr std::string_view ending = ".glossa";
  // The listing is in byte order: the names with the prefix stand together.
  for (auto at = std::lower_bound(listed.begin(), listed.end(), prefix);
       at != listed.end() && at->starts_with(prefix); ++at) {
    const std::string& file = *at;
    // Keeps the subtraction below from wrapping: "tasvu.glossa" passes both the prefix and the
    // ending test, but has 12 bytes where 6 + 7 are needed.
    if (file.size() < prefix.size() + ending.size() || !file.ends_with(ending)) continue;
    // "tasvu.en.glossa" has 15 bytes, and 15 - 6 - 7 leaves the 2 of "en".
    const std::string_view language =
        std::string_view(file).substr(prefix.size(), file.size() - prefix.size() - ending.size());
    if (language.empty() || language.find('.') != std::string_view::npos) continue;
    auto text = read_resource(resolver, file);
    if (!text) return std::unexpected(std::move(text.error()));
    // A listed name that can no longer be read as a resource is passed over.
    if (!*text) continue;
    auto glossa = parse_glossa(**text, dialektos, language);
    if (!glossa) return std::unexpected(std::move(glossa.error()));
    dialektos.glossae.insert_or_assign(std::string(language), std::move(*glossa));
  }
  return {};
}

}  // namespace nilvo::gemsu
