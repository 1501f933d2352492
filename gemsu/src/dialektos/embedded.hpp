#pragma once

// The built-in definition and glossa texts, compiled in from gemsu/data at
// build time (cmake/EmbedFiles.cmake), by file name ("tasvu.dia",
// "gv-aphanes.en.glossa"). The bytes live as long as the program. Only
// src/dialektos reads them.

#include <span>
#include <string_view>

namespace nilvo::gemsu_data {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

std::span<const EmbeddedFile> embedded_files() noexcept;

}  // namespace nilvo::gemsu_data
