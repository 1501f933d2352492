#pragma once

// The collation data compiled into the program: "base.bin", "fold.bin" and
// the 100 tailoring files, each by its file name, as generated into
// farnesk/data by scripts/gen_collation_data.py. The list is written at build
// time (cmake/EmbedFiles.cmake); the bytes live as long as the program and are
// used in place.

#include <span>
#include <string_view>

namespace nilvo::farnesk {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

// base.bin, fold.bin, then the tailorings in name order.
std::span<const EmbeddedFile> embedded_files() noexcept;

}  // namespace nilvo::farnesk
