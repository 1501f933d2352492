#pragma once

// The built-in definition and glossa texts and the scripture book-code table,
// compiled in from gemsu/data at build time (cmake/EmbedFiles.cmake), by file
// name ("tasvu.dia", "gv-aphanes.en.glossa", "usfm-books.tsv"). The bytes live
// as long as the program. Only the library's own folders read them.

#include <span>
#include <string_view>

namespace nilvo::gemsu_data {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

std::span<const EmbeddedFile> embedded_files() noexcept;

}  // namespace nilvo::gemsu_data
