#pragma once

// The "web:" route: a store of web pages, chosen in this order: a Postgres
// connection text, a directory of saved pages, an archive of them, a SQLite
// site database by its extension. Options (base=, encoding=) are checked
// before any store is chosen. A directory or an archive of saved pages is
// built into the in-memory page store, a site database file is opened
// read-only as the SQLite page store, a Postgres URL as the Postgres page
// store; each is mounted as a web source.
// Invariants: a connection text's secrets never reach a message.

#include "nilvo-open/src/entry/open_entry.hpp"

#include <string_view>

namespace nilvo {

// The whole route on the target after "web:".
OpenResult<OpenedSource> open_web_target(std::string_view target, TargetOptions& options);

// The last extension is exactly "db", "sqlite" or "sqlite3" (case as written).
bool is_site_database_name(std::string_view path);

}  // namespace nilvo
