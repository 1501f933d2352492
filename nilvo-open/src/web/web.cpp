/*
 * Turns the text after "web:" into one opened source. open_web_target cuts the options off the
 * path, checks them, then tries each kind of store in turn and returns at the first that matches.
 * Errors come back as values of OpenResult at every step, and a store that opens is passed through
 * box_web_source, which hides its concrete type. The order of the tests matters, since one path
 * can match several of them.
 */
#include "nilvo-open/src/web/web.hpp"

#include "nilvo-web/src/adapter/adapter.hpp"
#include "nilvo-web/src/db/postgres/postgres.hpp"
#include "nilvo-web/src/db/sqlite/sqlite.hpp"
#include "nilvo-web/src/memory/memory.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>

namespace nilvo {

namespace {

// stat follows symbolic links, so a link to a directory counts as one; a path that cannot be
// examined gives false. The copy is needed because a string_view need not end in a null byte.
bool names_directory(std::string_view path) {
  struct stat info {};
  return ::stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

constexpr std::string_view reading_site_context = "reading {} as a site";

template <class S>
OpenedSource box_web_source(S store) {
  // The adapter takes the store over by move and is shared as const, so nothing can change it
  // through this pointer once it is boxed.
  auto source = std::make_shared<const WebAdapter<S>>(std::move(store));
  return box_adapter(std::move(source), &WebAdapter<S>::node_locator);
}

}  // namespace

// Cutting at the last slash first keeps a dot in a directory name from counting: "v1.db/site"
// gives the name "site" and false. ".db" is false too, its only dot being the first character,
// while "a.tar.db" is true.
bool is_site_database_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return extension == "db" || extension == "sqlite" || extension == "sqlite3";
}

// Split at the first "?": a Postgres connection text cannot carry its own
// parameters, everything after it is this route's.
OpenResult<OpenedSource> open_web_target(std::string_view target, TargetOptions& options) {
  const std::size_t question = target.find('?');
  // Without a "?", question is npos and substr takes the whole target.
  const std::string_view path = target.substr(0, question);
  std::optional<std::string> base;
  if (question != std::string_view::npos) {
    for (const QueryPair& option : split_query_pairs(target.substr(question + 1), true)) {
      // A bare "base" without "=" falls through to the unknown-option message; when base= is
      // repeated, the last one wins.
      if (option.has_value && option.name == "base") {
        base = std::string(option.value);
      } else if (option.has_value && option.name == "encoding") {
        if (auto refused = store_encoding_option(option.value, options)) return std::unexpected(std::move(*refused));
      } else {
        return open_message("unknown web option " + shown_option(option) + " \u2014 supported: base=, encoding=");
      }
    }
  }
  if (path.starts_with("postgres://") || path.starts_with("postgresql://")) {
    // The store's messages never hold the connection text's password.
    auto store = open_postgres_page_store(path);
    if (!store) return open_message("opening the site store: " + store.error());
    return box_web_source(std::move(*store));
  }
  // Tested before the extension, so a directory named "site.db" is read as pages and not opened as
  // a database.
  const bool directory = names_directory(path);
  if (directory || is_archive_path(path)) {
    auto decode = resolve_encoding_option(options);
    if (!decode) return std::unexpected(std::move(decode.error()));
    // A view into base, which outlives both loads below; empty when no base= was given.
    const std::string_view base_url = base ? std::string_view(*base) : std::string_view();
    if (directory) {
      auto store = with_open_context(load_page_directory(path, base_url, *decode), reading_site_context, path);
      if (!store) return std::unexpected(std::move(store.error()));
      return box_web_source(std::move(*store));
    }
    auto store = with_open_context(load_page_archive(path, base_url, *decode), reading_site_context, path);
    if (!store) return std::unexpected(std::move(store.error()));
    return box_web_source(std::move(*store));
  }
  if (is_site_database_name(path)) {
    auto store = open_sqlite_page_store(path);
    if (!store) return open_message("opening " + std::string(path) + " as a site store: " + store.error());
    return box_web_source(std::move(*store));
  }
  // The path may still be a URL of another scheme with a password in it, hence the redaction.
  return open_message("web: takes a directory of pages, an archive of them, or a site.db store, not " +
                      redact_target_password(path));
}

}  // namespace nilvo
